// SPDX-License-Identifier: Apache-2.0
// Sealed key secrets and the keychain's seal: every kind of secret and name
// comes back as it went in; a value that was changed, cut, moved to another
// key or opened with another passphrase, and a seal whose salt or cost was
// changed, all fail the one way ("Wrong passphrase or damaged keychain") and
// hand out nothing; and no copy of the derived key, nor of an unsealed
// secret, is left in the process's memory afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/crypto/Crypto.h"
#include "core/crypto/Random.h"
#include "core/keys/KeyMessages.h"
#include "core/keys/KeyRecord.h"
#include "core/keys/Seal.h"
#include "support/MemoryScan.h"
#include "support/Hex.h"
#include "support/Secrets.h"

namespace {

// A cost small enough for many derivations in a test (1 MiB).
constexpr fx::ScryptCost kQuick {1024, 8, 1};

std::string KeyHex(const fx::KdfKey& key)
{
    return ToHex(key.data(), key.size());
}

// One keychain key sealed once for the whole suite.
class SealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fx::RegisterCrypto();
        key_ = new fx::KdfKey;
        fx::KeychainSeal seal;
        ASSERT_TRUE(fx::CreateSeal(Secret("correct horse"), kQuick, seal, *key_).ok());
    }
    static void TearDownTestSuite()
    {
        delete key_;
        key_ = nullptr;
    }

    static wxString Seal(const wxString& name, int type, const std::string& secret)
    {
        wxString sealed;
        const fx::SealResult r = fx::SealSecret(*key_, name, type, Secret(secret), sealed);
        EXPECT_TRUE(r.ok()) << r.detail;
        return sealed;
    }

    // Unseals and expects the one failure, with nothing handed out.
    static void ExpectRefused(const fx::KdfKey& key, const wxString& name, int type, const wxString& sealed)
    {
        fx::SecretString out = Secret("left from before");
        const fx::SealResult r = fx::UnsealSecret(key, name, type, sealed, out);
        EXPECT_EQ(static_cast<int>(fx::SealStatus::WrongPassphrase), static_cast<int>(r.status))
            << "value " << Utf8(sealed) << " for " << Utf8(name) << " type " << type;
        EXPECT_EQ("", out.bytes) << "a refused value hands out nothing";
    }

    static fx::KdfKey* key_;
};

fx::KdfKey* SealTest::key_ = nullptr;

