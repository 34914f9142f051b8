// SPDX-License-Identifier: Apache-2.0
// The passphrase of a protected keychain remembered in the desktop's login
// keyring (the Secret Service, through libsecret), under the keychain's
// path: "Remember in the login keyring".
#pragma once

#include <wx/string.h>

#include "core/crypto/Secret.h"

namespace fx {

// The schema's name and its one attribute, the keychain file's path.
constexpr const char* kLoginKeyringSchema = "com.theferrox.Keychain";
constexpr const char* kLoginKeyringPathAttribute = "keychain";

enum class KeyringStatus {
    Ok,
    NotFound,      // nothing remembered for that keychain
    Unavailable,   // no Secret Service, a locked keyring, or it refused; `detail` says how
};

struct KeyringResult {
    KeyringStatus status = KeyringStatus::Ok;
    wxString detail;   // the service's text, for the log
    bool ok() const { return status == KeyringStatus::Ok; }
};

// Stores `passphrase` for the keychain at `keychainPath` in the login
// keyring, replacing what was remembered for it.
[[nodiscard]] KeyringResult RememberPassphrase(const wxString& keychainPath, const SecretString& passphrase);

// The remembered passphrase of that keychain; `passphrase` is left empty
// unless one is found.
[[nodiscard]] KeyringResult LookUpPassphrase(const wxString& keychainPath, SecretString& passphrase);

// Removes what is remembered for that keychain; NotFound when there was nothing.
[[nodiscard]] KeyringResult ForgetPassphrase(const wxString& keychainPath);

// Lets go of this process's connection to the Secret Service (libsecret's
// shared proxy); the next call connects again.  For the end of a session
// bus the process outlives.
void DisconnectLoginKeyring();

} // namespace fx
