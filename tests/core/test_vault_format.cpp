// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/Hex.h"
#include "support/LogCapture.h"
#include "support/TestKeys.h"
#include "core/vault/VaultFormat.h"
#include "core/crypto/Crypto.h"

namespace {

// These tests pin the byte-level rules of the vault file header and of the cipher keys. Header
// cases fill a struct with a known byte pattern, write or plant a name in it, then check both the
// raw bytes and what the header readers make of them. Key cases turn password or Base64 text into
// key bytes and compare those with fixed results. The fixture registers the crypto before each
// test, so no test depends on another having run first.
class VaultFormat : public ::testing::Test {
protected:
    void SetUp() override { fx::RegisterCrypto(); }
};

} // namespace

TEST_F(VaultFormat, RegisteringTwiceIsHarmless)
{
    // The fixture has already registered once, so the log is emptied here to make the final check
    // cover only the two repeated calls.
    LogCapture::Get().Clear();
    fx::RegisterCrypto();
    fx::RegisterCrypto();
    EXPECT_TRUE(LogCapture::Get().Entries().empty()) << LogCapture::Get().Dump();
}

TEST_F(VaultFormat, KeyNameField)
{
    // The input is text and the expectation is raw UTF-8 bytes, because the field's limit counts
    // bytes, not characters.
    struct Case { wxString name; std::string stored; };
    const Case cases[] = {
        {"Work", "Work"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},              // exactly 16 bytes: whole
        {"Quarterly Reports Q3", "Quarterly Report"},          // cut to 16 bytes
        {wxString::FromUTF8("Schl\xC3\xBCssel1"), "Schl\xC3\xBCssel1"},  // 9 chars, 10 bytes
        {wxString::FromUTF8("ABCDEFGHIJKLMNO\xC3\xA9"), "ABCDEFGHIJKLMNO\xC3"},  // cut inside a character
        {"", ""},
    };
    for (const Case& c : cases) {
        fx::FileHeader h;
        // The non-zero fill proves that the zeros after the name are written by SetHeaderKeyName
        // and were not there before.
        std::memset(&h, 0xAA, sizeof h);
        fx::SetHeaderKeyName(h, c.name);
        EXPECT_EQ(c.stored, std::string(reinterpret_cast<const char*>(h.keyName), c.stored.size()));
        for (size_t i = c.stored.size(); i < fx::kKeyNameFieldSize; ++i)
            EXPECT_EQ(0, h.keyName[i]) << c.stored << " byte " << i;
        // A write running past the field into the tag would replace this 0xAA.
        EXPECT_EQ(0xAA, h.tag[0]) << "the name must stay inside its field";
        EXPECT_EQ(c.stored, fx::HeaderKeyNameBytes(h));
    }
}

