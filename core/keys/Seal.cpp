// SPDX-License-Identifier: Apache-2.0
#include "core/keys/Seal.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include <wx/base64.h>
#include <wx/translation.h>

#include "core/crypto/Crypto.h"
#include "core/crypto/Error.h"
#include "core/crypto/Random.h"

namespace fx {

namespace {

// Seals byte strings with AES-256-GCM into one-line texts and opens them again, for a keychain's
// check value and for each key's secret. CreateSeal and OpenSeal turn a passphrase into the key
// that SealSecret and UnsealSecret then take; EncodeSeal and DecodeSeal carry the seal to and from
// text entries. Sealing and opening must build the same associated data, or the tag does not
// match. Text that is malformed gives the same status as a wrong passphrase, while library and
// random source failures are reported as Failed with a detail.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// A secret larger than a keychain may be (16 MiB) is refused.
constexpr size_t kMaxSecret = size_t(16) << 20;

// What the associated data begins with: a key's secret, or the check value.
// Each label ends with a zero byte; the key's type follows in four bytes,
// then its name as UTF-8 to the end.
const char kKeyLabel[] = "theFerrox keychain key";
// Differs from the key label, so a key's sealed secret cannot pass as the check value, nor the
// reverse.
const char kCheckLabel[] = "theFerrox keychain check";
// The text the check value seals.
const char kCheckText[] = "theFerrox keychain unlocked";

// The label's zero byte and the fixed four type bytes keep the fields apart without lengths. For a
// key "Work" of type 1: 23 bytes of label, 00 00 00 01, then 4 bytes of name, 31 in all.
std::string AssociatedData(const char* label, int type, const wxString& name)
{
    std::string ad(label, std::strlen(label) + 1);
    const uint32_t t = static_cast<uint32_t>(type);
    // Highest byte first on every machine, so a keychain opens on one of another byte order.
    for (int shift = 24; shift >= 0; shift -= 8)
        ad += static_cast<char>((t >> shift) & 0xff);
    ad += name.utf8_string();
    return ad;
}

// AES-256-GCM of the library, fetched once for the process.
const EVP_CIPHER* Gcm()
{
    // Stays null when the fetch fails, with no second try; hence the test of Gcm() ahead of each
    // use.
    static EVP_CIPHER* const gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return gcm;
}

SealResult Failure(const char* fallback)
{
    CryptoError error;
    TakeLibraryError(&error, fallback);
    return {SealStatus::Failed, wxString::FromUTF8(error.text.c_str())};
}

SealResult Wrong()
{
    return {SealStatus::WrongPassphrase, wxString()};
}

// Owns one context. It is null when allocation fails, which users test and the free accepts; a
// copy would free it twice.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }   // clears the key schedule
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
};

// Strict Base64: the toolkit's strict decoding, and the text the canonical
// encoding of what it decodes to ("=" only as the last one or two
// characters, the unused bits of the last character zero), so that one text
// stands for one byte string and every changed character is a change.
bool DecodeBase64Strict(const std::string& text, std::vector<unsigned char>& out)
{
    out.clear();
    const wxMemoryBuffer bytes = wxBase64Decode(text.data(), text.size(), wxBase64DecodeMode_Strict);
    // The toolkit reports bad input as an empty buffer. Empty text is no error here; OpenBytes and
    // DecodeSeal refuse it by its size.
    if (bytes.IsEmpty() && !text.empty())
        return false;
    const unsigned char* data = static_cast<const unsigned char*>(bytes.GetData());
    // "QQ==" and "QR==" both carry the byte 0x41, differing only in unused bits; only the first
    // equals its own encoding.
    if (EncodeBase64(data, bytes.GetDataLen()).utf8_string() != text)
        return false;
    out.assign(data, data + bytes.GetDataLen());
    return true;
}

SealResult SealBytes(const KdfKey& key, const std::string& ad, const unsigned char* plain, size_t size,
                     wxString& sealed)
{
    // The limit also keeps the casts of `size` to int below in range.
    if (size > kMaxSecret)
        return {SealStatus::Failed, _("the secret is too large to seal")};
    // Nonce, ciphertext, tag. The 27 bytes of the check text make 12 + 27 + 16 = 55 bytes, which
    // is 76 characters of Base64 after the prefix.
    std::vector<unsigned char> box(kNonceSize + size + kTagSize);
    wxString error;
    // A new nonce for every value: all secrets of a keychain share one key, and GCM loses its
    // protection when a nonce repeats under a key.
    if (!RandomBytes(box.data(), kNonceSize, &error))
        return {SealStatus::Failed, error};
    CipherContext c;
    int n = 0, last = 0;
    static const unsigned char nothing = 0;
    // The order is fixed: the associated data (null output) goes in before the text, and the tag
    // exists only after the final call. GCM does not pad, so the ciphertext is as long as the text
    // and the final call adds nothing.
    const bool ok = c.ctx && Gcm() && EVP_EncryptInit_ex2(c.ctx, Gcm(), key.data(), box.data(), nullptr) == 1
                    && EVP_EncryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ad.data()),
                                         static_cast<int>(ad.size())) == 1
                    && EVP_EncryptUpdate(c.ctx, box.data() + kNonceSize, &n, size ? plain : &nothing,
                                         static_cast<int>(size)) == 1
                    && static_cast<size_t>(n) == size
                    && EVP_EncryptFinal_ex(c.ctx, box.data() + kNonceSize + n, &last) == 1 && last == 0
                    && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize),
                                           box.data() + kNonceSize + size) == 1;
    if (!ok)
        return Failure(wxTRANSLATE("AES-256-GCM is not available"));
    sealed = kSealedPrefix + EncodeBase64(box.data(), box.size());
    return {};
}

