// SPDX-License-Identifier: Apache-2.0
#include "core/crypto/Crypto.h"

#include <cstdint>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/crypto/Error.h"
#include "core/crypto/Library.h"
#include "core/crypto/Secret.h"

namespace fx {

namespace {

LibraryAlgorithms Fetch()
{
    LibraryAlgorithms a;
    a.sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    a.aesCtr = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
    a.aesCbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    // Seeds the generator from the system on first use.
    a.random = RAND_status() == 1;
    return a;
}

wxString LibraryText(const char* fallback)
{
    CryptoError error;
    TakeLibraryError(&error, fallback);
    return wxString::FromUTF8(error.text.c_str());
}

// The value of one Base64 character, or -1 for any other byte.
int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

const LibraryAlgorithms& Algorithms()
{
    // Fetched once and kept for the life of the process.
    static const LibraryAlgorithms algorithms = Fetch();
    return algorithms;
}

void RegisterCrypto()
{
    const LibraryAlgorithms& a = Algorithms();
    if (!a.sha256)
        wxLogError(_("Error registering LTC_SHA256"));
    if (!a.random)
        wxLogError(_("Error registering PRNG"));
    if (!a.aesCtr || !a.aesCbc)
        wxLogError(_("Error registering AES"));
}

bool Sha256(const unsigned char* data, size_t n, unsigned char* digest, wxString* error)
{
    unsigned int length = 0;
    const EVP_MD* md = Algorithms().sha256;
    if (!md || !EVP_Digest(data, n, digest, &length, md, nullptr) || length != kSha256Size) {
        const wxString text = LibraryText(wxTRANSLATE("SHA-256 is not available"));
        if (error)
            *error = text;
        return false;
    }
    return true;
}

bool DecodeKeyText(const std::string& utf8, unsigned char* key)
{
    // Generated key texts have always been read leniently: every byte that is
    // not one of the 64 Base64 characters is skipped wherever it stands ("="
    // padding, missing or extra, blanks, line ends, any stray character), and
    // the characters left are decoded in groups of four.  A key is exactly 43
    // characters: ten groups (30 bytes) and three more (2 bytes); the unused
    // low bits of the last character are ignored.
    constexpr size_t kChars = 43;
    SecretBytes<kKeyTextBytes + 3> out;
    size_t chars = 0, z = 0;
    uint32_t bits = 0;
    for (const char ch : utf8) {
        const int v = Base64Value(static_cast<unsigned char>(ch));
        if (v < 0)
            continue;
        if (++chars > kChars)
            return false;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (chars % 4 == 0) {
            out.bytes[z++] = static_cast<unsigned char>(bits >> 16);
            out.bytes[z++] = static_cast<unsigned char>(bits >> 8);
            out.bytes[z++] = static_cast<unsigned char>(bits);
            bits = 0;
        }
    }
    if (chars != kChars)
        return false;
    bits <<= 6;
    out.bytes[z++] = static_cast<unsigned char>(bits >> 16);
    out.bytes[z++] = static_cast<unsigned char>(bits >> 8);
    Wipe(&bits, sizeof bits);
    std::memcpy(key, out.data(), kKeyTextBytes);
    return true;
}

wxString EncodeBase64(const unsigned char* data, size_t n)
{
    SecretBuffer encoded(4 * ((n + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.get(), data, static_cast<int>(n));
    return wxString::FromUTF8(reinterpret_cast<const char*>(encoded.get()), static_cast<size_t>(length));
}

} // namespace fx
