// SPDX-License-Identifier: Apache-2.0
#include "core/io/Utf8.h"

namespace fx {

// Walks the bytes one character at a time and lets FromStrictUtf8 decode only what passes whole.
// The first byte of a character sets how many bytes follow and how far the second may range; the
// later ones take the plain 80 to BF.
bool StrictUtf8(const char* bytes, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t n;
        unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0)
                lo = 0xA0;       // no overlong forms
            else if (c == 0xED)
                hi = 0x9F;       // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0)
                lo = 0x90;       // no overlong forms
            else if (c == 0xF4)
                hi = 0x8F;       // nothing above U+10FFFF
        } else {
            return false;
        }
        // With E2 82 at the end, two bytes are left and n is 2: the cut character is refused
        // before p[2] is read past the end.
        if (static_cast<size_t>(end - p) <= n)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (size_t k = 2; k <= n; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        p += n + 1;
    }
    return true;
}

wxString FromStrictUtf8(const char* bytes, size_t size)
{
    if (!StrictUtf8(bytes, size))
        return wxString();
    return wxString::FromUTF8(bytes, size);
}

} // namespace fx