// Opens `sealed` into `plain`, which must be empty; it stays empty unless the value opens.
SealResult OpenBytes(const KdfKey& key, const std::string& ad, const wxString& sealed, SecretString& plain)
{
    const std::string text = sealed.utf8_string();
    const size_t prefix = std::strlen(kSealedPrefix);
    std::vector<unsigned char> box;
    // The length is tested before the subtraction, which would wrap around for a box shorter than
    // 28 bytes.
    if (text.compare(0, prefix, kSealedPrefix) != 0 || !DecodeBase64Strict(text.substr(prefix), box)
        || box.size() < kNonceSize + kTagSize || box.size() - kNonceSize - kTagSize > kMaxSecret)
        return Wrong();
    const size_t size = box.size() - kNonceSize - kTagSize;
    // Decrypted in place, in the caller's wiped string of its final size
    // (never moved or copied), and wiped again unless the tag matches.
    plain.bytes.assign(size, '\0');
    // Stands in as the output address when the secret is empty.
    unsigned char scratch = 0;
    unsigned char* out = size ? reinterpret_cast<unsigned char*>(&plain.bytes[0]) : &scratch;
    const auto drop = [&] {
        Wipe(out, size);
        plain.bytes.clear();
    };
    CipherContext c;
    int n = 0, last = 0;
    // A wrong key does not stop this chain: the text is decrypted unverified, and only the final
    // call compares the tag set here.
    const bool ready = c.ctx && Gcm() && EVP_DecryptInit_ex2(c.ctx, Gcm(), key.data(), box.data(), nullptr) == 1
                       && EVP_DecryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ad.data()),
                                            static_cast<int>(ad.size())) == 1
                       && EVP_DecryptUpdate(c.ctx, out, &n, box.data() + kNonceSize, static_cast<int>(size)) == 1
                       && static_cast<size_t>(n) == size
                       && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize),
                                              box.data() + kNonceSize + size) == 1;
    if (!ready) {
        drop();
        return Failure(wxTRANSLATE("AES-256-GCM is not available"));
    }
    if (EVP_DecryptFinal_ex(c.ctx, out + n, &last) != 1) {
        drop();
        TakeLibraryError(nullptr, "");
        return Wrong();   // the tag did not match
    }
    return {};
}

// A decimal number without sign, blanks or leading zeros, at most `max`.
bool ParseNumber(const wxString& text, uint64_t max, uint64_t& value)
{
    const std::string s = text.utf8_string();
    // Nineteen digits stay below 2^64, so the sum cannot overflow. "0" passes, "08" does not.
    if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0'))
        return false;
    value = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(ch - '0');
    }
    return value <= max;
}

} // namespace

// Derives the key with fresh parameters, then seals the check text with it. `seal` is assigned
// last, so a failure leaves the caller's seal as it was.
SealResult CreateSeal(const SecretString& passphrase, const ScryptCost& cost, KeychainSeal& seal, KdfKey& key)
{
    KeychainSeal made;
    const KdfResult params = NewKdfParams(cost, made.kdf);
    if (!params.ok())
        return {SealStatus::Failed, wxString::FromUTF8(params.detail.c_str())};
    const KdfResult derived = DeriveKey(passphrase, made.kdf, key);
    if (!derived.ok())
        return {SealStatus::Failed, wxString::FromUTF8(derived.detail.c_str())};
    const SealResult r = SealBytes(key, AssociatedData(kCheckLabel, 0, wxString()),
                                   reinterpret_cast<const unsigned char*>(kCheckText), std::strlen(kCheckText),
                                   made.check);
    if (!r.ok()) {
        // Without a check value the key could not be recognised later, so it is not handed out.
        Wipe(key.data(), key.size());
        return r;
    }
    seal = made;
    return {};
}

