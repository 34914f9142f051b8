// SPDX-License-Identifier: Apache-2.0
// A keychain protected by a passphrase: each key's secret sealed with
// AES-256-GCM under a key derived from the passphrase (core/crypto/Kdf), and
// the record of how that key is derived, with a check value that tells a
// wrong passphrase before any key is touched.
//
// In the keychain file (core/keys/Protection.h; the other groups stay as
// they are):
//
//   [KeyManager]
//   numKeys=0            ; a reader of the plain layout finds no keys
//   [Protection]
//   kdf=scrypt
//   n=262144
//   r=8
//   p=1
//   salt=<Base64 of 16 bytes>
//   check=v1:<Base64>
//   [SealedKeys]
//   numKeys=1
//   [SealedKeys/Key0]
//   name=Work
//   type=1
//   sealed=v1:<Base64 of nonce, ciphertext and tag>
//
// A sealed value is bound to its key's name and type: moved to another key,
// or left behind when the name or type is edited, it no longer opens.  A
// wrong passphrase, a changed value, salt or cost all fail alike
// (SealStatus::WrongPassphrase, whose sentence is WrongPassphraseText in
// core/keys/KeyMessages.h).
#pragma once

#include <map>

#include <wx/string.h>

#include "core/crypto/Kdf.h"
#include "core/crypto/Secret.h"

namespace fx {

// The group and its entries.
constexpr const char* kProtectionGroup = "/Protection";
constexpr const char* kProtectionKdfEntry = "kdf";
constexpr const char* kProtectionNEntry = "n";
constexpr const char* kProtectionREntry = "r";
constexpr const char* kProtectionPEntry = "p";
constexpr const char* kProtectionSaltEntry = "salt";
constexpr const char* kProtectionCheckEntry = "check";
constexpr const char* kProtectionKdfName = "scrypt";

// The prefix of every sealed value of this format.
constexpr const char* kSealedPrefix = "v1:";

// The keychain's seal: how its key is derived, and the check value.
struct KeychainSeal {
    KdfParams kdf;
    wxString check;   // a sealed value of a fixed text
};

// The entries of [Protection], by entry name (without the group).
using SealEntries = std::map<wxString, wxString>;

enum class SealStatus {
    Ok,
    WrongPassphrase,   // or a damaged keychain: the two cannot be told apart
    Failed,            // the library or the random source failed; `detail` says how
};

struct SealResult {
    SealStatus status = SealStatus::Ok;
    wxString detail;   // for the log, when Failed
    bool ok() const { return status == SealStatus::Ok; }
};

// Protecting a keychain: a new seal for `passphrase` at `cost` (a fresh
// salt, the check value) and the key that seals the keychain's keys.
[[nodiscard]] SealResult CreateSeal(const SecretString& passphrase, const ScryptCost& cost, KeychainSeal& seal,
                                    KdfKey& key);

// Unlocking: the key of `passphrase`, when the check value opens with it.
[[nodiscard]] SealResult OpenSeal(const SecretString& passphrase, const KeychainSeal& seal, KdfKey& key);

// The seal as entries of [Protection], and back.  Entries that are missing
// or cannot be read give WrongPassphrase, as a damaged value would.
SealEntries EncodeSeal(const KeychainSeal& seal);
[[nodiscard]] SealResult DecodeSeal(const SealEntries& entries, KeychainSeal& seal);

// One key's secret (its password or generated key text, as UTF-8) sealed for
// the key named `name` of `type` (fx::KeyType): "v1:" and Base64, one line.
[[nodiscard]] SealResult SealSecret(const KdfKey& key, const wxString& name, int type, const SecretString& secret,
                                    wxString& sealed);

// The secret back; `secret` is left empty unless the value opens.
[[nodiscard]] SealResult UnsealSecret(const KdfKey& key, const wxString& name, int type, const wxString& sealed,
                                      SecretString& secret);

} // namespace fx
