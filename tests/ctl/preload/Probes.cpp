// SPDX-License-Identifier: Apache-2.0
// A library a test preloads (LD_PRELOAD) into ferroxctl to meet it with
// other programs and other file systems at chosen moments.  Each seam is
// set by an environment variable that holds a folder or a number, never
// anything secret:
//
//   FERROX_PAUSE_AT=flock|fdatasync, FERROX_PAUSE_GATE=DIR,
//   FERROX_PAUSE_TIMES=N (default 1)
//       the first N calls of that function wait: call k creates DIR/paused.k
//       and goes on once DIR/go.k exists (after at most 30 seconds).  The
//       test meanwhile edits a file as another program would.
//   FERROX_FCHMOD_ERRNO=N
//       every fchmod fails with error number N (ENOSYS: a FAT file system
//       through FUSE).
//   FERROX_CLOSE_EIO=DIR
//       a close of a regular file that has a name in DIR closes it and then
//       reports EIO, as a network file system may.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::atomic<int> gPauses{0};

// Waits at the gate when `function` is the one named and pauses are left.
void MaybePause(const char* function)
{
    const char* at = std::getenv("FERROX_PAUSE_AT");
    const char* gate = std::getenv("FERROX_PAUSE_GATE");
    if (!at || !gate || std::strcmp(at, function) != 0)
        return;
    const char* times = std::getenv("FERROX_PAUSE_TIMES");
    const int limit = times ? std::atoi(times) : 1;
    const int k = ++gPauses;
    if (k > limit)
        return;
    const std::string paused = std::string(gate) + "/paused." + std::to_string(k);
    const std::string go = std::string(gate) + "/go." + std::to_string(k);
    const int fd = Next<int (*)(const char*, int, ...)>("open")(paused.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        Next<int (*)(int)>("close")(fd);
    for (int i = 0; i < 30000 && ::access(go.c_str(), F_OK) != 0; ++i)
        ::usleep(1000);
}

} // namespace

extern "C" {

int flock(int fd, int operation)
{
    MaybePause("flock");
    return Next<int (*)(int, int)>("flock")(fd, operation);
}

int fdatasync(int fd)
{
    MaybePause("fdatasync");
    return Next<int (*)(int)>("fdatasync")(fd);
}

int fchmod(int fd, mode_t mode)
{
    if (const char* err = std::getenv("FERROX_FCHMOD_ERRNO")) {
        errno = std::atoi(err);
        return -1;
    }
    return Next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int close(int fd)
{
    const char* dir = std::getenv("FERROX_CLOSE_EIO");
    bool fail = false;
    struct stat st;
    if (dir && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0) {
        char link[64], path[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        const size_t len = std::strlen(dir);
        fail = n > static_cast<ssize_t>(len) && std::strncmp(path, dir, len) == 0 && path[len] == '/';
    }
    const int rc = Next<int (*)(int)>("close")(fd);
    if (rc == 0 && fail) {
        errno = EIO;
        return -1;
    }
    return rc;
}

} // extern "C"
