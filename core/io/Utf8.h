// SPDX-License-Identifier: Apache-2.0
// UTF-8 as the standard defines it.  The toolkit's decoder takes more than
// that (four-byte forms up to U+1FFFFF, such as F4 90 80 80) into strings
// its encoder then refuses with an assertion: every name and field that
// comes from a file, a folder or a vault file's header is decoded here.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

namespace fx {

// True when `bytes` are UTF-8 as the standard defines it: no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool StrictUtf8(const char* bytes, size_t size);

// The text `bytes` hold; empty when they are not strict UTF-8 (an empty
// result for bytes that are not empty means "not UTF-8").
wxString FromStrictUtf8(const char* bytes, size_t size);
inline wxString FromStrictUtf8(const std::string& bytes)
{
    return FromStrictUtf8(bytes.data(), bytes.size());
}

} // namespace fx
