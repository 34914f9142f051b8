// SPDX-License-Identifier: Apache-2.0
// The output of an operation, written where nobody sees it until it is
// complete.  Where the file system allows, it is an unnamed file in the
// target's folder (O_TMPFILE): a sync service or another program never sees
// a partial file, and a process that is killed leaves nothing behind.
// Elsewhere it is a hidden, locked temporary beside the target (see
// TempFiles.h).  Either is created owner-only and becomes the target only
// through Place; until then it is dropped on every path, so a failure or
// cancel never destroys an existing file.
#pragma once

#include <string>

#include <sys/stat.h>

#include <wx/string.h>

#include "core/io/File.h"

namespace fx {

class AtomicOutput {
public:
    AtomicOutput() = default;
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // False with `*err` set when the target cannot be written: the folder is
    // missing or read-only, or the target is a folder or a read-only file.
    // `targetFree`: the caller has just found no entry of the target's name,
    // so the target is not looked at again (one that appears meanwhile is
    // met by Place).
    [[nodiscard]] bool Create(const wxString& target, int* err, bool targetFree = false);

    int fd() const { return fd_.get(); }
    // True while the output is an unnamed file, false for a named temporary.
    bool Unnamed() const { return unnamed_; }

    // Makes Finish give the file the permissions (not the set-ID or sticky
    // bits) and, where permitted, the owner of `replaced` (the file it will
    // replace, as lstat sees it) instead of a new file's.  Only a regular
    // file lends its mode, and only while the target is still a regular file.
    void KeepModeOf(const struct stat& replaced);
    // Makes Place refuse, with EEXIST, to replace an entry of the target's
    // name that exists by then; by default it is replaced.
    void RefuseExisting() { mayReplace_ = false; }
    // Makes Finish take `mask` as the file-creation mask instead of reading
    // the process's: for a caller that writes many files and read it once.
    void UseCreationMask(unsigned mask) { mask_ = static_cast<int>(mask & 0777); }
    // Gives the file its final mode, before it has its final name: the mode
    // a newly created file gets (0666 less the creation mask) or the one
    // kept; false with `*err` set on failure.  On a file system without
    // modes (the change fails with ENOSYS, EPERM or EOPNOTSUPP) the file
    // keeps the file system's mode and Finish succeeds.
    [[nodiscard]] bool Finish(int* err);
    // Flushes the file's data to disk; false with `*err` set on failure.
    [[nodiscard]] bool Sync(int* err);
    // Gives the finished file the target's name and closes it: a new name is
    // linked in at once; an existing entry is replaced by a rename (the file
    // has a temporary's name for that moment).  False with `*err` set on
    // failure, EEXIST when the name is taken and RefuseExisting was called.
    // An error of the final close fails it only when Sync was not called.
    [[nodiscard]] bool Place(int* err);

private:
    [[nodiscard]] bool PlaceUnnamed(int* err);
    [[nodiscard]] bool PlaceNamed(int* err);

    Fd fd_;
    std::string path_;    // the named temporary; empty when unnamed or once placed
    std::string target_;
    bool unnamed_ = false;
    bool mayReplace_ = true;
    struct stat keep_ {};
    bool keeping_ = false;
    bool synced_ = false;  // Sync flushed the data
    int mask_ = -1;        // -1: the process's, read by Finish
};

// The process's file-creation mask, read without changing it where the
// system allows.
unsigned CreationMask();

} // namespace fx
