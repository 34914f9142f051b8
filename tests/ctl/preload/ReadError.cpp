// SPDX-License-Identifier: Apache-2.0
// A library a test preloads (LD_PRELOAD) into ferroxctl to stand for a
// failing disk: every read from a file whose path ends with the value of
// FERROX_EIO_NAME fails with EIO, as a read of a bad sector does; every
// write to a file opened through a path that ends with the value of
// FERROX_ENOSPC_NAME (for an unnamed file, its folder's) fails with ENOSPC,
// as on a full disk.  Other files read and write as usual.  Both names of
// each call are defined here, so the headers must not map one onto the
// other.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFds = 4096;
bool gFailing[kFds];  // descriptors open on the file whose reads fail
bool gFull[kFds];     // descriptors open on a file whose writes fail

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool Matches(const char* path, const char* variable = "FERROX_EIO_NAME")
{
    const char* name = std::getenv(variable);
    if (!name || !*name || !path)
        return false;
    const size_t n = std::strlen(path), m = std::strlen(name);
    return n >= m && std::strcmp(path + n - m, name) == 0;
}

int Mark(int fd, const char* path)
{
    if (fd >= 0 && fd < kFds) {
        gFailing[fd] = Matches(path);
        gFull[fd] = Matches(path, "FERROX_ENOSPC_NAME");
    }
    return fd;
}

bool Failing(int fd)
{
    return fd >= 0 && fd < kFds && gFailing[fd];
}

bool Full(int fd)
{
    return fd >= 0 && fd < kFds && gFull[fd];
}

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Mark(Next<int (*)(const char*, int, ...)>("open")(path, flags, mode), path);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Mark(Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Mark(Next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode), path);
}

ssize_t read(int fd, void* buf, size_t size)
{
    if (Failing(fd)) {
        errno = EIO;
        return -1;
    }
    return Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, size);
}

ssize_t __read_chk(int fd, void* buf, size_t size, size_t room)
{
    if (Failing(fd)) {
        errno = EIO;
        return -1;
    }
    return Next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk")(fd, buf, size, room);
}

ssize_t write(int fd, const void* buf, size_t size)
{
    if (Full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, size);
}

ssize_t writev(int fd, const struct iovec* parts, int count)
{
    if (Full(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return Next<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, parts, count);
}

int close(int fd)
{
    if (fd >= 0 && fd < kFds) {
        gFailing[fd] = false;
        gFull[fd] = false;
    }
    return Next<int (*)(int)>("close")(fd);
}

} // extern "C"
