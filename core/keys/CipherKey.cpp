// SPDX-License-Identifier: Apache-2.0
#include "core/keys/CipherKey.h"

#include <algorithm>
#include <string>

#include <wx/strconv.h>
#include <wx/translation.h>

#include "core/crypto/Crypto.h"
#include "core/crypto/Secret.h"

namespace fx {

bool DeriveCipherKey(const KeyRecord& record, CipherKey& key, wxString* error)
{
    // The password's or key text's bytes, in a buffer of this call's own
    // (the string's own conversion would be shared with every thread that
    // derives from the same record), wiped when they go, as the key is.
    size_t length = 0;
    const wxCharBuffer utf8 = wxConvUTF8.cWC2MB(record.password.wc_str(), record.password.length(), &length);
    struct WipeText {
        const wxCharBuffer& text;
        size_t length;
        ~WipeText()
        {
            if (text.data())
                Wipe(const_cast<char*>(text.data()), length);
        }
    } wipeText{utf8, length};
    if (!utf8.data())
        length = 0;
    if (record.type == KeyPasswordBased) {
        // The digest covers as many bytes as the password has characters.
        const size_t chars = record.password.length();
        const size_t len = std::min(chars, length);
        static_assert(kSha256Size == kCipherKeySize, "the digest is the key");
        return Sha256(reinterpret_cast<const unsigned char*>(utf8.data()), len, key.data(), error);
    }
    // A generated key: the Base64 text must decode to exactly 32 bytes.
    static_assert(kKeyTextBytes == kCipherKeySize, "a generated key is the key");
    SecretString text;
    if (length)
        text.bytes.assign(utf8.data(), length);
    if (!DecodeKeyText(text.bytes, key.data())) {
        if (error)
            *error = _("Generated key text is not a 32-byte Base64 key");
        return false;
    }
    return true;
}

} // namespace fx
