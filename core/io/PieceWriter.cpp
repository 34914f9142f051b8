// SPDX-License-Identifier: Apache-2.0
#include "core/io/PieceWriter.h"

#include <system_error>

#include "core/io/File.h"

namespace fx {

PieceWriter::PieceWriter(int fd, size_t pieceSize) : fd_(fd), buffers_{SecretBuffer(pieceSize), SecretBuffer(pieceSize)}
{
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Writes stay on the caller's thread.
    }
}

// Run looks at stop_ before it looks for work, so a piece still queued here is dropped, while a
// write under way is finished before the join. Call Flush first when the pieces matter.
PieceWriter::~PieceWriter()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

bool PieceWriter::Submit(size_t n, int* err)
{
    // Without a thread the same buffer is reused for each piece. After a failure nothing more is
    // written, and the stored error is returned again.
    if (!thread_.joinable()) {
        if (error_ == 0 && n > 0)
            WriteFull(fd_, buffers_[fill_].get(), n, &error_);
        *err = error_;
        return error_ == 0;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });  // the other buffer is free again
    if (error_ != 0) {
        *err = error_;
        return false;
    }
    // The failure of this piece shows up in a later Submit or in Flush. With n of 0 nothing is
    // queued, but an earlier error is still reported.
    if (n > 0) {
        job_ = fill_;
        jobSize_ = n;
        busy_ = true;
        fill_ = 1 - fill_;
        lock.unlock();
        changed_.notify_all();
    }
    return true;
}

bool PieceWriter::Flush(int* err)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    *err = error_;
    return error_ == 0;
}

void PieceWriter::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || (busy_ && !writing_); });
        if (stop_)
            return;
        writing_ = true;
        const int job = job_;
        const size_t size = jobSize_;
        // The lock is released for the write, so the caller can go on to its next Submit
        // meanwhile; job and size were copied under it.
        lock.unlock();
        int err = 0;
        const bool ok = WriteFull(fd_, buffers_[job].get(), size, &err);
        lock.lock();
        if (!ok)
            error_ = err;
        writing_ = false;
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace fx