TEST_F(SealTest, EverySecretAndNameComesBackAsItWentIn)
{
    wxString longPassword;
    for (int i = 0; i < 100000; ++i)
        longPassword += (i % 3 == 0) ? wxString::FromUTF8("\xc3\xa9") : wxString(static_cast<char>('a' + i % 26));
    ASSERT_EQ(100000u, longPassword.length());
    unsigned char raw[32];
    ASSERT_EQ(1, RAND_bytes(raw, sizeof raw));
    const std::string generated = Utf8(fx::EncodeBase64(raw, sizeof raw));

    struct Case {
        const char* what;
        wxString name;
        int type;
        std::string secret;
    };
    const Case cases[] = {
        {"password-based key", "Work", fx::KeyPasswordBased, "hunter2"},
        {"generated key", "Generated", fx::KeyGenerated, generated},
        {"empty password", "Empty", fx::KeyPasswordBased, ""},
        {"100,000-character password", "Long", fx::KeyPasswordBased, Utf8(longPassword)},
        {"name of 16 bytes", "Sixteen bytes ok", fx::KeyGenerated, generated},
        {"non-ASCII name", wxString::FromUTF8("Schl\xc3\xbcssel \xe6\x97\xa5\xe6\x9c\xac"), fx::KeyPasswordBased,
         "p\xc3\xa4ss"},
        {"zero byte and line end in the secret", "Odd", fx::KeyPasswordBased, std::string("a\0b\nc\r\n", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString sealed = Seal(c.name, c.type, c.secret);
        const std::string text = Utf8(sealed);
        // One line of an INI entry: the prefix and Base64, nothing else.
        EXPECT_EQ(0u, text.rfind("v1:", 0));
        EXPECT_EQ(std::string::npos, text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                            "0123456789+/=",
                                                            3));
        fx::SecretString out;
        const fx::SealResult r = fx::UnsealSecret(*key_, c.name, c.type, sealed, out);
        ASSERT_TRUE(r.ok()) << r.detail;
        EXPECT_TRUE(out.bytes == c.secret);
        // A fresh nonce each time: the same secret never seals to the same text.
        EXPECT_NE(text, Utf8(Seal(c.name, c.type, c.secret)));
    }
}

TEST_F(SealTest, AChangedMovedOrCutValueFailsTheOneWay)
{
    const wxString work = Seal("Work", fx::KeyPasswordBased, "hunter2");
    const wxString home = Seal("Home", fx::KeyPasswordBased, "letmein");
    const wxString gen = Seal("Work", fx::KeyGenerated, "hunter2");

    // Every character of the value, changed to another Base64 character and
    // to one that is none (the prefix included).
    const std::string text = Utf8(work);
    for (size_t i = 0; i < text.size(); ++i) {
        for (const char replacement : {'A', 'B', '/', '#'}) {
            if (text[i] == replacement)
                continue;
            std::string changed = text;
            changed[i] = replacement;
            SCOPED_TRACE("character " + std::to_string(i));
            ExpectRefused(*key_, "Work", fx::KeyPasswordBased, wxString::FromUTF8(changed));
        }
    }

    struct Case {
        const char* what;
        wxString name;
        int type;
        wxString value;
    };
    const Case cases[] = {
        {"another key's value", "Work", fx::KeyPasswordBased, home},
        {"moved to another key", "Home", fx::KeyPasswordBased, work},
        {"the name changed", "Work2", fx::KeyPasswordBased, work},
        {"the name in other letter case", "work", fx::KeyPasswordBased, work},
        {"the type changed", "Work", fx::KeyGenerated, work},
        {"the same name and secret of the other type", "Work", fx::KeyPasswordBased, gen},
        {"cut by one character", "Work", fx::KeyPasswordBased, work.Left(work.length() - 1)},
        {"cut by one group", "Work", fx::KeyPasswordBased, work.Left(work.length() - 4)},
        {"cut to nonce and half a tag", "Work", fx::KeyPasswordBased, work.Left(3 + 28)},
        {"the prefix alone", "Work", fx::KeyPasswordBased, "v1:"},
        {"empty", "Work", fx::KeyPasswordBased, ""},
        {"no prefix", "Work", fx::KeyPasswordBased, work.Mid(3)},
        {"another version", "Work", fx::KeyPasswordBased, "v2:" + work.Mid(3)},
        {"a line end after it", "Work", fx::KeyPasswordBased, work + "\n"},
        {"a blank inside", "Work", fx::KeyPasswordBased, work.Left(10) + " " + work.Mid(10)},
        {"not Base64", "Work", fx::KeyPasswordBased, "v1:this is not base64!"},
        {"a group more", "Work", fx::KeyPasswordBased, work + "AAAA"},
        {"the secret in the clear", "Work", fx::KeyPasswordBased, "hunter2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(*key_, c.name, c.type, c.value);
    }

    // The value under another passphrase's key.
    fx::KdfKey other;
    fx::KeychainSeal seal;
    ASSERT_TRUE(fx::CreateSeal(Secret("correct horse."), kQuick, seal, other).ok());
    ExpectRefused(other, "Work", fx::KeyPasswordBased, work);

    EXPECT_EQ("Wrong passphrase or damaged keychain", fx::WrongPassphraseText());
}

// A value whose last character carries unused bits: changing them alone
// would decode to the same bytes, so the reader must refuse it.
TEST_F(SealTest, UnusedBitsOfTheLastCharacterCount)
{
    for (const char* secret : {"", "a"}) {   // one and two padding characters
        const std::string text = Utf8(Seal("Work", fx::KeyPasswordBased, secret));
        const size_t pad = text.size() - 1 - text.find_last_not_of('=');
        ASSERT_GT(pad, 0u) << "the value has no padding; pick another secret length";
        std::string changed = text;
        char& last = changed[changed.size() - 1 - pad];
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const int value = static_cast<int>(std::strchr(alphabet, last) - alphabet);
        last = alphabet[value ^ 1];   // the lowest bit: unused with either padding
        ExpectRefused(*key_, "Work", fx::KeyPasswordBased, wxString::FromUTF8(changed));
    }
}

// The keychain's seal, as it is written into [Protection] and read back.
class KeychainSealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        ASSERT_TRUE(fx::CreateSeal(passphrase, kQuick, seal, key).ok());
        entries = fx::EncodeSeal(seal);
    }

    // Reads `e` and unlocks it with `p`; the status, and the key in `out`.
    static fx::SealStatus Unlock(const fx::SealEntries& e, const fx::SecretString& p, fx::KdfKey& out)
    {
        fx::KeychainSeal read;
        const fx::SealResult decoded = fx::DecodeSeal(e, read);
        if (!decoded.ok())
            return decoded.status;
        return fx::OpenSeal(p, read, out).status;
    }

    const fx::SecretString passphrase = Secret("correct horse battery staple");
    fx::KeychainSeal seal;
    fx::KdfKey key;
    fx::SealEntries entries;
};

