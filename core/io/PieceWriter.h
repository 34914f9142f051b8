// SPDX-License-Identifier: Apache-2.0
// Writes the pieces of an output on a second thread, so that copying one
// piece into the file overlaps the work on the next.  Two buffers: the
// caller fills one while the other is being written; at most one write is in
// flight.  Without a thread (it could not be started) the writes happen in
// Submit itself.  The thread is stopped before the object goes.  The buffers
// may hold plaintext and are wiped when released.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "core/crypto/Secret.h"

namespace fx {

class PieceWriter {
public:
    PieceWriter(int fd, size_t pieceSize);
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // The buffer to fill next; it is free until Submit.
    unsigned char* Buffer() { return buffers_[fill_].get(); }

    // Hands the filled buffer's first `n` bytes over for writing.  False with
    // `*err` set when an earlier write failed.
    bool Submit(size_t n, int* err);

    // Waits until every submitted piece is written.  False with `*err` set
    // when a write failed.
    bool Flush(int* err);

private:
    void Run();

    const int fd_;
    SecretBuffer buffers_[2];
    int fill_ = 0;          // the caller's buffer
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;     // a piece is queued or being written
    bool writing_ = false;
    bool stop_ = false;
    int job_ = 0;
    size_t jobSize_ = 0;
    int error_ = 0;         // the first write error
    std::thread thread_;    // last: started once everything else exists
};

} // namespace fx
