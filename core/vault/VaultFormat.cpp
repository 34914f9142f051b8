// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultFormat.h"

#include <algorithm>
#include <cstring>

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

namespace {

// Whether `bytes` (`size` of them) is UTF-8 text without control
// characters (C0, DEL and C1); with `cutAllowed`, a character cut short at
// the end counts as text too.
bool KeyNameText(const unsigned char* bytes, size_t size, bool cutAllowed)
{
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7f)
                return false;
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            cp = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            cp = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        size_t k = 1;
        for (; k < length && i + k < size; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3f);
            // The second byte alone rules out overlong forms, surrogates
            // and code points above U+10FFFF.
            if (k == 1 && ((lead == 0xe0 && next < 0xa0) || (lead == 0xed && next > 0x9f)
                           || (lead == 0xf0 && next < 0x90) || (lead == 0xf4 && next > 0x8f)))
                return false;
        }
        if (k < length)
            return cutAllowed;  // the end came inside the character
        if (length == 2 && cp < 0xa0)
            return false;  // C1 controls
        i += length;
    }
    return true;
}

} // namespace

bool HeaderNamesKey(const FileHeader& header)
{
    const void* zero = std::memchr(header.keyName, 0, kKeyNameFieldSize);
    if (!zero)
        return false;
    const size_t n = static_cast<size_t>(static_cast<const unsigned char*>(zero) - header.keyName);
    // Only a name that fills the 16 bytes can have been cut inside a character.
    return n > 0 && KeyNameText(header.keyName, n, n == kKeyNameFieldSize - 1);
}

bool KeyNameStorable(const wxString& name)
{
    FileHeader header{};
    SetHeaderKeyName(header, name);
    return HeaderNamesKey(header);
}

} // namespace fx
