// SPDX-License-Identifier: Apache-2.0
// The window's commands on the keychain's protection: Protect Keychain,
// Change Passphrase, Remove Protection, Lock Keychain and Unlock Keychain
// (the File menu), the unlock when the window starts, and the passphrase
// asked again before a key of a protected keychain is exported.  The core
// decides (core/keys/Protection.h, KeyStore) and words everything
// (core/keys/KeyMessages.h); the dialogs (gui/PassphraseDialog) only ask.
//
// Unlocking is per process: once unlocked, every main window of the program
// reads the keys, and Lock Keychain locks them in every window.
#pragma once

#include "core/keys/Protection.h"

class ferKey;
class PassphraseDialog;

class KeychainCommands {
public:
    // The commands on the keychain whose keys `keys` shows (it outlives them).
    explicit KeychainCommands(ferKey& keys);

    // The keychain's protection as this process sees it now.
    [[nodiscard]] fx::Protection State() const;

    void Protect();
    void ChangePassphrase();
    void RemoveProtection();
    void Lock();
    void Unlock();

    // At start, on a protected keychain still locked in this process: the
    // passphrase remembered in the login keyring, else up to three tries in
    // the unlock dialog.  When it stays locked, the window says that it
    // only shows the keys' names.  True when the keychain is unlocked then.
    [[nodiscard]] bool UnlockAtStart();

    // Before Export Key writes a key of a protected keychain in the clear:
    // its passphrase once more (one try), under the warning that the key
    // file holds the key in the clear.  True on a keychain that is not
    // protected, or when the passphrase was right.
    [[nodiscard]] bool ConfirmExport();

private:
    // Shows the dialog until the core takes its passphrase or the user
    // cancels, at most `tries` times; each refusal shows in the dialog when
    // it is shown again, the last in `*refusal`.  True when the keychain was
    // unlocked with it.
    [[nodiscard]] bool UnlockThrough(PassphraseDialog& dialog, int tries, fx::KeyMessage* refusal);
    static constexpr int kUnlockTries = 3;
    // Every main window reads the keychain again and shows its state.
    void EveryWindowReloads() const;
    wxString Path() const;
    void Say(const fx::KeyMessage& message, long icon) const;
    // Says why, when the keychain is not unlocked (not protected, or locked).
    [[nodiscard]] bool RefusedUnlessUnlocked() const;
    // Keeps the dialog's passphrase in the login keyring; a refusal is said
    // under `title` (the protection stands all the same).
    void Remember(const wxString& title, const PassphraseDialog& dialog) const;

    ferKey& keys_;
};
