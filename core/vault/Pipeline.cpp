// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Pipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace fx {

// ---- BufferPool ---------------------------------------------------------------

SecretBuffer BufferPool::Borrow(size_t size)
{
    SecretBuffer buffer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!kept_.empty()) {
            buffer = std::move(kept_.back());
            kept_.pop_back();
        }
    }
    if (buffer.size() < size)
        buffer = SecretBuffer(size);
    return buffer;
}

void BufferPool::GiveBack(SecretBuffer buffer, size_t used)
{
    if (!buffer.get())
        return;
    Wipe(buffer.get(), std::min(used, buffer.size()));
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back(std::move(buffer));
}

// ---- Pipeline -----------------------------------------------------------------

Pipeline::Pipeline(size_t pieceSize, bool chainThread, BufferPool* pool)
    : pieceSize_(pieceSize), wantThread_(chainThread), pool_(pool)
{
}

Pipeline::~Pipeline()
{
    Stop();
    // Every buffer may hold plaintext: the pool's are wiped as they go back,
    // the others as they are released.
    if (pool_) {
        for (SecretBuffer& b : free_)
            pool_->GiveBack(std::move(b), pieceSize_);
        pool_->GiveBack(std::move(plain_), pieceSize_);
    }
}

bool Pipeline::Init(Eax::Mode mode, const unsigned char* key, const unsigned char* nonce, size_t nonceLen,
                    const unsigned char* ad, size_t adLen, CryptoError* error)
{
    if (!eax_.Init(mode, key, nonce, nonceLen, ad, adLen, error))
        return false;
    if (wantThread_ && !chain_.joinable() && made_ == 0) {
        try {
            chain_ = std::thread([this] { Run(); });
            pool_ = nullptr;   // the ring is the pipeline's own
        } catch (const std::system_error&) {
            // The MAC stays on the caller's thread.
        }
    }
    return true;
}

SecretBuffer Pipeline::NewBuffer()
{
    ++made_;
    return pool_ ? pool_->Borrow(pieceSize_) : SecretBuffer(pieceSize_);
}

Piece Pipeline::Take()
{
    if (!chain_.joinable()) {
        if (free_.empty())
            return Piece(NewBuffer());
        Piece piece(std::move(free_.back()));
        free_.pop_back();
        return piece;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (free_.empty() && made_ <= kChainLag) {
        // The ring's buffers are made as they are first needed: a file of
        // two pieces uses two.
        lock.unlock();
        return Piece(NewBuffer());
    }
    freed_.wait(lock, [this] { return !free_.empty() || inChain_ == 0; });
    if (free_.empty()) {
        lock.unlock();
        return Piece(NewBuffer());   // the caller dropped one
    }
    Piece piece(std::move(free_.back()));
    free_.pop_back();
    return piece;
}

bool Pipeline::Ctr(Piece& piece, size_t n, CryptoError* error)
{
    if (eax_.mode() == Eax::Mode::Encrypt)
        return eax_.Ctr(piece.data(), piece.data(), n, error);
    if (!plain_.get())
        plain_ = pool_ ? pool_->Borrow(pieceSize_) : SecretBuffer(pieceSize_);
    return eax_.Ctr(piece.data(), plain_.get(), n, error);
}

bool Pipeline::Chain(Piece&& piece, size_t n, CryptoError* error)
{
    SecretBuffer buffer = std::move(piece.buffer_);
    if (!chain_.joinable()) {
        const bool ok = eax_.Mac(buffer.get(), n, error);
        free_.push_back(std::move(buffer));
        return ok;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) {
            if (error)
                *error = chainError_;
            free_.push_back(std::move(buffer));
            return false;
        }
        jobs_.push_back(Job {std::move(buffer), n});
        ++inChain_;
    }
    queued_.notify_one();
    return true;
}

void Pipeline::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const bool skip = failed_;
        lock.unlock();
        CryptoError error;
        const bool ok = skip || eax_.Mac(job.buffer.get(), job.n, &error);
        lock.lock();
        if (!ok) {
            failed_ = true;
            chainError_ = error;
        }
        free_.push_back(std::move(job.buffer));
        --inChain_;
        // The caller waits only when all buffers are out, or at the end;
        // a signal with no one waiting costs no system call.
        freed_.notify_one();
    }
}

void Pipeline::Stop()
{
    if (!chain_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    queued_.notify_one();
    chain_.join();
    // What the chain had not taken yet comes back unchained.
    for (Job& job : jobs_)
        free_.push_back(std::move(job.buffer));
    jobs_.clear();
    inChain_ = 0;
}

bool Pipeline::Finish(unsigned char* tag, CryptoError* error)
{
    if (chain_.joinable()) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            freed_.wait(lock, [this] { return inChain_ == 0; });
        }
        Stop();
        if (failed_) {
            if (error)
                *error = chainError_;
            return false;
        }
    }
    return eax_.Finish(tag, error);
}

const unsigned char* Pipeline::LastPiece() const
{
    // The chain takes its pieces in order and puts each back last.
    return free_.empty() ? nullptr : free_.back().get();
}

} // namespace fx
