// SPDX-License-Identifier: Apache-2.0
// Secrets and text for the tests of the protected keychain.
#pragma once

#include <string>

#include <wx/string.h>

#include "core/crypto/Secret.h"

// A passphrase or key text as the core holds it.
inline fx::SecretString Secret(const std::string& bytes)
{
    fx::SecretString s;
    s.bytes = bytes;
    return s;
}

// A string's UTF-8 bytes, for comparing with what a file holds.
inline std::string Utf8(const wxString& s)
{
    return s.utf8_string();
}
