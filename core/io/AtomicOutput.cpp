// SPDX-License-Identifier: Apache-2.0
#include "core/io/AtomicOutput.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/TempFiles.h"

namespace fx {

unsigned CreationMask()
{
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return mask;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

AtomicOutput::~AtomicOutput()
{
    if (!path_.empty()) {
        fd_.Reset();
        ::unlink(path_.c_str());
    }
}

namespace {

// Whether this process sees its descriptors in /proc, where an unnamed file
// gets its name from (see LinkDescriptor); looked at once.
bool ProcFdVisible()
{
    static const bool visible = ::access("/proc/self/fd", F_OK) == 0;
    return visible;
}

} // namespace

bool AtomicOutput::Create(const wxString& target, int* err, bool targetFree)
{
    target_ = OsPath(target);
    struct stat st;
    // A link at the target is replaced, never followed: what it points to
    // (a folder, a read-only file) is not what is replaced.
    if (!targetFree && ::lstat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *err = EISDIR;
            return false;
        }
        if (!S_ISLNK(st.st_mode) && ::access(target_.c_str(), W_OK) != 0) {
            *err = errno;
            return false;
        }
    }
    const size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
    // An unnamed file is given its name through /proc (see LinkDescriptor).
    Fd unnamed(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed.valid() && ProcFdVisible()) {
        fd_ = std::move(unnamed);
        unnamed_ = true;
        return true;
    }
    // The file system has no unnamed files (EOPNOTSUPP, or EISDIR from an
    // older kernel), or refused this one: a named temporary, whose own
    // creation reports what is wrong with the folder.
    std::string temp;
    if (!CreateLockedTemp(target_, fd_, temp, err))
        return false;
    path_ = temp;
    return true;
}

namespace {

// A file system that has no modes of its own (FAT through FUSE, some
// network shares) answers a change of mode with one of these: the file keeps
// the mode the file system gives every file, and the output goes on.
bool NoModes(int err)
{
    return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP;
}

} // namespace

void AtomicOutput::KeepModeOf(const struct stat& replaced)
{
    // Only a regular file's mode is kept: a symbolic link's (rwxrwxrwx), a
    // device's or a pipe's says nothing about the file that replaces it.
    keeping_ = S_ISREG(replaced.st_mode);
    if (keeping_)
        keep_ = replaced;
}

bool AtomicOutput::Finish(int* err)
{
    mode_t mode = 0666 & ~(mask_ >= 0 ? static_cast<unsigned>(mask_) : CreationMask());
    // The entry the file replaces, as it is now: a symbolic link put there
    // since the caller looked is replaced, not followed, and lends no mode.
    struct stat now;
    if (keeping_ && ::lstat(target_.c_str(), &now) == 0 && S_ISREG(now.st_mode)) {
        // The owner first: a change of owner may clear set-id bits.
        if (::fchown(fd_.get(), keep_.st_uid, keep_.st_gid) != 0
            && ::fchown(fd_.get(), static_cast<uid_t>(-1), keep_.st_gid) != 0) {
            // Not permitted: the file stays the user's own.
        }
        // The permissions only: a plaintext or a vault file never takes on
        // set-user-ID, set-group-ID or sticky bits of the file it replaces.
        mode = keep_.st_mode & 0777;
    }
    if (::fchmod(fd_.get(), mode) != 0) {
        if (NoModes(errno))
            return true;
        *err = errno;
        return false;
    }
    return true;
}

bool AtomicOutput::Sync(int* err)
{
    if (::fdatasync(fd_.get()) != 0) {
        *err = errno;
        return false;
    }
    synced_ = true;
    return true;
}

bool AtomicOutput::Place(int* err)
{
    if (!(unnamed_ ? PlaceUnnamed(err) : PlaceNamed(err)))
        return false;
    // The descriptor, and with it the lock that marks a named temporary as
    // in progress, is kept until the file has its final name.
    //
    // A close that reports an error (EIO from a network file system) speaks
    // of data written earlier.  Once Sync has flushed the data and the file
    // has its name, nothing is lost: the file is complete and in place, and
    // the close's error is not a failure.  Without that flush the error may
    // mean lost data, and it is reported.
    if (!fd_.Close() && !synced_) {
        *err = errno;
        return false;
    }
    return true;
}

bool AtomicOutput::PlaceUnnamed(int* err)
{
    if (LinkDescriptor(fd_.get(), target_, err))
        return true;
    if (*err != EEXIST || !mayReplace_)
        return false;
    // A file cannot be renamed over another before it has a name.
    std::string temp;
    if (!LinkLockedTemp(fd_.get(), target_, temp, err))
        return false;
    if (::rename(temp.c_str(), target_.c_str()) != 0) {
        *err = errno;
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool AtomicOutput::PlaceNamed(int* err)
{
    if (!mayReplace_) {
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
            path_.clear();
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            *err = errno;
            return false;
        }
        // A file system without that kind of rename: the name is looked at
        // first, which leaves a narrow race.
        struct stat st;
        if (::lstat(target_.c_str(), &st) == 0) {
            *err = EEXIST;
            return false;
        }
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        *err = errno;
        return false;
    }
    path_.clear();
    return true;
}

} // namespace fx
