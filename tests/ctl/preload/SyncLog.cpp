// SPDX-License-Identifier: Apache-2.0
// A library a test preloads (LD_PRELOAD) into ferroxctl to see when files
// reach the disk: every flush (fsync, fdatasync, syncfs) and every rename is
// appended, in the order they happen, to the file named by FERROX_SYNC_LOG,
// one line each, fields separated by tabs:
//   made    <path of an unnamed file just opened (O_TMPFILE)>
//   sync    <path of the flushed file>
//   syncfs  <path of the descriptor given>
//   rename  <from>  <to>
//   link    <from>  <to>
// Paths are absolute with the folders' links resolved, as /proc shows a
// descriptor's path; a file linked through /proc ("/proc/self/fd/N") is
// named by its descriptor's path, which for an unnamed file reads
// "/folder/#inode (deleted)".  The calls themselves are passed on unchanged.
// Both names of each open are defined here, so the headers must not map one
// onto the other.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void Log(const std::string& line)
{
    const char* path = ::getenv("FERROX_SYNC_LOG");
    if (!path)
        return;
    const int saved = errno;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string text = line + "\n";
        if (::write(fd, text.data(), text.size()) < 0) {}
        ::close(fd);
    }
    errno = saved;
}

std::string FdPath(int fd)
{
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
}

// `path` (relative to `dirFd`) with its folder resolved; the name itself
// need not exist.
std::string Resolved(int dirFd, const char* path)
{
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        std::string base = dirFd == AT_FDCWD ? std::string() : FdPath(dirFd);
        if (dirFd == AT_FDCWD) {
            char cwd[PATH_MAX];
            base = ::getcwd(cwd, sizeof cwd) ? cwd : "?";
        }
        p = base + "/" + p;
    }
    const size_t slash = p.rfind('/');
    if (slash == 0)
        return p;
    char real[PATH_MAX];
    const std::string dir = p.substr(0, slash);
    return (::realpath(dir.c_str(), real) ? std::string(real) : dir) + p.substr(slash);
}

// The source of a link: a descriptor's file when given through /proc.
std::string LinkSource(int dirFd, const char* path)
{
    const std::string p = path;
    const std::string proc = "/proc/self/fd/";
    if (p.rfind(proc, 0) == 0)
        return FdPath(std::atoi(p.c_str() + proc.size()));
    return Resolved(dirFd, path);
}

bool Unnamed(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

// The mode argument, present when the flags ask for a new file.
mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || Unnamed(flags) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

int Made(int fd, int flags)
{
    if (fd >= 0 && Unnamed(flags))
        Log("made\t" + FdPath(fd));
    return fd;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Made(Next<int (*)(const char*, int, ...)>("open")(path, flags, mode), flags);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Made(Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode), flags);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Made(Next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode), flags);
}

int fsync(int fd)
{
    Log("sync\t" + FdPath(fd));
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    Log("sync\t" + FdPath(fd));
    return Next<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd)
{
    Log("syncfs\t" + FdPath(fd));
    return Next<int (*)(int)>("syncfs")(fd);
}

int rename(const char* from, const char* to)
{
    Log("rename\t" + Resolved(AT_FDCWD, from) + "\t" + Resolved(AT_FDCWD, to));
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    Log("rename\t" + Resolved(fromDir, from) + "\t" + Resolved(toDir, to));
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    Log("rename\t" + Resolved(fromDir, from) + "\t" + Resolved(toDir, to));
    return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    Log("link\t" + LinkSource(fromDir, from) + "\t" + Resolved(toDir, to));
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}

} // extern "C"
