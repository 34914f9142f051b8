// SPDX-License-Identifier: Apache-2.0
// After a file is encrypted, decrypted or checked, no copy of its 32-byte
// cipher key is left in the process's memory: not the key, not either of its
// halves (the first two round keys of the AES-256 key schedule), not the
// CMAC subkeys L = AES(K, 0), K1 = 2L and K2 = 4L that the EAX engine derives
// and holds.  The scan reads every writable memory region this process has
// that is no file's: the main thread's stack, the heap, thread stacks and the
// allocator's other mappings.
//
// The work runs below a stretch of untouched stack, so that the frames the
// engine used are still there when the scan (run from a shallower frame)
// reads them: a key that was not wiped is found, not overwritten by chance.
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
#include "core/keys/KeyRecord.h"
#include "core/keys/KeyStore.h"
#include "core/vault/Batch.h"
#include "core/vault/VaultFile.h"
#include "support/MemoryScan.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

namespace {

// The key material of one cipher key, computed by the test itself into one
// heap block (hits inside it are the test's own copy and do not count).
struct Secrets {
    static constexpr size_t kKey = 0, kL = 32, kK1 = 48, kK2 = 64, kSize = 80;
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[kSize]()};
    ~Secrets() { OPENSSL_cleanse(bytes.get(), kSize); }
    const unsigned char* at(size_t offset) const { return bytes.get() + offset; }
};

void Double(const unsigned char* in, unsigned char* out)
{
    const unsigned char carry = in[0] >> 7;
    for (size_t i = 0; i + 1 < 16; ++i)
        out[i] = static_cast<unsigned char>((in[i] << 1) | (in[i + 1] >> 7));
    out[15] = static_cast<unsigned char>((in[15] << 1) ^ (carry ? 0x87 : 0));
}

// Fills in L, K1 and K2 from the key already in place.
bool DeriveSubkeys(Secrets& s)
{
    static const unsigned char zero[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, s.at(Secrets::kKey), nullptr)
                    && EVP_CIPHER_CTX_set_padding(ctx, 0)
                    && EVP_EncryptUpdate(ctx, s.bytes.get() + Secrets::kL, &n, zero, 16) && n == 16;
    EVP_CIPHER_CTX_free(ctx);
    Double(s.at(Secrets::kL), s.bytes.get() + Secrets::kK1);
    Double(s.at(Secrets::kK1), s.bytes.get() + Secrets::kK2);
    return ok;
}

// Where the process's memory holds one of the key's copies, as "what in
// region" lines; empty when none is left.
std::vector<std::string> Leftovers(const Secrets& s)
{
    return FindInMemory({{"the cipher key", s.at(Secrets::kKey), 32},
                         {"its first half", s.at(Secrets::kKey), 16},
                         {"its second half", s.at(Secrets::kKey + 16), 16},
                         {"CMAC's L", s.at(Secrets::kL), 16},
                         {"CMAC's K1", s.at(Secrets::kK1), 16},
                         {"CMAC's K2", s.at(Secrets::kK2), 16}},
                        s.at(0), Secrets::kSize);
}

// The engine's paths (CheckVault: as Check Vault runs it, on the batch's
// workers), and besides them the comparison of a key before and after an
// edit (the key dialog's "Change Key?"), the check of a generated key's text
// (every keychain and key file read), and the making of a new key's text.
enum class Op {
    Encrypt,
    Decrypt,
    Verify,
    DecryptAmongTwoKeys,
    DecryptWithWrongKey,
    CheckVault,
    CompareKeys,
    CheckKeyText,
    GenerateKeyText,
};