// What tells a vault file from any other file in a vault folder: its
// key-name field holds a key name as this program writes one.
TEST_F(VaultFormat, OnlyAKeyNameFieldNamesAKey)
{
    struct Case {
        const char* what;
        // A std::string with an explicit length keeps the zero inside "Work\0junk", where a plain
        // C string would end at "Work".
        std::string field;   // the first bytes of the file; the rest of the 17 are zero
        bool names;
    };
    const Case cases[] = {
        {"a name", "Work", true},
        {"16 bytes, the 17th zero", "ABCDEFGHIJKLMNOP", true},
        {"cut at 16 bytes inside a character", "ABCDEFGHIJKLMNO\xC3", true},
        {"cut inside a character of three bytes", "ABCDEFGHIJKLMN\xE2\x82", true},
        {"characters beyond ASCII", "Schl\xC3\xBCssel", true},
        {"bytes after the name's zero", std::string("Work\0junk", 9), true},
        {"no name", "", false},
        {"no zero in the 17 bytes", "Lorem ipsum dolor", false},
        {"a line break", "[KeyManager]\nnum", false},
        {"a tab", "name\tvalue", false},
        {"an escape", "\x1b[2J", false},
        {"DEL", "ab\x7f", false},
        {"a C1 control", "ab\xC2\x85", false},
        {"not UTF-8", "\x89PNG", false},
        {"a character cut short before the end", "ab\xC3", false},
        {"an overlong form", "\xC0\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::FileHeader h;
        std::memset(&h, 0xAA, sizeof h);
        std::memset(h.keyName, 0, sizeof h.keyName);
        // The copy is capped at the field's size. "Lorem ipsum dolor" has exactly 17 bytes, so it
        // overwrites every zero and leaves the name without an end.
        std::memcpy(h.keyName, c.field.data(), std::min(c.field.size(), sizeof h.keyName));
        EXPECT_EQ(c.names, fx::HeaderNamesKey(h));
    }
    // A key is never used to write files that would read back as no vault file's.
    EXPECT_TRUE(fx::KeyNameStorable("Quarterly Reports Q3"));
    // This name takes 17 bytes and is stored cut after \xC3. It still counts as storable, because
    // a character may be incomplete where the 16-byte cut falls; "ab\xC3" above is refused because
    // it ends earlier.
    EXPECT_TRUE(fx::KeyNameStorable(wxString::FromUTF8("ABCDEFGHIJKLMNO\xC3\xA9")));
    EXPECT_FALSE(fx::KeyNameStorable("tab\tkey"));
    EXPECT_FALSE(fx::KeyNameStorable(""));
}

// All 17 bytes are 'k', yet only 16 come back: the reader stops at the name limit even when no
// zero ends the name. The 't' bytes would show up if it ran on into the tag.
TEST_F(VaultFormat, KeyNameFieldWithoutZeroReadsSixteenBytes)
{
    fx::FileHeader h;
    std::memset(h.keyName, 'k', sizeof h.keyName);
    std::memset(h.tag, 't', sizeof h.tag);
    EXPECT_EQ(std::string(16, 'k'), fx::HeaderKeyNameBytes(h));
}

// The number of bytes hashed is the password's length in characters. The two accented passwords
// have 8 characters in 9 bytes and differ only in the ninth, so both give the same digest.
TEST_F(VaultFormat, PasswordKeyIsDigestOfFirstLBytes)
{
    struct Case { const char* utf8; const char* digest; };
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 8 characters, 9 bytes: only "passwor\xC3" is hashed.
        {"passwor\xC3\xA9", "dae8d8214c0499842e6feecb4970e91c565b61c97d2dbf449744cb4437ea934a"},
        {"passwor\xC3\xA8", "dae8d8214c0499842e6feecb4970e91c565b61c97d2dbf449744cb4437ea934a"},
    };
    for (const Case& c : cases) {
        fx::CipherKey key{};
        wxString err;
        ASSERT_TRUE(fx::DeriveCipherKey(Key("k", fx::KeyPasswordBased, wxString::FromUTF8(c.utf8)), key, &err)) << err;
        EXPECT_EQ(c.digest, ToHex(key.data(), key.size())) << c.utf8;
    }
}

TEST_F(VaultFormat, GeneratedKeyDecodesBase64)
{
    // 32 bytes 0x00..0x1f.
    const wxString text = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    fx::CipherKey key{};
    wxString err;
    ASSERT_TRUE(fx::DeriveCipherKey(Key("g", fx::KeyGenerated, text), key, &err)) << err;
    // Each decoded byte equals its own position, so a shifted or reordered result fails as well as
    // a wrong one.
    for (size_t i = 0; i < key.size(); ++i)
        EXPECT_EQ(i, key[i]);
    // Any type other than 0 is a generated key.
    fx::CipherKey key7{};
    ASSERT_TRUE(fx::DeriveCipherKey(Key("g", 7, text), key7, &err));
    EXPECT_EQ(key, key7);
}

// Text that decodes well but to another length is refused like text that is not Base64, with the
// same message. "password" is eight valid Base64 characters, which make only 6 bytes.
TEST_F(VaultFormat, GeneratedKeyTextThatIsNot32BytesIsRefused)
{
    const wxString texts[] = {
        "",
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==",          // 31 bytes
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIj",      // 36 bytes
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw==",  // 64 bytes
        "not base64 at all!",
        "password",
    };
    for (const wxString& t : texts) {
        fx::CipherKey key;
        key.fill(0x5A);
        wxString err;
        EXPECT_FALSE(fx::DeriveCipherKey(Key("g", fx::KeyGenerated, t), key, &err)) << t;
        EXPECT_EQ("Generated key text is not a 32-byte Base64 key", err) << t;
    }
}
