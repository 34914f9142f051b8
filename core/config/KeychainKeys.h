// SPDX-License-Identifier: Apache-2.0
// Every entry path of the keychain file, in one place.
#pragma once

#include <wx/string.h>

namespace fx {

// Window geometry and the remembered Dropbox vault folder.
constexpr const char* kGeneralGroup = "/General";
constexpr const char* kSizeXKey = "/General/sizeX";
constexpr const char* kSizeYKey = "/General/sizeY";
constexpr const char* kPosXKey = "/General/posX";
constexpr const char* kPosYKey = "/General/posY";
constexpr const char* kVaultDirKey = "/General/vaultDir";
constexpr const char* kSiteHostKey = "/General/siteHost";

// The vault registry.
constexpr const char* kVaultManagerGroup = "/VaultManager";
constexpr const char* kNumVaultsKey = "/VaultManager/numVaults";
constexpr const char* kCurVaultKey = "/VaultManager/curVault";
inline wxString VaultGroup(int n) { return wxString::Format("/VaultManager/Vault%d", n); }
inline wxString VaultPathKey(int n) { return VaultGroup(n) + "/path"; }
inline wxString VaultNameKey(int n) { return VaultGroup(n) + "/name"; }

// The key records: "Key<n>" groups holding type, name and password.
constexpr const char* kKeyManagerGroup = "/KeyManager";
constexpr const char* kNumKeysKey = "/KeyManager/numKeys";
constexpr const char* kKeyGroupPrefix = "Key";  // "Key0", "Key1", ... below /KeyManager
inline wxString KeyGroup(int n) { return wxString::Format("/KeyManager/Key%d", n); }
constexpr const char* kKeyTypeEntry = "type";
constexpr const char* kKeyNameEntry = "name";
constexpr const char* kKeyPasswordEntry = "password";
inline wxString KeyTypeKey(int n) { return KeyGroup(n) + "/" + kKeyTypeEntry; }
inline wxString KeyNameKey(int n) { return KeyGroup(n) + "/" + kKeyNameEntry; }
inline wxString KeyPasswordKey(int n) { return KeyGroup(n) + "/" + kKeyPasswordEntry; }

// A protected keychain's keys (core/keys/Protection.h): "Key<n>" groups
// below /SealedKeys holding type, name and the sealed secret, with numKeys;
// /KeyManager then holds numKeys=0.  The seal itself is /Protection
// (core/keys/Seal.h).
constexpr const char* kSealedKeysGroup = "/SealedKeys";
constexpr const char* kSealedEntry = "sealed";

} // namespace fx
