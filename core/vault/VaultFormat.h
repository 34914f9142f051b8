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
constexpr size_t kHeaderSize = kKeyNameFieldSize + kTagSize + kNonceSize;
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
// True when the key-name field holds a key name as SetHeaderKeyName writes
// one: at least one byte of UTF-8 text (a character cut at the 16th byte
// allowed) without control characters, ended by a zero within the field.
// The first bytes of any other file (text with a line break in them, a
// picture, an archive) are almost never that.
bool HeaderNamesKey(const FileHeader& header);
// True when a header made for a key of that name names it (see
// HeaderNamesKey): a key whose name holds a control character does not.
bool KeyNameStorable(const wxString& name);

} // namespace fx
