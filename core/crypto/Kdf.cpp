// SPDX-License-Identifier: Apache-2.0
#include "core/crypto/Kdf.h"

#include <chrono>
#include <cmath>

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <wx/translation.h>

#include "core/crypto/Error.h"
#include "core/crypto/Random.h"

namespace fx {

namespace {

constexpr uint64_t kMaxN = uint64_t(1) << 22;
constexpr uint32_t kMaxR = 32;
constexpr uint32_t kMaxP = 64;
// Calibration raises N up to this memory, then p.
constexpr uint64_t kCalibrationMaxMemory = uint64_t(1) << 30;

// The library's scrypt, fetched once for the process (null when it has none).
EVP_KDF* ScryptKdf()
{
    static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
    return kdf;
}

KdfResult LibraryFailure(const char* fallback)
{
    CryptoError error;
    TakeLibraryError(&error, fallback);
    return {KdfStatus::LibraryFailed, error.text};
}

} // namespace

uint64_t ScryptCost::MemoryBytes() const
{
    // As the library counts it: the p blocks B and the table V with its two
    // work blocks.  Only meaningful for a usable cost (no overflow there).
    return uint64_t(128) * r * (n + p + 2);
}

bool IsUsableCost(const ScryptCost& c)
{
    if (c.n < 2 || c.n > kMaxN || (c.n & (c.n - 1)) != 0)
        return false;
    if (c.r < 1 || c.r > kMaxR || c.p < 1 || c.p > kMaxP)
        return false;
    if (16 * c.r < 64 && c.n >= (uint64_t(1) << (16 * c.r)))
        return false;
    return c.MemoryBytes() <= kKdfMaxMemory;
}

KdfResult NewKdfParams(const ScryptCost& cost, KdfParams& params)
{
    if (!IsUsableCost(cost))
        return {KdfStatus::BadCost, _("the scrypt cost is out of range").utf8_string()};
    wxString error;
    if (!RandomBytes(params.salt.data(), params.salt.size(), &error))
        return {KdfStatus::NoRandom, error.utf8_string()};
    params.cost = cost;
    return {};
}

KdfResult Scrypt(const unsigned char* passphrase, size_t passphraseSize, const unsigned char* salt, size_t saltSize,
                 const ScryptCost& cost, unsigned char* out, size_t outSize)
{
    Wipe(out, outSize);
    if (!IsUsableCost(cost))
        return {KdfStatus::BadCost, _("the scrypt cost is out of range").utf8_string()};
    EVP_KDF* kdf = ScryptKdf();
    if (!kdf)
        return LibraryFailure(wxTRANSLATE("scrypt is not available"));
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    if (!ctx)
        return LibraryFailure(wxTRANSLATE("scrypt could not be set up"));

    // An empty passphrase or salt still needs a pointer for the library.
    static unsigned char nothing = 0;
    uint64_t n = cost.n;
    uint32_t r = cost.r, p = cost.p;
    uint64_t maxmem = cost.MemoryBytes() + (uint64_t(1) << 16);
    const OSSL_PARAM settings[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          passphraseSize ? const_cast<unsigned char*>(passphrase) : &nothing,
                                          passphraseSize),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltSize ? const_cast<unsigned char*>(salt) : &nothing,
                                          saltSize),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
        OSSL_PARAM_construct_end(),
    };
    // The context holds a copy of the passphrase and clears it when freed.
    const bool ok = EVP_KDF_derive(ctx, out, outSize, settings) == 1;
    EVP_KDF_CTX_free(ctx);
    if (!ok) {
        Wipe(out, outSize);
        return LibraryFailure(wxTRANSLATE("scrypt failed"));
    }
    return {};
}

KdfResult DeriveKey(const SecretString& passphrase, const KdfParams& params, KdfKey& key)
{
    return Scrypt(reinterpret_cast<const unsigned char*>(passphrase.bytes.data()), passphrase.bytes.size(),
                  params.salt.data(), params.salt.size(), params.cost, key.data(), key.size());
}

KdfResult CalibrateKdf(double targetSeconds, KdfCalibration& result)
{
    SecretString probe;
    probe.bytes = "a passphrase for timing only";
    KdfParams params;
    KdfResult r = NewKdfParams(kKdfFloor, params);
    if (!r.ok())
        return r;
    const double enough = targetSeconds / std::sqrt(2.0);
    for (;;) {
        KdfKey key;
        const auto start = std::chrono::steady_clock::now();
        r = DeriveKey(probe, params, key);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!r.ok())
            return r;
        result.cost = params.cost;
        result.seconds = took.count();
        if (result.seconds >= enough)
            return {};
        ScryptCost next = params.cost;
        if (uint64_t(128) * next.r * next.n * 2 <= kCalibrationMaxMemory)
            next.n *= 2;
        else
            next.p *= 2;
        if (!IsUsableCost(next))
            return {};   // the largest cost there is: this machine is faster than any we plan for
        params.cost = next;
    }
}

} // namespace fx
