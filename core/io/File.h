// SPDX-License-Identifier: Apache-2.0
// File descriptors and full reads and writes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <dirent.h>

#include <wx/string.h>

#include "core/io/Utf8.h"  // names read from the system are decoded strictly

namespace fx {

// Owns one file descriptor; closes it when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false (with errno set) when the close reported an error.
    [[nodiscard]] bool Close();
    void Reset(int fd = -1);

private:
    int fd_;
};

// Owns an open directory listing; closes it when it goes.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The bytes the system takes as the file name of `path` (UTF-8).
std::string OsPath(const wxString& path);

// The processors this process may run on (its affinity: fewer than the
// machine's when it was started on some of them); at least 1.
unsigned Processors();

// The system's text for an error number.
wxString SysText(int err);

// Reads until `size` bytes have arrived, the file ends or a read fails.
// Returns the bytes read; `*err` is the error number of a failed read, else 0.
size_t ReadFull(int fd, unsigned char* buf, size_t size, int* err);

// Writes all `size` bytes; false with `*err` set on an error.
[[nodiscard]] bool WriteFull(int fd, const unsigned char* buf, size_t size, int* err);

// Writes all `size` bytes of `first`, then all `more` bytes of `then`, in as
// few calls as the system allows; false with `*err` set on an error.
[[nodiscard]] bool WriteFull(int fd, const unsigned char* first, size_t size, const unsigned char* then, size_t more,
                             int* err);

} // namespace fx
