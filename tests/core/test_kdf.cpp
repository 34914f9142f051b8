// SPDX-License-Identifier: Apache-2.0
// The passphrase key derivation: scrypt against the published RFC 7914
// vectors, the stored salt and passphrase bytes reaching it unchanged, the
// cost limits a damaged record meets, and the salt from the random source.
// (How long the calibrated cost takes is measured by bench/kdf_bench, not here.)
#include <gtest/gtest.h>

#include <string>

#include "core/crypto/Kdf.h"
#include "core/crypto/Random.h"
#include "support/Hex.h"

namespace {

struct Vector {
    const char* password;
    const char* salt;
    fx::ScryptCost cost;
    const char* hex;   // 64 bytes
};

TEST(ScryptTest, GivesThePublishedVectors)
{
    const Vector vectors[] = {
        {"", "", {16, 1, 1},
         "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
         "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
        {"password", "NaCl", {1024, 8, 16},
         "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
         "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
    };
    for (const Vector& v : vectors) {
        const std::string password = v.password, salt = v.salt;
        unsigned char out[64];
        const fx::KdfResult r = fx::Scrypt(reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                                           reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), v.cost,
                                           out, sizeof out);
        ASSERT_TRUE(r.ok()) << r.detail;
        EXPECT_EQ(v.hex, ToHex(out, sizeof out)) << "N=" << v.cost.n << " r=" << v.cost.r << " p=" << v.cost.p;
    }
}

// The stored salt and every byte of the passphrase (a zero byte, UTF-8)
// reach scrypt: the value is Python's hashlib.scrypt of the same input.
TEST(ScryptTest, DeriveKeyUsesTheWholePassphraseAndTheStoredSalt)
{
    fx::KdfParams params;
    params.cost = {1024, 8, 1};
    for (size_t i = 0; i < params.salt.size(); ++i)
        params.salt[i] = static_cast<unsigned char>(i);
    fx::SecretString passphrase;
    passphrase.bytes = std::string("pass\0w\xc3\xb6rd", 10);
    fx::KdfKey key;
    ASSERT_TRUE(fx::DeriveKey(passphrase, params, key).ok());
    EXPECT_EQ("724c458ac82dfe45ce0c2e4e46deb0ff331834021f9bc019242000927d5b7b59", ToHex(key.data(), key.size()));

    // Each part changes the key.
    fx::KdfKey other;
    fx::KdfParams changed = params;
    changed.salt[15] ^= 1;
    ASSERT_TRUE(fx::DeriveKey(passphrase, changed, other).ok());
    EXPECT_NE(ToHex(key.data(), key.size()), ToHex(other.data(), other.size())) << "salt";
    changed = params;
    changed.cost.p = 2;
    ASSERT_TRUE(fx::DeriveKey(passphrase, changed, other).ok());
    EXPECT_NE(ToHex(key.data(), key.size()), ToHex(other.data(), other.size())) << "p";
    passphrase.bytes.back() ^= 1;
    ASSERT_TRUE(fx::DeriveKey(passphrase, params, other).ok());
    EXPECT_NE(ToHex(key.data(), key.size()), ToHex(other.data(), other.size())) << "the last byte";
}

TEST(ScryptTest, RefusesCostsOutsideItsLimitsWithoutDeriving)
{
    struct Case {
        fx::ScryptCost cost;
        bool usable;
    };
    const Case cases[] = {
        {{2, 1, 1}, true},
        {{1u << 20, 8, 1}, true},          // 1 GiB
        {{1u << 22, 2, 1}, true},          // 1 GiB
        {{1u << 22, 4, 1}, false},         // 2 GiB and the work blocks: over the limit
        {{uint64_t(1) << 23, 1, 1}, false},
        {{1, 8, 1}, false},
        {{0, 8, 1}, false},
        {{1000, 8, 1}, false},             // not a power of two
        {{1024, 0, 1}, false},
        {{1024, 33, 1}, false},
        {{1024, 8, 0}, false},
        {{1024, 8, 65}, false},
        {{1024, 8, 64}, true},
        {{65536, 1, 1}, false},            // scrypt needs N < 2^(16 r)
        {{32768, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("N=" + std::to_string(c.cost.n) + " r=" + std::to_string(c.cost.r)
                     + " p=" + std::to_string(c.cost.p));
        EXPECT_EQ(c.usable, fx::IsUsableCost(c.cost));
        if (!c.usable) {
            fx::KdfParams params;
            params.cost = c.cost;
            fx::SecretString passphrase;
            passphrase.bytes = "x";
            fx::KdfKey key;
            key.bytes.fill(0xaa);
            EXPECT_EQ(fx::KdfStatus::BadCost, fx::DeriveKey(passphrase, params, key).status);
            EXPECT_EQ(std::string(64, '0'), ToHex(key.data(), key.size())) << "a failed derivation leaves zeros";
        }
    }
    EXPECT_EQ(128u * 8 * ((1u << 16) + 1 + 2), fx::kKdfFloor.MemoryBytes());
    EXPECT_GE(fx::kKdfFloor.MemoryBytes(), uint64_t(64) << 20);
}

TEST(KdfParamsTest, TakeAFreshSaltFromTheRandomSource)
{
    fx::KdfParams a, b;
    ASSERT_TRUE(fx::NewKdfParams(fx::kKdfFloor, a).ok());
    ASSERT_TRUE(fx::NewKdfParams(fx::kKdfFloor, b).ok());
    EXPECT_TRUE(a.cost == fx::kKdfFloor);
    EXPECT_NE(ToHex(a.salt.data(), a.salt.size()), ToHex(b.salt.data(), b.salt.size()));
    EXPECT_NE(std::string(32, '0'), ToHex(a.salt.data(), a.salt.size()));

    EXPECT_EQ(fx::KdfStatus::BadCost, fx::NewKdfParams({3, 8, 1}, a).status);

    fx::detail::SetRandomUnavailableForTests(true);
    const fx::KdfResult r = fx::NewKdfParams(fx::kKdfFloor, a);
    fx::detail::SetRandomUnavailableForTests(false);
    EXPECT_EQ(fx::KdfStatus::NoRandom, r.status);
    EXPECT_FALSE(r.detail.empty());
}

// With no time to aim for, calibration ends at its floor: never less
// memory than 64 MiB, whatever the machine.
TEST(KdfCalibrationTest, NeverGoesBelowTheFloor)
{
    fx::KdfCalibration c;
    ASSERT_TRUE(fx::CalibrateKdf(0.0, c).ok());
    EXPECT_TRUE(c.cost == fx::kKdfFloor);
    EXPECT_GE(c.cost.MemoryBytes(), uint64_t(64) << 20);
    EXPECT_GT(c.seconds, 0.0);
}

} // namespace