TEST_F(KeychainSealTest, IsWrittenAsEntriesAndUnlocksWithItsPassphraseAlone)
{
    EXPECT_EQ("scrypt", entries["kdf"]);
    EXPECT_EQ("1024", entries["n"]);
    EXPECT_EQ("8", entries["r"]);
    EXPECT_EQ("1", entries["p"]);
    EXPECT_EQ(24u, entries["salt"].length());
    EXPECT_TRUE(entries["check"].StartsWith("v1:"));
    EXPECT_EQ(6u, entries.size());

    fx::KdfKey opened;
    ASSERT_EQ(static_cast<int>(fx::SealStatus::Ok), static_cast<int>(Unlock(entries, passphrase, opened)));
    EXPECT_EQ(KeyHex(key), KeyHex(opened));
    // A key sealed when the keychain was protected opens after the unlock.
    wxString sealed;
    ASSERT_TRUE(fx::SealSecret(key, "Work", fx::KeyGenerated, Secret("secret text"), sealed).ok());
    fx::SecretString out;
    ASSERT_TRUE(fx::UnsealSecret(opened, "Work", fx::KeyGenerated, sealed, out).ok());
    EXPECT_EQ("secret text", out.bytes);

    for (const char* wrong : {"correct horse battery stapl", "correct horse battery staple ", "",
                              "Correct horse battery staple"}) {
        fx::KdfKey none;
        none.bytes.fill(0x55);
        EXPECT_EQ(static_cast<int>(fx::SealStatus::WrongPassphrase),
                  static_cast<int>(Unlock(entries, Secret(wrong), none)))
            << "passphrase \"" << wrong << "\"";
        EXPECT_EQ(std::string(64, '0'), KeyHex(none)) << "a refused passphrase leaves no key";
    }
}

