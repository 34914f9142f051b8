// SPDX-License-Identifier: Apache-2.0
// The memory-hard key derivation that turns a passphrase into a 32-byte
// key: scrypt (RFC 7914) from the crypto library, with its cost measured on
// this machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/crypto/Secret.h"

namespace fx {

constexpr size_t kKdfSaltSize = 16;
constexpr size_t kKdfKeySize = 32;

// A derived key, wiped when it goes.
using KdfKey = SecretBytes<kKdfKeySize>;

// scrypt's cost: N (a power of two, at least 2), r and p.
struct ScryptCost {
    uint64_t n = 0;
    uint32_t r = 0;
    uint32_t p = 0;
    // The memory one derivation takes: 128 * r * (N + p + 2) bytes.
    uint64_t MemoryBytes() const;
    bool operator==(const ScryptCost& o) const { return n == o.n && r == o.r && p == o.p; }
};

// The largest cost a derivation accepts (a damaged record must not make the
// program ask for terabytes): N up to 2^22 (and below 2^(16 r), as scrypt
// requires), r up to 32, p up to 64, and at most 2 GiB of memory.
constexpr uint64_t kKdfMaxMemory = uint64_t(2) << 30;
bool IsUsableCost(const ScryptCost& cost);

// What a keychain stores to derive its key again: the cost and a salt.
struct KdfParams {
    ScryptCost cost;
    std::array<unsigned char, kKdfSaltSize> salt {};
};

enum class KdfStatus {
    Ok,
    BadCost,        // outside IsUsableCost
    NoRandom,       // the random source gave no salt
    LibraryFailed,  // the library could not derive (no scrypt, out of memory)
};

struct [[nodiscard]] KdfResult {
    KdfStatus status = KdfStatus::Ok;
    std::string detail;   // the library's text, for the log
    bool ok() const { return status == KdfStatus::Ok; }
};

// Parameters of the given cost with a fresh random salt.
[[nodiscard]] KdfResult NewKdfParams(const ScryptCost& cost, KdfParams& params);

// The 32-byte key of `passphrase` (its bytes as given, UTF-8 from the caller).
// On failure `key` holds zeros.
[[nodiscard]] KdfResult DeriveKey(const SecretString& passphrase, const KdfParams& params, KdfKey& key);

// scrypt itself, for any salt and output length (the published test vectors
// use both); DeriveKey is this with the stored salt and 32 bytes.
[[nodiscard]] KdfResult Scrypt(const unsigned char* passphrase, size_t passphraseSize, const unsigned char* salt,
                               size_t saltSize, const ScryptCost& cost, unsigned char* out, size_t outSize);

// The floor calibration starts from: N = 2^16, r = 8, p = 1 (64 MiB).
constexpr ScryptCost kKdfFloor {uint64_t(1) << 16, 8, 1};

struct KdfCalibration {
    ScryptCost cost;
    double seconds = 0;   // one derivation of `cost`, as measured
};

// The cost that takes about `targetSeconds` on this machine and at least the
// floor's memory: from the floor N doubles while a derivation takes less
// than targetSeconds / sqrt(2) (so the result lies within a factor sqrt(2)
// of the target when time grows with N); once N reaches 1 GiB of memory, p
// doubles instead.  Measured with a steady clock on a throw-away passphrase.
[[nodiscard]] KdfResult CalibrateKdf(double targetSeconds, KdfCalibration& result);

} // namespace fx
