// SPDX-License-Identifier: Apache-2.0
// AES-256 in EAX mode as a stream: initialise with key, nonce and associated
// data, process the data piece by piece, finish with the tag.
//
// EAX (Bellare, Rogaway, Wagner) is built here from two library modes:
//   N' = OMAC0(nonce), H' = OMAC1(associated data)
//   C  = AES-CTR with the full 128-bit counter starting at N'
//   tag = N' xor H' xor OMAC2(C)
// where OMACt(M) is CMAC over the block [t] (15 zero bytes, then t) followed
// by M.  CMAC runs as the library's AES-256-CBC over the data in bulk, with
// the subkeys and the last block done as NIST SP 800-38B describes; the
// block cipher and the counter mode are the library's (AES-NI where present).
//
// The CMAC chain over the ciphertext is the serial part of EAX and bounds
// the speed of one stream at one core's CBC rate.  With a `lag`, it runs on a
// thread of its own while the caller reads, runs the counter mode and
// writes: encrypting, a piece's counter mode comes first and its ciphertext
// is then queued for the chain; decrypting, the chain and the counter mode of
// a piece run at the same time.  The chain may fall up to `lag` pieces
// behind, so that it always finds work queued while the caller waits on the
// disk.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fx {

constexpr size_t kEaxKeySize = 32;
constexpr size_t kEaxBlock = 16;

// A failure of the library: its error code and its text.
struct CryptoError {
    int code = 0;
    std::string text;
};

// Fills `error` from the library's error queue of this thread (and clears it).
void TakeLibraryError(CryptoError* error, const char* fallback);

// CMAC of AES-256 (NIST SP 800-38B) over a stream of any length.
class Cmac {
public:
    Cmac();
    ~Cmac();
    Cmac(const Cmac&) = delete;
    Cmac& operator=(const Cmac&) = delete;

    bool Init(const unsigned char* key, CryptoError* error);
    // Starts another MAC with the key of the last Init, without setting the
    // key up again.
    bool Restart(CryptoError* error);
    bool Update(const unsigned char* data, size_t n, CryptoError* error);
    // The 16-byte MAC; the object must be initialised or restarted before reuse.
    bool Final(unsigned char* mac, CryptoError* error);

private:
    bool Chain(const unsigned char* blocks, size_t n, CryptoError* error);

    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
    std::array<unsigned char, kEaxBlock> k1_ {}, k2_ {};
    std::array<unsigned char, kEaxBlock> last_ {};  // held back: it may be the final block
    size_t lastLen_ = 0;
};

class Eax {
public:
    enum class Mode {
        Encrypt,
        Decrypt,
        Authenticate,   // the tag of a ciphertext only; Process writes nothing
    };

    Eax();
    ~Eax();
    Eax(const Eax&) = delete;
    Eax& operator=(const Eax&) = delete;

    // `key` is kEaxKeySize bytes.  With a `lag` above 0 the CMAC chain runs
    // on a thread of its own (when one can be started).
    bool Init(Mode mode, const unsigned char* key, const unsigned char* nonce, size_t nonceLen,
              const unsigned char* ad, size_t adLen, size_t lag, CryptoError* error);

    // Encrypts or decrypts `n` bytes from `in` to `out` (they may be the same
    // buffer when encrypting; `out` is unused when authenticating).  With a
    // lag, the ciphertext of the piece (`out` when encrypting, `in`
    // otherwise) may still be read after the call returns: it must stay
    // unchanged until `lag` more Process calls, or Finish, have returned.
    bool Process(const unsigned char* in, unsigned char* out, size_t n, CryptoError* error);

    // The 16-byte tag.  Waits for the chain; the object must be initialised
    // again before reuse.
    bool Finish(unsigned char* tag, CryptoError* error);

private:
    bool Ctr(const unsigned char* in, unsigned char* out, size_t n, CryptoError* error);
    bool Queue(const unsigned char* data, size_t n, CryptoError* error);
    bool WaitQueued(size_t keep, CryptoError* error);
    void StopWorker();
    void Run();

    struct Ctx;
    std::unique_ptr<Ctx> ctr_;
    Cmac chain_;
    Mode mode_ = Mode::Encrypt;
    size_t lag_ = 0;
    std::array<unsigned char, kEaxBlock> prefix_ {};   // N' xor H'

    // The chain's thread and its queue of ciphertext pieces.
    struct Job {
        const unsigned char* data;
        size_t n;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;       // the front one is being chained
    bool stop_ = false;
    bool chainWaiting_ = false;  // the chain waits for a piece
    bool callerWaiting_ = false; // the caller waits for the chain
    CryptoError workerError_;    // the chain's first failure
    bool workerFailed_ = false;
    std::thread worker_;
};

} // namespace fx
