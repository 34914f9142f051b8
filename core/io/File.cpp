// SPDX-License-Identifier: Apache-2.0
#include "core/io/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sched.h>
#include <sys/uio.h>
#include <unistd.h>

namespace fx {

// Owns descriptors, converts paths and error numbers, and carries reads and writes through short
// transfers and EINTR. The two-buffer WriteFull hands over to the one-buffer form once its first
// part is out. Close gives up the number before closing it, so the destructor cannot close it
// again, even after an error.
bool Fd::Close()
{
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

void Fd::Reset(int fd)
{
    // An error from this close is dropped; a caller that needs it uses Close.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

std::string OsPath(const wxString& path)
{
    const wxScopedCharBuffer utf8 = path.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString SysText(int err)
{
    return wxString(std::strerror(err));
}

size_t ReadFull(int fd, unsigned char* buf, size_t size, int* err)
{
    size_t done = 0;
    *err = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            break;
        }
        // End of file leaves *err at 0, which tells a short file from a failed read.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool WriteFull(int fd, const unsigned char* buf, size_t size, int* err)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const unsigned char* first, size_t size, const unsigned char* then, size_t more, int* err)
{
    while (size > 0) {
        iovec parts[2] = {{const_cast<unsigned char*>(first), size}, {const_cast<unsigned char*>(then), more}};
        const ssize_t n = ::writev(fd, parts, more > 0 ? 2 : 1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        const size_t done = static_cast<size_t>(n);
        // With size 8, more 100 and 20 bytes written, 12 bytes of `then` are out and 88 remain.
        if (done >= size) {
            // The rest of `then` is written the ordinary way.
            return WriteFull(fd, then + (done - size), more - (done - size), err);
        }
        first += done;
        size -= done;
    }
    return WriteFull(fd, then, more, err);
}

unsigned Processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the machine's CPU mask is larger than cpu_set_t; hardware_concurrency
    // may then answer 0, hence the minimum of 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace fx
