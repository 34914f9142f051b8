// SPDX-License-Identifier: Apache-2.0
// Hexadecimal text of bytes and back, for test vectors.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Lower-case hexadecimal text of `n` bytes.
inline std::string ToHex(const unsigned char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The bytes of hexadecimal text (pairs of digits).
inline std::vector<unsigned char> FromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
