// SPDX-License-Identifier: Apache-2.0
// The vault file format: a 49-byte header (key name, EAX tag, nonce) followed
// by the AES-256/EAX ciphertext of the source file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "core/keys/CipherKey.h"
#include "core/keys/KeyRecord.h"

namespace fx {

constexpr size_t kKeyNameFieldSize = 17;
constexpr size_t kTagSize = 16;
constexpr size_t kNonceSize = 16;
constexpr size_t kHeaderSize = 49;
// The progress window is shown above this size and updated once per this many bytes.
constexpr uint64_t kProgressStep = 1024000;

struct FileHeader {
    unsigned char keyName[kKeyNameFieldSize];
    unsigned char tag[kTagSize];
    unsigned char nonce[kNonceSize];
};
static_assert(sizeof(FileHeader) == kHeaderSize, "header has no padding");

// Stores the UTF-8 name, cut to 16 bytes, zero-filled.
void SetHeaderKeyName(FileHeader& header, const wxString& name);
// The bytes of the key-name field up to the first zero (at most 16).
std::string HeaderKeyNameBytes(const FileHeader& header);

} // namespace fx
