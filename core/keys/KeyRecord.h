// SPDX-License-Identifier: Apache-2.0
// One key of the keychain.
#pragma once

#include <wx/string.h>

#include "core/crypto/Secret.h"

namespace fx {

enum KeyType { KeyPasswordBased = 0, KeyGenerated = 1 };

struct KeyRecord {
    wxString name;      // unique, compared exactly
    int type = KeyPasswordBased;
    wxString password;  // the password, or the 44-character Base64 key text

    // A record's copies of a password go with their characters overwritten.
    KeyRecord() = default;
    KeyRecord(const KeyRecord&) = default;
    KeyRecord(KeyRecord&&) = default;
    KeyRecord& operator=(const KeyRecord&) = default;
    KeyRecord& operator=(KeyRecord&&) = default;
    ~KeyRecord()
    {
        if (!password.empty())
            Wipe(const_cast<wxStringCharType*>(password.wx_str()), password.length() * sizeof(wxStringCharType));
    }
};

} // namespace fx
