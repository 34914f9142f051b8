// SPDX-License-Identifier: Apache-2.0
// A keychain protected by a passphrase: whether a keychain file is
// protected, and this process's unlocked keys for such files.
//
// A protected keychain keeps its keys under [SealedKeys] (name, type and the
// sealed secret, see core/keys/Seal.h) and "numKeys=0" under [KeyManager], so
// that a reader of the plain layout finds no keys rather than sealed text.
// Unlocking derives the key of the passphrase once per process and keychain
// file; every KeyStore of the process reading that file then unseals its
// keys with it.  The unlocked key belongs to the seal it was opened with:
// once another program changes the passphrase, the keychain reads as locked.
#pragma once

#include <wx/string.h>

#include "core/crypto/Kdf.h"
#include "core/crypto/Secret.h"
#include "core/keys/KeyMessages.h"

namespace fx {

enum class Protection { None, Locked, Unlocked };

// Unlocking is per process and per keychain file: once unlocked here, every
// KeyStore of this process reading that keychain unseals its keys.  Empty
// caption: unlocked; else the refusal (WrongPassphraseText, or the read
// failure of the file).  A keychain that is not protected is refused with
// NotProtectedText.
[[nodiscard]] KeyMessage UnlockKeychain(const wxString& keychainPath, const SecretString& passphrase);

// The derived key wiped; stores must Load() again.
void LockKeychain(const wxString& keychainPath);

// After the keychain file moved from `from` to `to` (Move Keychain): this
// process's unlocked key follows it, and so does a passphrase the login
// keyring remembers for it (remembered under the new path, forgotten under
// the old).  False when the login keyring had one and could not take it
// under the new path (the old entry is then kept).
[[nodiscard]] bool KeychainMoved(const wxString& from, const wxString& to);

// Why a change that needs the keychain unlocked is refused in `state`
// (None: not protected; Locked: locked).
[[nodiscard]] KeyMessage NotUnlockedMessage(Protection state);

// From the file and this process's state (None also when the file cannot be read).
[[nodiscard]] Protection KeychainProtection(const wxString& keychainPath);

// The login keyring has a passphrase for the keychain.
[[nodiscard]] bool PassphraseRemembered(const wxString& keychainPath);

// The variable that sets scrypt's N to 2^value (10..16, r = 8, p = 1) for a
// new seal instead of calibrating, so that tests protect quickly.  Read only
// when a keychain is protected or its passphrase changed.
constexpr const char* kTestScryptLog2NVariable = "FERROX_TEST_SCRYPT_LOG2N";

// The cost of a new seal: the variable's, or calibrated to about 0.5 s.
[[nodiscard]] KdfResult NewSealCost(ScryptCost& cost);

} // namespace fx
