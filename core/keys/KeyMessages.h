// SPDX-License-Identifier: Apache-2.0
// What the program tells the user about keys: every caption and sentence,
// shown alike by the key list and by ferroxctl.
#pragma once

#include <wx/string.h>

// KeyMessage and the keychain-failure wording (KeychainFailure) live with the keychain.
#include "core/config/KeychainMessages.h"

namespace fx {

// Why a new key (created or imported) is refused.
enum class KeyRefusal {
    None,
    EmptyName,
    NotUnique,       // the same name exists
    NameTooLong,     // more than 16 bytes of UTF-8
    SameStart,       // its first 16 bytes equal those of an existing name
    EmptyPassword,   // a password-based key without a password
};

// The refusal at creation (`import` false) or for a name in a key file.
KeyMessage RefusalMessage(KeyRefusal refusal, const wxString& name, bool import);

// An edit or delete of a key that another program changed or removed meanwhile.
KeyMessage KeyChangedMessage(const wxString& name);

// No key of that name in the keychain `path`.
KeyMessage NoSuchKeyMessage(const wxString& name, const wxString& path);

// What listing an empty keychain says, where a list of keys would stand.
wxString NoKeysText(const wxString& keychain);
// A key file that holds no key.
KeyMessage NoKeysInFileMessage(const wxString& path);

// "Delete Key?": how many files in the open vault fit the key (-1: no vault open).
KeyMessage DeleteKeyQuestion(const wxString& name, int filesInVault);
// An edit that changes the key's 32 bytes.
KeyMessage ChangeKeyQuestion(const wxString& name, int filesInVault);

// Key-file records that are no key, for the one message at import.
KeyMessage SkippedRecordsMessage(const wxString& path, const wxString& list);

// Files the reader refuses or finds a fault in.
// The keychain, read with a fault: it is only read.
wxString KeychainReadOnlyMessage(const ConfigResult& result);
// The keychain could not be read at all (not a regular file, too large, a read error).
KeyMessage KeychainReadFailure(const ConfigResult& result);
// A key file that could not be read.
KeyMessage KeyFileFailure(const ConfigResult& result);

// A protected keychain that does not open: a wrong passphrase, or a sealed
// value, salt or cost changed since it was sealed.
wxString WrongPassphraseText();

// The protected keychain.  ferroxctl, when no passphrase can be had (no
// --passphrase-file, nothing remembered, no terminal):
wxString PassphraseNeededText();
// ferroxctl, for a wrong passphrase (or a damaged keychain):
wxString WrongPassphraseShortText();
// Any change or export of a protected keychain that is not unlocked.
wxString KeychainLockedText();
KeyMessage KeychainLockedMessage();
// The window opened on a locked keychain: only the names can be shown.
wxString KeychainLockedReadOnlyText();
// The two entries of a new passphrase differ.
wxString PassphrasesDifferText();
// Said before a keychain is protected.
wxString ForgetPassphraseWarning();
// Said before a key of a protected keychain is exported.
wxString ExportInClearWarning();
// Protect on a protected keychain; change or remove on a plain one.
wxString AlreadyProtectedText();
wxString NotProtectedText();
KeyMessage AlreadyProtectedMessage();
KeyMessage NotProtectedMessage();
// A passphrase that is empty.
wxString EmptyPassphraseText();
// The keychain is protected, but the login keyring did not take its passphrase.
wxString NotRememberedText(const wxString& detail);
// "Remove Protection?": the keys will be stored in the clear.
KeyMessage RemoveProtectionQuestion(const wxString& keychain);
// The status words: "protected" / "not protected", and "remembered in the
// login keyring" / "not remembered".
wxString ProtectedWord();
wxString NotProtectedWord();
wxString RememberedWord();
wxString NotRememberedWord();
// Captions and menu words.
wxString ProtectKeychainCaption();    // "Protect Keychain…"
wxString ChangePassphraseCaption();   // "Change Passphrase…"
wxString RemoveProtectionCaption();   // "Remove Protection…"
wxString LockKeychainCaption();       // "Lock Keychain"
wxString UnlockKeychainCaption();     // "Unlock Keychain…"
wxString RememberInKeyringLabel();    // "Remember in the login keyring"
wxString ShowPassphraseLabel();       // "Show passphrase"
wxString PassphraseLabel();           // "Passphrase:"
wxString RepeatPassphraseLabel();     // "Repeat passphrase:"
// ferroxctl's prompt on the terminal, on standard error.
wxString PassphrasePrompt(const wxString& keychain);
wxString RepeatPassphrasePrompt();

// The note under the strength meter for a password whose UTF-8 form is
// longer than its character count; empty when every character counts.
wxString PasswordCountNote(const wxString& password);

} // namespace fx