struct Case {
    const char* what;
    int keyType;       // fx::KeyPasswordBased or fx::KeyGenerated
    size_t size;       // of the plaintext
    Op op;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

// A big file goes through the engine with its authentication chain on a
// thread of its own; a small one on the caller's thread alone.
constexpr size_t kSmall = 5000;
constexpr size_t kBig = 3 * 1024 * 1024 + 17;

class SecretsWipedTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
#ifdef FX_UNDER_ASAN
        GTEST_SKIP() << "AddressSanitizer moves locals into fake stack frames, keeps freed blocks in a "
                        "quarantine and maps terabytes of shadow memory: a scan of the process's memory "
                        "is neither complete nor feasible there; the release build runs it";
#endif
        fx::RegisterCrypto();
    }

    // A key record of the case's type whose cipher key is written into `s`.
    static fx::KeyRecord MakeKey(const wxString& name, int type, Secrets& s)
    {
        fx::KeyRecord key;
        key.name = name;
        key.type = type;
        if (type == fx::KeyGenerated) {
            EXPECT_EQ(1, RAND_bytes(s.bytes.get() + Secrets::kKey, 32));
            key.password = fx::EncodeBase64(s.at(Secrets::kKey), 32);
        } else {
            unsigned char salt[8];
            EXPECT_EQ(1, RAND_bytes(salt, sizeof salt));
            key.password = "pass-" + fx::EncodeBase64(salt, sizeof salt);
            const wxScopedCharBuffer utf8 = key.password.utf8_str();
            unsigned int n = 0;
            EXPECT_TRUE(EVP_Digest(utf8.data(), utf8.length(), s.bytes.get() + Secrets::kKey, &n, EVP_sha256(),
                                   nullptr));
        }
        EXPECT_TRUE(DeriveSubkeys(s));
        return key;
    }

    TempDir tmp;
};

// Runs the case's operation with `key` (and `twin`, the other key of the
// stored name); a file to decrypt must be in `vaultFile`.
// `generated` receives the text GenerateKeyText made.
fx::VaultStatus Perform(Op op, const fx::KeyRecord& key, const fx::KeyRecord& twin, const wxString& source,
                        const wxString& vaultFile, const wxString& out, wxString* generated)
{
    const fx::KeyLookup one = OnlyKey(key);
    const fx::KeyLookup both = [&](const std::string&) { return std::vector<const fx::KeyRecord*>{&twin, &key}; };
    const fx::KeyLookup wrong = [&](const std::string&) { return std::vector<const fx::KeyRecord*>{&twin}; };
    switch (op) {
    case Op::Encrypt: return fx::EncryptFile(source, vaultFile, &key, nullptr).status;
    case Op::Decrypt: return fx::DecryptFile(vaultFile, out, one, nullptr).status;
    case Op::Verify: return fx::VerifyFile(vaultFile, one, nullptr).status;
    case Op::DecryptAmongTwoKeys: return fx::DecryptFile(vaultFile, out, both, nullptr).status;
    case Op::DecryptWithWrongKey: return fx::DecryptFile(vaultFile, out, wrong, nullptr).status;
    case Op::CheckVault: {
        bool ok = false;
        const size_t done = fx::VerifyBatch(source.BeforeLast('/'), {vaultFile}, one,
                                            [&](size_t, const fx::Verdict& v) { ok = v.ok(); });
        return done == 1 && ok ? fx::VaultStatus::Ok : fx::VaultStatus::AuthFailed;
    }
    case Op::CompareKeys: return fx::SameCipherKey(key, twin) ? fx::VaultStatus::Cancelled : fx::VaultStatus::Ok;
    case Op::CheckKeyText: return fx::IsKeyText(key.password) ? fx::VaultStatus::Ok : fx::VaultStatus::BadKeyText;
    case Op::GenerateKeyText: return fx::GenerateKeyText(generated) ? fx::VaultStatus::Ok : fx::VaultStatus::Prng;
    }
    return fx::VaultStatus::Cancelled;
}

} // namespace

