// SPDX-License-Identifier: Apache-2.0
// The run of one file's data through EAX, piece by piece, and the buffers
// the pieces go through.
//
// A big file runs the MAC over its ciphertext (the serial part of EAX, see
// core/crypto/Eax.h) on a thread of its own, the chain, while the caller
// reads, runs the counter mode and writes.  The chain may fall up to
// kChainLag pieces behind, so that it always finds its next piece waiting
// while the caller waits on the disk.  A small file, or any file when the
// caller asks for one thread, runs on the caller's thread only.
//
// The buffers are handed around by value: the caller takes a Piece, fills
// it, and gives it to the chain with Chain(), which moves it away; Take()
// hands a buffer out again only once the chain is done with it.  So a
// piece the chain still reads cannot be refilled, whatever the caller's
// locals are, and dropping the pipeline stops the chain before its buffers
// go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/crypto/Eax.h"
#include "core/crypto/Secret.h"

namespace fx {

// How many pieces the chain may have queued behind the caller's.
constexpr size_t kChainLag = 7;

// Buffers of small files, kept between files by whoever runs them (a
// batch, or one call) so that a run of small files allocates once.  A
// buffer grows to the largest file seen; when it comes back, the bytes a
// file used are wiped, as they held plaintext.  Files that run side by
// side (or one that starts while another waits in an event loop) each
// borrow buffers of their own.
class BufferPool {
public:
    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A buffer of at least `size` bytes, the caller's until GiveBack.
    SecretBuffer Borrow(size_t size);
    // Wipes the first `used` bytes of `buffer` and keeps it for the next file.
    void GiveBack(SecretBuffer buffer, size_t used);

    // Calls `f(data, size)` for each buffer kept now; for tests that check
    // that no plaintext stays in them between files.
    template <typename F>
    void ForEachKept(F f) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const SecretBuffer& b : kept_)
            f(b.get(), b.size());
    }

private:
    mutable std::mutex mutex_;
    std::vector<SecretBuffer> kept_;
};

// One buffer of a pipeline, in the hands of whoever holds the object.
class Piece {
public:
    Piece() = default;
    Piece(Piece&&) noexcept = default;
    Piece& operator=(Piece&&) noexcept = default;

    unsigned char* data() { return buffer_.get(); }
    const unsigned char* data() const { return buffer_.get(); }
    explicit operator bool() const { return buffer_.get() != nullptr; }

private:
    friend class Pipeline;
    explicit Piece(SecretBuffer buffer) : buffer_(std::move(buffer)) {}
    SecretBuffer buffer_;
};

class Pipeline {
public:
    // Pieces of `pieceSize` bytes.  With `chainThread` the MAC runs on a
    // thread of its own (when one can be started); without, every step runs
    // on the caller's thread and the buffers are borrowed from `pool` when
    // one is given, which must outlive the pipeline.
    Pipeline(size_t pieceSize, bool chainThread, BufferPool* pool = nullptr);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Starts the message (see Eax::Init).
    [[nodiscard]] bool Init(Eax::Mode mode, const unsigned char* key, const unsigned char* nonce, size_t nonceLen,
                            const unsigned char* ad, size_t adLen, CryptoError* error);

    // A buffer of one piece that the chain is done with.  Waits while the
    // chain holds all of them.
    Piece Take();

    // The counter mode over the first `n` bytes of `piece`: encrypting, in
    // place (the piece then holds the ciphertext); decrypting, into
    // Plaintext(), so that the piece keeps the ciphertext for the chain.
    [[nodiscard]] bool Ctr(Piece& piece, size_t n, CryptoError* error);

    // Where Ctr puts a decrypted piece: a buffer the chain never sees,
    // rewritten by the next Ctr.
    const unsigned char* Plaintext() const { return plain_.get(); }

    // Hands the first `n` bytes of ciphertext in `piece` to the MAC and the
    // buffer with them: the piece is empty afterwards.  Fails when the MAC
    // failed, here or on the chain, for this piece or an earlier one.
    [[nodiscard]] bool Chain(Piece&& piece, size_t n, CryptoError* error);

    // Waits for the chain, then writes the 16-byte tag.  The pipeline is
    // done after it: nothing is taken or chained any more.
    [[nodiscard]] bool Finish(unsigned char* tag, CryptoError* error);

    // After Finish: the bytes of the last piece chained, as they were
    // handed over (null when none was); valid while the pipeline lives.
    const unsigned char* LastPiece() const;

private:
    struct Job {
        SecretBuffer buffer;
        size_t n = 0;
    };
    void Run();
    void Stop();

    SecretBuffer NewBuffer();

    Eax eax_;
    size_t pieceSize_;
    bool wantThread_;
    BufferPool* pool_;              // null: the buffers are the pipeline's own
    size_t made_ = 0;               // buffers made or borrowed so far
    SecretBuffer plain_;            // decrypted plaintext

    std::mutex mutex_;
    std::condition_variable queued_;   // the chain's: a job or the stop
    std::condition_variable freed_;    // the caller's: a buffer back, or the queue empty
    std::vector<SecretBuffer> free_;
    std::deque<Job> jobs_;
    size_t inChain_ = 0;            // jobs queued or being chained
    bool stop_ = false;
    bool failed_ = false;
    CryptoError chainError_;
    std::thread chain_;
};

} // namespace fx
