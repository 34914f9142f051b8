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

} // namespace fx
