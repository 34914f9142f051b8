// SPDX-License-Identifier: Apache-2.0
// The 32 bytes a key record stands for: the AES-256 key that files are
// encrypted with.
#pragma once

#include <array>
#include <cstddef>

#include <wx/string.h>

#include "core/keys/KeyRecord.h"

namespace fx {

constexpr size_t kCipherKeySize = 32;

using CipherKey = std::array<unsigned char, kCipherKeySize>;

// The 32-byte cipher key of a record: the SHA-256 of a password, or the
// decoded text of a generated key.  On failure returns false and sets
// `error` to a message for the log.
bool DeriveCipherKey(const KeyRecord& record, CipherKey& key, wxString* error);

} // namespace fx
