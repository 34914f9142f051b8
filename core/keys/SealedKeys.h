// SPDX-License-Identifier: Apache-2.0
// Inside the key store and Protection.cpp: the layout of a protected
// keychain in a ConfigDocument, this process's unlocked keys, and the
// conversions of a secret between wxString and UTF-8 that leave no copy
// behind.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>

#include "core/config/ConfigDocument.h"
#include "core/config/KeychainKeys.h"
#include "core/crypto/Kdf.h"
#include "core/crypto/Secret.h"
#include "core/keys/Seal.h"

namespace fx {

// True when the document has a [Protection] group: the keychain is protected
// (a damaged group too: it then opens with no passphrase).
bool HasSeal(const ConfigDocument& doc);
// The seal of [Protection]; WrongPassphrase when it cannot be read.
[[nodiscard]] SealResult ReadSeal(const ConfigDocument& doc, KeychainSeal& seal);
// Writes [Protection] for `seal`, replacing what was there.
void WriteSeal(ConfigDocument& doc, const KeychainSeal& seal);

bool SameSeal(const KeychainSeal& a, const KeychainSeal& b);

// The process's unlocked key for the keychain at `path`, when it was
// unlocked with exactly `seal` (false otherwise, `key` untouched).
[[nodiscard]] bool FindUnlockedKey(const wxString& path, const KeychainSeal& seal, KdfKey& key);
// Keeps `key` as the unlocked key of `path` with `seal`.
void KeepUnlockedKey(const wxString& path, const KeychainSeal& seal, const KdfKey& key);
void ForgetUnlockedKey(const wxString& path);

// UTF-8 and back without temporaries that outlive the call unwiped.
void SecretFromText(const wxString& text, SecretString& out);
wxString TextFromSecret(const SecretString& secret);
// Overwrites the string's characters, then empties it.
void WipeText(wxString& text);

// The key's checks over every sealed value of a document, for Unlock: false
// when one does not open.
[[nodiscard]] bool AllSealedOpen(const ConfigDocument& doc, const KdfKey& key);

} // namespace fx
