// SPDX-License-Identifier: Apache-2.0
// The output of an operation: a hidden, locked temporary beside the target
// (see TempFiles.h), created owner-only, that becomes the target only through Commit.  Until then it is
// removed on every path, so a failure or cancel never destroys an existing
// file and leaves nothing behind.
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
    bool Create(const wxString& target, int* err);

    int fd() const { return fd_.get(); }

    // Makes Finish give the file the mode and, where permitted, the owner of
    // `replaced` (the file it will replace) instead of a new file's.
    void KeepModeOf(const struct stat& replaced) { keep_ = replaced; keeping_ = true; }
    // Gives the file its final mode, before it has its final name: the mode
    // a newly created file gets (0666 less the creation mask) or the one
    // kept; false with `*err` set on failure.
    bool Finish(int* err);
    // Flushes the file's data to disk; false with `*err` set on failure.
    bool Sync(int* err);
    // Moves the finished file onto the target and closes it; false with
    // `*err` set on failure.
    bool Rename(int* err);

private:
    Fd fd_;
    std::string path_;    // empty once renamed
    std::string target_;
    struct stat keep_ {};
    bool keeping_ = false;
};

// The process's file-creation mask, read without changing it where the
// system allows.
unsigned CreationMask();

} // namespace fx
