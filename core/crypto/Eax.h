// SPDX-License-Identifier: Apache-2.0
// AES-256 in EAX mode, step by step: Init with key, nonce and associated
// data; then, piece by piece, the counter mode (Ctr) and the MAC over the
// ciphertext (Mac); Finish gives the tag.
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
// The MAC over the ciphertext is the serial part of EAX and bounds the speed
// of one stream at one core's CBC rate.  Ctr and Mac work on separate
// library contexts and share no state, so one thread may run the counter
// mode of a piece while another runs the MAC over an earlier piece's
// ciphertext (core/vault/Pipeline.h does that for big files).  Each of the
// two on its own is called by one thread at a time, in the data's order.
// Nothing here starts a thread or waits.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "core/crypto/Error.h"

namespace fx {

constexpr size_t kEaxKeySize = 32;
constexpr size_t kEaxBlock = 16;

// CMAC of AES-256 (NIST SP 800-38B) over a stream of any length.
class Cmac {
public:
    Cmac();
    ~Cmac();
    Cmac(const Cmac&) = delete;
    Cmac& operator=(const Cmac&) = delete;

    [[nodiscard]] bool Init(const unsigned char* key, CryptoError* error);
    // Starts another MAC with the key of the last Init, without setting the
    // key up again.
    [[nodiscard]] bool Restart(CryptoError* error);
    [[nodiscard]] bool Update(const unsigned char* data, size_t n, CryptoError* error);
    // The 16-byte MAC; the object must be initialised or restarted before reuse.
    [[nodiscard]] bool Final(unsigned char* mac, CryptoError* error);

private:
    [[nodiscard]] bool Chain(const unsigned char* blocks, size_t n, CryptoError* error);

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
        Authenticate,   // the tag of a ciphertext only: no counter mode
    };

    Eax();
    ~Eax();
    Eax(const Eax&) = delete;
    Eax& operator=(const Eax&) = delete;

    // `key` is kEaxKeySize bytes.  Starts a new message; the object may be
    // initialised again after Finish or after a failure.
    [[nodiscard]] bool Init(Mode mode, const unsigned char* key, const unsigned char* nonce, size_t nonceLen,
                            const unsigned char* ad, size_t adLen, CryptoError* error);

    // The counter mode over the next `n` bytes, from `in` to `out` (they may
    // be the same buffer); encrypting it makes ciphertext of plaintext,
    // decrypting the reverse.  Not in Mode::Authenticate.
    [[nodiscard]] bool Ctr(const unsigned char* in, unsigned char* out, size_t n, CryptoError* error);

    // Feeds the next `n` bytes of ciphertext to the MAC.
    [[nodiscard]] bool Mac(const unsigned char* ciphertext, size_t n, CryptoError* error);

    // Both steps of a piece on the calling thread, in the order the mode
    // needs: encrypting, the counter mode and then the MAC of `out`;
    // decrypting, the MAC of `in` and then the counter mode; authenticating,
    // the MAC of `in` only (`out` is unused).
    [[nodiscard]] bool Process(const unsigned char* in, unsigned char* out, size_t n, CryptoError* error);

    // The 16-byte tag, once every piece went through Mac.  The object must
    // be initialised again before reuse.
    [[nodiscard]] bool Finish(unsigned char* tag, CryptoError* error);

    Mode mode() const { return mode_; }

private:
    struct Ctx;
    std::unique_ptr<Ctx> ctr_;
    Cmac mac_;
    Mode mode_ = Mode::Encrypt;
    std::array<unsigned char, kEaxBlock> prefix_ {};   // N' xor H'
};

} // namespace fx
