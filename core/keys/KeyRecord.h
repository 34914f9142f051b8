// SPDX-License-Identifier: Apache-2.0
// One key of the keychain.
#pragma once

#include <wx/string.h>

namespace fx {

enum KeyType { KeyPasswordBased = 0, KeyGenerated = 1 };

struct KeyRecord {
    wxString name;      // unique, compared exactly
    int type = KeyPasswordBased;
    wxString password;  // the password, or the 44-character Base64 key text
};

} // namespace fx
