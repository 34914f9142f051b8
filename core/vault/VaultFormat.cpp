// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultFormat.h"

#include <algorithm>
#include <cstring>

#include "core/crypto/Crypto.h"
#include "core/crypto/Secret.h"

namespace fx {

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

bool DeriveCipherKey(const KeyRecord& record, CipherKey& key, wxString* error)
{
    const wxScopedCharBuffer utf8 = record.password.utf8_str();
    if (record.type == KeyPasswordBased) {
        // The digest covers as many bytes as the password has characters.
        const size_t chars = record.password.length();
        const size_t len = std::min(chars, utf8.length());
        static_assert(kSha256Size == kCipherKeySize, "the digest is the key");
        return Sha256(reinterpret_cast<const unsigned char*>(utf8.data()), len, key.data(), error);
    }
    // A generated key: the Base64 text must decode to exactly 32 bytes.
    static_assert(kKeyTextBytes == kCipherKeySize, "a generated key is the key");
    if (!DecodeKeyText(std::string(utf8.data(), utf8.length()), key.data())) {
        if (error)
            *error = "Generated key text is not a 32-byte Base64 key";
        return false;
    }
    return true;
}

} // namespace fx