SealResult OpenSeal(const SecretString& passphrase, const KeychainSeal& seal, KdfKey& key)
{
    const KdfResult derived = DeriveKey(passphrase, seal.kdf, key);
    // The cost comes from the seal, so an unusable one counts as a damaged keychain, not as a
    // library failure.
    if (derived.status == KdfStatus::BadCost)
        return Wrong();
    if (!derived.ok())
        return {SealStatus::Failed, wxString::FromUTF8(derived.detail.c_str())};
    SecretString check;
    SealResult r = OpenBytes(key, AssociatedData(kCheckLabel, 0, wxString()), seal.check, check);
    if (r.ok() && check.bytes != kCheckText)
        r = Wrong();
    // The caller gets no key that failed the check.
    if (!r.ok())
        Wipe(key.data(), key.size());
    return r;
}

// Numbers are written in plain decimal, the one form ParseNumber takes back.
SealEntries EncodeSeal(const KeychainSeal& seal)
{
    const ScryptCost& c = seal.kdf.cost;
    return {
        {kProtectionKdfEntry, kProtectionKdfName},
        {kProtectionNEntry, wxString::Format("%llu", static_cast<unsigned long long>(c.n))},
        {kProtectionREntry, wxString::Format("%u", static_cast<unsigned>(c.r))},
        {kProtectionPEntry, wxString::Format("%u", static_cast<unsigned>(c.p))},
        {kProtectionSaltEntry, EncodeBase64(seal.kdf.salt.data(), seal.kdf.salt.size())},
        {kProtectionCheckEntry, seal.check},
    };
}

SealResult DecodeSeal(const SealEntries& entries, KeychainSeal& seal)
{
    const auto get = [&](const char* entry, wxString& value) {
        const auto it = entries.find(entry);
        if (it == entries.end())
            return false;
        value = it->second;
        return true;
    };
    wxString kdf, n, r, p, salt, check;
    if (!get(kProtectionKdfEntry, kdf) || !get(kProtectionNEntry, n) || !get(kProtectionREntry, r)
        || !get(kProtectionPEntry, p) || !get(kProtectionSaltEntry, salt) || !get(kProtectionCheckEntry, check)
        || kdf != kProtectionKdfName)
        return Wrong();
    uint64_t nv = 0, rv = 0, pv = 0;
    std::vector<unsigned char> saltBytes;
    // The limits for r and p make the narrowing below exact: 4294967297 would otherwise turn into
    // 1.
    if (!ParseNumber(n, UINT64_MAX / 2, nv) || !ParseNumber(r, UINT32_MAX, rv) || !ParseNumber(p, UINT32_MAX, pv)
        || !DecodeBase64Strict(salt.utf8_string(), saltBytes) || saltBytes.size() != kKdfSaltSize)
        return Wrong();
    KeychainSeal read;
    read.kdf.cost = {nv, static_cast<uint32_t>(rv), static_cast<uint32_t>(pv)};
    if (!IsUsableCost(read.kdf.cost))
        return Wrong();
    // Fits because the salt's size was compared above.
    std::memcpy(read.kdf.salt.data(), saltBytes.data(), kKdfSaltSize);
    // Kept as text; OpenSeal finds out whether it opens.
    read.check = check;
    seal = read;
    return {};
}

// Name and type go into the associated data, so a key that is renamed or changes type must be
// sealed again.
SealResult SealSecret(const KdfKey& key, const wxString& name, int type, const SecretString& secret, wxString& sealed)
{
    return SealBytes(key, AssociatedData(kKeyLabel, type, name),
                     reinterpret_cast<const unsigned char*>(secret.bytes.data()), secret.bytes.size(), sealed);
}

SealResult UnsealSecret(const KdfKey& key, const wxString& name, int type, const wxString& sealed,
                        SecretString& secret)
{
    // Wiped before clear(), which only sets the length and leaves the old characters in memory.
    // OpenBytes also needs the string empty.
    if (!secret.bytes.empty())
        Wipe(&secret.bytes[0], secret.bytes.size());
    secret.bytes.clear();
    return OpenBytes(key, AssociatedData(kKeyLabel, type, name), sealed, secret);
}

} // namespace fx
