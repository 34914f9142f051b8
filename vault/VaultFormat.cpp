#include "vault/VaultFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <tomcrypt.h>
#include <wx/log.h>

namespace fx {

void RegisterCrypto()
{
    // Registering an already registered descriptor returns its slot again,
    // so calling this more than once is harmless.
    if (register_hash(&sha256_desc) == -1)
        wxLogError("Error registering LTC_SHA256");
    if (register_prng(&yarrow_desc) == -1)
        wxLogError("Error registering PRNG");
    if (register_cipher(&rijndael_desc) == -1)
        wxLogError("Error registering AES");
}

void SetHeaderKeyName(FileHeader& header, const wxString& name)
{
    std::memset(header.keyName, 0, sizeof header.keyName);
    const wxScopedCharBuffer utf8 = name.utf8_str();
    const size_t n = std::min(utf8.length(), kKeyNameFieldSize - 1);
    std::memcpy(header.keyName, utf8.data(), n);
    header.keyName[kKeyNameFieldSize - 1] = 0;
}

std::string HeaderKeyNameBytes(const FileHeader& header)
{
    // A field without any zero byte is never written by this program; such a
    // field is read as its first 16 bytes and nothing past it is touched.
    const char* field = reinterpret_cast<const char*>(header.keyName);
    const void* zero = std::memchr(field, 0, kKeyNameFieldSize - 1);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field)
                          : kKeyNameFieldSize - 1;
    return std::string(field, n);
}

namespace {

// Wipes a temporary buffer that held secret material.
void Wipe(void* p, size_t n)
{
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--)
        *v++ = 0;
}

} // namespace

bool DeriveCipherKey(const KeyRecord& record, CipherKey& key, wxString* error)
{
    const wxScopedCharBuffer utf8 = record.password.utf8_str();
    if (record.type == KeyPasswordBased) {
        // The digest covers as many bytes as the password has characters.
        const size_t chars = record.password.length();
        const size_t len = std::min(chars, utf8.length());
        unsigned long outlen = key.size();
        const int err = hash_memory(find_hash("sha256"),
                                    reinterpret_cast<const unsigned char*>(utf8.data()),
                                    len, key.data(), &outlen);
        if (err != CRYPT_OK) {
            if (error)
                *error = wxString::FromUTF8(error_to_string(err));
            return false;
        }
        return true;
    }

    // A generated key: the Base64 text must decode to exactly 32 bytes.
    // Decode into a buffer large enough for any text so that the length check
    // sees what the text really holds.
    std::vector<unsigned char> raw(utf8.length() / 4 * 3 + 4);
    unsigned long outlen = raw.size();
    const int err = base64_decode(reinterpret_cast<const unsigned char*>(utf8.data()),
                                  utf8.length(), raw.data(), &outlen);
    const bool ok = err == CRYPT_OK && outlen == kCipherKeySize;
    if (ok)
        std::memcpy(key.data(), raw.data(), kCipherKeySize);
    else if (error)
        *error = "Generated key text is not a 32-byte Base64 key";
    Wipe(raw.data(), raw.size());
    return ok;
}

} // namespace fx
