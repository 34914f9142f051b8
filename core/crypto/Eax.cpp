// SPDX-License-Identifier: Apache-2.0
#include "core/crypto/Eax.h"

#include <algorithm>
#include <cstring>

#include <openssl/evp.h>
#include <wx/translation.h>

#include "core/crypto/Library.h"
#include "core/crypto/Secret.h"

namespace fx {

namespace {

// The library's calls take int lengths.
constexpr size_t kMaxCall = size_t(1) << 30;

// Doubling in GF(2^128) as SP 800-38B derives the subkeys.
void Double(const unsigned char* in, unsigned char* out)
{
    // The bit that the shift pushes out is kept first and, when set, folded back into the last
    // byte as 0x87. A block of 0x80 and fifteen zero bytes thus doubles to fifteen zero bytes and
    // 0x87.
    const unsigned char carry = in[0] >> 7;
    for (size_t i = 0; i + 1 < kEaxBlock; ++i)
        out[i] = static_cast<unsigned char>((in[i] << 1) | (in[i + 1] >> 7));
    out[kEaxBlock - 1] = static_cast<unsigned char>((in[kEaxBlock - 1] << 1) ^ (carry ? 0x87 : 0));
}

} // namespace

struct Cmac::Ctx {
    // A failed allocation leaves null here; Init tests for it and reports the failure, and freeing
    // null does nothing.
    EVP_CIPHER_CTX* cbc = EVP_CIPHER_CTX_new();
    ~Ctx() { EVP_CIPHER_CTX_free(cbc); }
};

struct Eax::Ctx {
    EVP_CIPHER_CTX* ctr = EVP_CIPHER_CTX_new();
    ~Ctx() { EVP_CIPHER_CTX_free(ctr); }
};

// ---- CMAC -------------------------------------------------------------------

Cmac::Cmac() : ctx_(new Ctx) {}

Cmac::~Cmac()
{
    Wipe(k1_.data(), k1_.size());
    Wipe(k2_.data(), k2_.size());
    Wipe(last_.data(), last_.size());
}

bool Cmac::Init(const unsigned char* key, CryptoError* error)
{
    static const unsigned char zero[kEaxBlock] = {};
    const EVP_CIPHER* cbc = Algorithms().aesCbc;
    if (!ctx_->cbc || !cbc || !EVP_EncryptInit_ex2(ctx_->cbc, cbc, key, zero, nullptr)
        || !EVP_CIPHER_CTX_set_padding(ctx_->cbc, 0)) {
        TakeLibraryError(error, wxTRANSLATE("AES-256-CBC is not available"));
        return false;
    }
    // L = AES(K, 0); K1 = 2L; K2 = 4L.  The chain then starts again from a zero IV.
    unsigned char l[kEaxBlock];
    int outLen = 0;
    // With a zero IV, encrypting one zero block in CBC is plain AES of zero. The second call
    // passes no cipher and no key, so the key schedule stays and only the chain value is reset;
    // without it L would be mixed into the first block of the message.
    const bool ok = EVP_EncryptUpdate(ctx_->cbc, l, &outLen, zero, kEaxBlock)
                    && EVP_EncryptInit_ex2(ctx_->cbc, nullptr, nullptr, zero, nullptr);
    if (ok) {
        Double(l, k1_.data());
        Double(k1_.data(), k2_.data());
    }
    Wipe(l, sizeof l);
    if (!ok) {
        TakeLibraryError(error, wxTRANSLATE("AES-256-CBC failed"));
        return false;
    }
    lastLen_ = 0;
    return true;
}

bool Cmac::Restart(CryptoError* error)
{
    static const unsigned char zero[kEaxBlock] = {};
    if (!EVP_EncryptInit_ex2(ctx_->cbc, nullptr, nullptr, zero, nullptr)) {
        TakeLibraryError(error, wxTRANSLATE("AES-256-CBC failed"));
        return false;
    }
    lastLen_ = 0;
    return true;
}

// Expects `n` to be a multiple of 16. The scratch size is one too, so each chunk ends on a block
// boundary and the context holds no partial block between calls. Zero bytes are a successful
// no-op.
bool Cmac::Chain(const unsigned char* blocks, size_t n, CryptoError* error)
{
    // The CBC output is thrown away; the chain value stays in the context.
    unsigned char scratch[4096];
    while (n > 0) {
        const size_t chunk = std::min(n, sizeof scratch);
        int outLen = 0;
        if (!EVP_EncryptUpdate(ctx_->cbc, scratch, &outLen, blocks, static_cast<int>(chunk))) {
            TakeLibraryError(error, wxTRANSLATE("AES-256-CBC failed"));
            return false;
        }
        blocks += chunk;
        n -= chunk;
    }
    return true;
}

bool Cmac::Update(const unsigned char* data, size_t n, CryptoError* error)
{
    // Returning before the copy lets an empty nonce or empty associated data come with a null
    // pointer.
    if (n == 0)
        return true;
    // The last block is held back until more data shows it is not the final one.
    const size_t take = std::min(kEaxBlock - lastLen_, n);
    std::memcpy(last_.data() + lastLen_, data, take);
    lastLen_ += take;
    data += take;
    n -= take;
    if (n == 0)
        return true;
    if (!Chain(last_.data(), kEaxBlock, error))
        return false;
    // At least one byte is left here, and a whole number of blocks keeps a full block back instead
    // of none. From an empty state, 40 bytes fill and chain the first 16, chain 16 of the
    // remaining 24 and keep 8; 48 bytes chain 32 and keep 16.
    const size_t keep = n % kEaxBlock == 0 ? kEaxBlock : n % kEaxBlock;
    if (!Chain(data, n - keep, error))
        return false;
    std::memcpy(last_.data(), data + n - keep, keep);
    lastLen_ = keep;
    return true;
}

bool Cmac::Final(unsigned char* mac, CryptoError* error)
{
    // A complete final block is masked with K1; a short one is padded with
    // 0x80 0x00... and masked with K2.
    unsigned char block[kEaxBlock];
    const unsigned char* mask = k1_.data();
    // With no data at all, the block becomes 0x80 and fifteen zero bytes under K2. Eax doesn't
    // reach that case, since it feeds the block [t] first.
    std::memcpy(block, last_.data(), lastLen_);
    if (lastLen_ < kEaxBlock) {
        block[lastLen_] = 0x80;
        std::memset(block + lastLen_ + 1, 0, kEaxBlock - lastLen_ - 1);
        mask = k2_.data();
    }
    for (size_t i = 0; i < kEaxBlock; ++i)
        block[i] ^= mask[i];
    int outLen = 0;
    // The library xors the block with the chain value before encrypting, so this one output block
    // is the MAC. The chain has then moved on, which is why Restart or Init must come before the
    // next message.
    const bool ok = EVP_EncryptUpdate(ctx_->cbc, mac, &outLen, block, kEaxBlock) && outLen == kEaxBlock;
    Wipe(block, sizeof block);
    lastLen_ = 0;
    if (!ok)
        TakeLibraryError(error, wxTRANSLATE("AES-256-CBC failed"));
    return ok;
}

// ---- EAX --------------------------------------------------------------------

Eax::Eax() : ctr_(new Ctx) {}

Eax::~Eax()
{
    Wipe(prefix_.data(), prefix_.size());
}

bool Eax::Init(Mode mode, const unsigned char* key, const unsigned char* nonce, size_t nonceLen,
               const unsigned char* ad, size_t adLen, CryptoError* error)
{
    mode_ = mode;
    unsigned char t[kEaxBlock] = {};   // the block [t] that starts OMACt
    unsigned char nPrime[kEaxBlock], hPrime[kEaxBlock];
    t[kEaxBlock - 1] = 0;
    // The && chains stop at the first failing step, so later steps neither run nor overwrite its
    // error.
    bool ok = mac_.Init(key, error) && mac_.Update(t, kEaxBlock, error)
              && mac_.Update(nonce, nonceLen, error) && mac_.Final(nPrime, error);
    // The three MACs share one key set-up.
    t[kEaxBlock - 1] = 1;
    ok = ok && mac_.Restart(error) && mac_.Update(t, kEaxBlock, error)
         && mac_.Update(ad, adLen, error) && mac_.Final(hPrime, error);
    t[kEaxBlock - 1] = 2;
    // There is no Final here: the third MAC stays open with block [2] held back, ready for the
    // ciphertext that Mac appends and Finish closes.
    ok = ok && mac_.Restart(error) && mac_.Update(t, kEaxBlock, error);
    for (size_t i = 0; i < kEaxBlock; ++i)
        prefix_[i] = nPrime[i] ^ hPrime[i];
    // Authenticate leaves the counter context without this message's key and nonce, so Ctr has
    // nothing valid to work with in that mode.
    if (ok && mode != Mode::Authenticate) {
        // The counter starts at N' and runs over all 128 bits.
        const EVP_CIPHER* ctr = Algorithms().aesCtr;
        // Decrypting uses the encrypt call as well, because counter mode xors the same key stream
        // in both directions.
        if (!ctr_->ctr || !ctr || !EVP_EncryptInit_ex2(ctr_->ctr, ctr, key, nPrime, nullptr)) {
            TakeLibraryError(error, wxTRANSLATE("AES-256-CTR is not available"));
            ok = false;
        }
    }
    Wipe(nPrime, sizeof nPrime);
    Wipe(hPrime, sizeof hPrime);
    return ok;
}

bool Eax::Ctr(const unsigned char* in, unsigned char* out, size_t n, CryptoError* error)
{
    // The context remembers its place inside a key stream block, so pieces of any length join up
    // as if they were one. The cap keeps the length within an int: 3 GiB go through in three
    // calls.
    while (n > 0) {
        const size_t chunk = std::min(n, kMaxCall);
        int outLen = 0;
        if (!EVP_EncryptUpdate(ctr_->ctr, out, &outLen, in, static_cast<int>(chunk))) {
            TakeLibraryError(error, wxTRANSLATE("AES-256-CTR failed"));
            return false;
        }
        in += chunk;
        out += chunk;
        n -= chunk;
    }
    return true;
}

bool Eax::Mac(const unsigned char* ciphertext, size_t n, CryptoError* error)
{
    return mac_.Update(ciphertext, n, error);
}

bool Eax::Process(const unsigned char* in, unsigned char* out, size_t n, CryptoError* error)
{
    switch (mode_) {
    case Mode::Encrypt:
        return Ctr(in, out, n, error) && Mac(out, n, error);
    case Mode::Decrypt:
        // The MAC has to read the ciphertext before Ctr overwrites it when `in` and `out` are the
        // same buffer. Plaintext appears before the tag is known, so the caller must treat it as
        // unverified until the tag from Finish has been compared.
        return Mac(in, n, error) && Ctr(in, out, n, error);
    case Mode::Authenticate:
        return Mac(in, n, error);
    }
    return false;
}

bool Eax::Finish(unsigned char* tag, CryptoError* error)
{
    unsigned char mac[kEaxBlock];
    // On failure `tag` is left unwritten. A message without ciphertext still has a tag, as the MAC
    // then covers block [2] alone.
    if (!mac_.Final(mac, error))
        return false;
    for (size_t i = 0; i < kEaxBlock; ++i)
        tag[i] = prefix_[i] ^ mac[i];
    Wipe(mac, sizeof mac);
    return true;
}

} // namespace fx
