// SPDX-License-Identifier: Apache-2.0
// The algorithms the program uses, set up in one place: SHA-256 for
// password keys, Base64 for generated key texts, and the registration of
// the library's algorithms at start-up.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

namespace fx {

constexpr size_t kSha256Size = 32;
constexpr size_t kKeyTextBytes = 32;   // a generated key: 32 bytes as Base64

// Sets up the library's algorithms (hash, random generator, cipher, in that
// order), logging "Error registering LTC_SHA256", "Error registering PRNG"
// and "Error registering AES" for each that the library cannot provide.
// Calling it again is harmless.
void RegisterCrypto();

// SHA-256 of `n` bytes.  On failure returns false with the library's text in `error`.
// `digest` receives kSha256Size bytes.
[[nodiscard]] bool Sha256(const unsigned char* data, size_t n, unsigned char* digest, wxString* error);

// The one decision whether a generated key text is a key: true when the
// UTF-8 text decodes to exactly 32 bytes, which are stored in `key`.
// `key` receives kKeyTextBytes bytes; it is left untouched when the text is no key.
[[nodiscard]] bool DecodeKeyText(const std::string& utf8, unsigned char* key);

// Base64 text of `n` bytes.
wxString EncodeBase64(const unsigned char* data, size_t n);

} // namespace fx
