// SPDX-License-Identifier: Apache-2.0
#include "core/keys/CipherKey.h"

#include <algorithm>
#include <string>

#include "core/crypto/Crypto.h"
#include "core/crypto/Secret.h"

namespace fx {

bool DeriveCipherKey(const KeyRecord& record, CipherKey& key, wxString* error)
{
    // The password's or key text's bytes are wiped when they go, as the key is.
    const wxScopedCharBuffer utf8 = record.password.utf8_str();
    struct WipeText {
        const wxScopedCharBuffer& text;
        ~WipeText() { Wipe(const_cast<char*>(text.data()), text.length()); }
    } wipeText{utf8};
    if (record.type == KeyPasswordBased) {
        // The digest covers as many bytes as the password has characters.
        const size_t chars = record.password.length();
        const size_t len = std::min(chars, utf8.length());
        static_assert(kSha256Size == kCipherKeySize, "the digest is the key");
        return Sha256(reinterpret_cast<const unsigned char*>(utf8.data()), len, key.data(), error);
    }
    // A generated key: the Base64 text must decode to exactly 32 bytes.
    static_assert(kKeyTextBytes == kCipherKeySize, "a generated key is the key");
    SecretString text;
    text.bytes.assign(utf8.data(), utf8.length());
    if (!DecodeKeyText(text.bytes, key.data())) {
        if (error)
            *error = "Generated key text is not a 32-byte Base64 key";
        return false;
    }
    return true;
}

} // namespace fx