TEST_F(KeychainSealTest, AChangedSaltOrCostFailsTheOneWay)
{
    fx::KdfParams flipped = seal.kdf;
    flipped.salt[0] ^= 0x01;
    const wxString otherSalt = fx::EncodeBase64(flipped.salt.data(), flipped.salt.size());
    fx::KeychainSeal second;
    fx::KdfKey secondKey;
    ASSERT_TRUE(fx::CreateSeal(passphrase, kQuick, second, secondKey).ok());

    struct Case {
        const char* what;
        const char* entry;
        wxString value;   // empty: the entry is removed
    };
    const Case cases[] = {
        {"salt with one bit changed", "salt", otherSalt},
        {"salt of another seal", "salt", fx::EncodeBase64(second.kdf.salt.data(), second.kdf.salt.size())},
        {"check value of another seal", "check", second.check},
        {"check value cut", "check", entries["check"].Left(entries["check"].length() - 4)},
        {"n doubled", "n", "2048"},
        {"n halved", "n", "512"},
        {"r changed", "r", "4"},
        {"p changed", "p", "2"},
        {"n not a power of two", "n", "1000"},
        {"n beyond the limit", "n", "1099511627776"},
        {"n with a sign", "n", "+1024"},
        {"n with a leading zero", "n", "01024"},
        {"n with a blank", "n", "1024 "},
        {"n not a number", "n", "many"},
        {"p zero", "p", "0"},
        {"r beyond 32 bits", "r", "4294967304"},
        {"another function", "kdf", "argon2id"},
        {"salt of 15 bytes", "salt", fx::EncodeBase64(seal.kdf.salt.data(), 15)},
        {"salt not Base64", "salt", "****************"},
        {"salt missing", "salt", ""},
        {"check missing", "check", ""},
        {"n missing", "n", ""},
        {"kdf missing", "kdf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::SealEntries changed = entries;
        if (c.value.empty())
            changed.erase(c.entry);
        else
            changed[c.entry] = c.value;
        fx::KdfKey none;
        EXPECT_EQ(static_cast<int>(fx::SealStatus::WrongPassphrase),
                  static_cast<int>(Unlock(changed, passphrase, none)));
        EXPECT_EQ(std::string(64, '0'), KeyHex(none));
    }
}

TEST_F(KeychainSealTest, EachProtectionGetsItsOwnSaltAndKey)
{
    fx::KeychainSeal again;
    fx::KdfKey againKey;
    ASSERT_TRUE(fx::CreateSeal(passphrase, kQuick, again, againKey).ok());
    EXPECT_NE(ToHex(seal.kdf.salt.data(), 16), ToHex(again.kdf.salt.data(), 16));
    EXPECT_NE(KeyHex(key), KeyHex(againKey));
}

TEST_F(KeychainSealTest, ARandomSourceThatFailsIsNoWrongPassphrase)
{
    fx::KeychainSeal none;
    fx::KdfKey noKey;
    fx::detail::SetRandomUnavailableForTests(true);
    const fx::SealResult created = fx::CreateSeal(passphrase, kQuick, none, noKey);
    wxString sealed;
    const fx::SealResult sealedResult = fx::SealSecret(key, "Work", fx::KeyGenerated, Secret("x"), sealed);
    fx::detail::SetRandomUnavailableForTests(false);
    EXPECT_EQ(static_cast<int>(fx::SealStatus::Failed), static_cast<int>(created.status));
    EXPECT_EQ(static_cast<int>(fx::SealStatus::Failed), static_cast<int>(sealedResult.status));
    EXPECT_FALSE(created.detail.empty());
    EXPECT_TRUE(sealed.empty());
    EXPECT_TRUE(none.check.empty());

    EXPECT_EQ(static_cast<int>(fx::SealStatus::Failed),
              static_cast<int>(fx::CreateSeal(passphrase, {1000, 8, 1}, none, noKey).status))
        << "a cost out of range is the caller's fault, not a wrong passphrase";
}

// ---- Nothing secret is left in memory ----------------------------------

// The derived key and what the cipher computes from it (the two halves,
// which are AES-256's first two round keys, and GCM's hash key H = AES(K, 0)),
// and an unsealed secret, all in one heap block of the test's own.
struct Needles {
    static constexpr size_t kKey = 0, kH = 32, kSecret = 48, kSecretSize = 44, kSize = 92;
    std::unique_ptr<unsigned char[]> bytes {new unsigned char[kSize]()};
    ~Needles() { OPENSSL_cleanse(bytes.get(), kSize); }
    const unsigned char* at(size_t offset) const { return bytes.get() + offset; }
    void TakeKey(const fx::KdfKey& key)
    {
        std::memcpy(bytes.get() + kKey, key.data(), 32);
        static const unsigned char zero[16] = {};
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EXPECT_TRUE(ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, at(kKey), nullptr)
                    && EVP_CIPHER_CTX_set_padding(ctx, 0)
                    && EVP_EncryptUpdate(ctx, bytes.get() + kH, &n, zero, 16) && n == 16);
        EVP_CIPHER_CTX_free(ctx);
    }
};

// What of the needles the process's memory still holds, outside their block.
std::string Leftovers(const Needles& s, bool secret)
{
    std::vector<Needle> needles = {
        {"the derived key", s.at(Needles::kKey), 32},
        {"its first half", s.at(Needles::kKey), 16},
        {"its second half", s.at(Needles::kKey + 16), 16},
        {"GCM's H", s.at(Needles::kH), 16},
    };
    if (secret)
        needles.push_back({"the unsealed secret", s.at(Needles::kSecret), Needles::kSecretSize});
    return Lines(FindInMemory(needles, s.at(0), Needles::kSize));
}

enum class Op { Derive, Create, Open, OpenWrongPassphrase, SealAndUnseal };

struct WipeCase {
    const char* what;
    Op op;
};

void PrintTo(const WipeCase& c, std::ostream* os)
{
    *os << c.what;
}