TEST_P(SecretsWipedTest, NoCopyOfTheCipherKeyIsLeftInMemory)
{
    const Case& c = GetParam();
    std::string plain(c.size, '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>('a' + i % 23);
    const wxString source = tmp / "plain.bin", vaultFile = tmp / "vault.bin", out = tmp / "out.bin";
    WriteBytes(source, plain);
    const fx::VaultStatus expected =
        c.op == Op::DecryptWithWrongKey ? fx::VaultStatus::AuthFailed : fx::VaultStatus::Ok;

    // A first run with other keys binds every library call of the path: the
    // dynamic linker's lazy binding saves all vector registers on the stack,
    // which would carry there whatever this test's own set-up left in them.
    {
        Secrets scratch, scratchTwin;
        const fx::KeyRecord key = MakeKey("Sixteen bytes ok-1", c.keyType, scratch);
        const fx::KeyRecord twin = MakeKey("Sixteen bytes ok-2", c.keyType, scratchTwin);
        ASSERT_TRUE(fx::EncryptFile(source, vaultFile, &key, nullptr).ok());
        fx::VaultStatus status = fx::VaultStatus::Cancelled;
        wxString text;
        RunDeep([&] { status = Perform(c.op, key, twin, source, vaultFile, out, &text); });
        EXPECT_EQ(static_cast<int>(expected), static_cast<int>(status)) << "the first run";
        ::unlink(out.utf8_str());
        (void)Leftovers(scratch);   // and the scan's own
    }

    Secrets secrets, twinSecrets;
    // Two keys whose names share their first 16 bytes: a vault file names
    // both, and decrypting tries them in turn.
    const fx::KeyRecord key = MakeKey("Sixteen bytes ok-1", c.keyType, secrets);
    const fx::KeyRecord twin = MakeKey("Sixteen bytes ok-2", c.keyType, twinSecrets);
    if (c.op != Op::Encrypt) {
        ASSERT_TRUE(fx::EncryptFile(source, vaultFile, &key, nullptr).ok());
    }

    // Whatever the set-up left behind is the test's own doing, not the engine's.
    ASSERT_EQ("", Lines(Leftovers(secrets))) << "before the work";
    ASSERT_EQ("", Lines(Leftovers(twinSecrets))) << "before the work";

    fx::VaultStatus status = fx::VaultStatus::Cancelled;
    wxString generated;
    RunDeep([&] { status = Perform(c.op, key, twin, source, vaultFile, out, &generated); });
    EXPECT_EQ(static_cast<int>(expected), static_cast<int>(status));
    if (c.op == Op::GenerateKeyText) {
        // The new key is known only now, from its text.
        const wxScopedCharBuffer utf8 = generated.utf8_str();
        unsigned char decoded[33];
        ASSERT_EQ(33, EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(utf8.data()),
                                      static_cast<int>(utf8.length())));
        std::memcpy(secrets.bytes.get() + Secrets::kKey, decoded, 32);
        OPENSSL_cleanse(decoded, sizeof decoded);
        ASSERT_TRUE(DeriveSubkeys(secrets));
    }

    EXPECT_EQ("", Lines(Leftovers(secrets))) << "after: " << c.what;
    EXPECT_EQ("", Lines(Leftovers(twinSecrets))) << "after (the other key): " << c.what;
    if (c.op == Op::Decrypt || c.op == Op::DecryptAmongTwoKeys) {
        EXPECT_TRUE(ReadBytes(out) == plain) << "the plaintext came out changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, SecretsWipedTest,
    ::testing::Values(Case{"encrypt, generated key, small file", fx::KeyGenerated, kSmall, Op::Encrypt},
                      Case{"encrypt, password key, big file", fx::KeyPasswordBased, kBig, Op::Encrypt},
                      Case{"decrypt, generated key, small file", fx::KeyGenerated, kSmall, Op::Decrypt},
                      Case{"decrypt, password key, big file", fx::KeyPasswordBased, kBig, Op::Decrypt},
                      Case{"verify, generated key, small file", fx::KeyGenerated, kSmall, Op::Verify},
                      Case{"verify, password key, big file", fx::KeyPasswordBased, kBig, Op::Verify},
                      Case{"decrypt, two keys of the stored name", fx::KeyGenerated, kSmall,
                           Op::DecryptAmongTwoKeys},
                      Case{"decrypt with the wrong key", fx::KeyPasswordBased, kSmall, Op::DecryptWithWrongKey},
                      Case{"Check Vault, generated key, small file", fx::KeyGenerated, kSmall, Op::CheckVault},
                      Case{"Check Vault, password key, big file", fx::KeyPasswordBased, kBig, Op::CheckVault},
                      Case{"compare a password key with its edit", fx::KeyPasswordBased, 0, Op::CompareKeys},
                      Case{"compare a generated key with its edit", fx::KeyGenerated, 0, Op::CompareKeys},
                      Case{"check a generated key text", fx::KeyGenerated, 0, Op::CheckKeyText},
                      Case{"make a generated key text", fx::KeyGenerated, 0, Op::GenerateKeyText}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });
