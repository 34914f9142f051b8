#include "core/crypto/Crypto.h"

#include <cstring>
#include <vector>

#include <tomcrypt.h>
#include <wx/log.h>

#include "core/crypto/Secret.h"

namespace fx {

void RegisterCrypto()
{
    // Registering an already registered descriptor returns its slot again.
    if (register_hash(&sha256_desc) == -1)
        wxLogError("Error registering LTC_SHA256");
    if (register_prng(&yarrow_desc) == -1)
        wxLogError("Error registering PRNG");
    if (register_cipher(&rijndael_desc) == -1)
        wxLogError("Error registering AES");
}

bool Sha256(const unsigned char* data, size_t n, unsigned char* digest, wxString* error)
{
    unsigned long outlen = kSha256Size;
    const int err = hash_memory(find_hash("sha256"), data, n, digest, &outlen);
    if (err != CRYPT_OK) {
        if (error)
            *error = wxString::FromUTF8(error_to_string(err));
        return false;
    }
    return true;
}

bool DecodeKeyText(const std::string& utf8, unsigned char* key)
{
    // Decode into a buffer large enough for any text so that the length
    // check sees what the text really holds.
    SecretBuffer raw(utf8.size() / 4 * 3 + 4);
    unsigned long outlen = raw.size();
    const int err = base64_decode(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                                  raw.get(), &outlen);
    if (err != CRYPT_OK || outlen != kKeyTextBytes)
        return false;
    std::memcpy(key, raw.get(), kKeyTextBytes);
    return true;
}

bool EncodeBase64(const unsigned char* data, size_t n, wxString* text, wxString* error)
{
    SecretBuffer encoded(4 * ((n + 2) / 3) + 1);
    unsigned long length = encoded.size();
    const int err = base64_encode(data, n, encoded.get(), &length);
    if (err != CRYPT_OK) {
        if (error)
            *error = wxString::FromUTF8(error_to_string(err));
        return false;
    }
    *text = wxString::FromUTF8(reinterpret_cast<const char*>(encoded.get()), length);
    return true;
}

} // namespace fx