class SealWipedTest : public ::testing::TestWithParam<WipeCase> {
protected:
    void SetUp() override
    {
#ifdef FX_UNDER_ASAN
        GTEST_SKIP() << "AddressSanitizer moves locals into fake stack frames and keeps freed blocks in a "
                        "quarantine: a scan of the process's memory is neither complete nor feasible there; "
                        "the release build runs it";
#endif
        fx::RegisterCrypto();
    }

    // Runs the case once; the key it derived and the secret it unsealed go
    // into `s` (when given) before their holders go.
    static bool Perform(Op op, Needles* s)
    {
        const fx::SecretString passphrase = Secret("a passphrase of the test");
        fx::KeychainSeal seal;
        {
            fx::KdfKey made;
            if (!fx::CreateSeal(passphrase, kQuick, seal, made).ok())
                return false;
            if (op == Op::Create && s)
                s->TakeKey(made);
            if (op == Op::Create)
                return true;
        }
        fx::KdfKey key;
        switch (op) {
        case Op::Derive:
            if (!fx::DeriveKey(passphrase, seal.kdf, key).ok())
                return false;
            break;
        case Op::Open:
        case Op::SealAndUnseal:
            if (!fx::OpenSeal(passphrase, seal, key).ok())
                return false;
            break;
        case Op::OpenWrongPassphrase: {
            // The key of the wrong passphrase is derived, then refused.
            const fx::SecretString wrong = Secret("another passphrase");
            if (fx::OpenSeal(wrong, seal, key).status != fx::SealStatus::WrongPassphrase)
                return false;
            fx::KdfKey expected;
            if (s && fx::DeriveKey(wrong, seal.kdf, expected).ok())
                s->TakeKey(expected);
            return true;
        }
        case Op::Create:
            break;
        }
        if (s)
            s->TakeKey(key);
        if (op == Op::SealAndUnseal) {
            // A generated key's text, made straight into wiped memory.
            unsigned char raw[32], text[45];
            if (RAND_bytes(raw, sizeof raw) != 1 || EVP_EncodeBlock(text, raw, sizeof raw) != 44)
                return false;
            wxString sealed;
            {
                fx::SecretString secret;
                secret.bytes.assign(reinterpret_cast<const char*>(text), 44);
                OPENSSL_cleanse(raw, sizeof raw);
                OPENSSL_cleanse(text, sizeof text);
                if (!fx::SealSecret(key, "Work", fx::KeyGenerated, secret, sealed).ok())
                    return false;
            }
            fx::SecretString opened;
            if (!fx::UnsealSecret(key, "Work", fx::KeyGenerated, sealed, opened).ok()
                || opened.bytes.size() != Needles::kSecretSize)
                return false;
            if (s)
                std::memcpy(s->bytes.get() + Needles::kSecret, opened.bytes.data(), Needles::kSecretSize);
        }
        return true;
    }
};

TEST_P(SealWipedTest, NoCopyOfTheDerivedKeyIsLeftInMemory)
{
    const WipeCase& c = GetParam();
    // A first run binds every library call of the path and of the scan: the
    // dynamic linker's lazy binding saves all vector registers on the stack,
    // which would carry there whatever the test's own computing of GCM's H
    // (with AES instructions) left in them.
    bool ok = false;
    RunDeep([&] { ok = Perform(c.op, nullptr); });
    ASSERT_TRUE(ok) << "the first run";
    {
        Needles scratch;
        fx::KdfKey random;
        ASSERT_EQ(1, RAND_bytes(random.data(), static_cast<int>(random.size())));
        ASSERT_EQ(1, RAND_bytes(scratch.bytes.get() + Needles::kSecret, Needles::kSecretSize));
        scratch.TakeKey(random);
        (void)Leftovers(scratch, true);
    }

    Needles s;
    RunDeep([&] { ok = Perform(c.op, &s); });
    ASSERT_TRUE(ok);
    EXPECT_EQ("", Leftovers(s, c.op == Op::SealAndUnseal)) << "after: " << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, SealWipedTest,
    ::testing::Values(WipeCase {"derive the key", Op::Derive}, WipeCase {"protect a keychain", Op::Create},
                      WipeCase {"unlock it", Op::Open},
                      WipeCase {"unlock it with a wrong passphrase", Op::OpenWrongPassphrase},
                      WipeCase {"seal and unseal a generated key", Op::SealAndUnseal}),
    [](const ::testing::TestParamInfo<WipeCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
