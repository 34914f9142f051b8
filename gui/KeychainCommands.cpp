// SPDX-License-Identifier: Apache-2.0
#include "gui/KeychainCommands.h"

#include <wx/msgdlg.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include "core/keys/KeyMessages.h"
#include "core/keys/KeyStore.h"
#include "core/keys/LoginKeyring.h"
#include "gui/Activity.h"
#include "gui/Ask.h"
#include "gui/PassphraseDialog.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"

namespace {

// A dialog's title from its menu word: without the trailing ellipsis.
wxString TitleOf(const wxString& caption)
{
    wxString title = caption;
    // The ellipsis is one character, U+2026, so a single RemoveLast() takes it off whole. A
    // caption that does not end in it comes back unchanged.
    if (title.EndsWith(wxString::FromUTF8("\xe2\x80\xa6")))
        title.RemoveLast();
    return title;
}

// The line above the passphrase field: ferroxctl's prompt without its trailing blank.
wxString PromptFor(const wxString& path)
{
    wxString prompt = fx::PassphrasePrompt(path);
    // Trim() cuts the right end by default and works in place, hence the local copy.
    return prompt.Trim();
}

} // namespace

KeychainCommands::KeychainCommands(ferKey& keys) : keys_(keys) {}

wxString KeychainCommands::Path() const
{
    // Asked of the key list's store on each call and not kept here, so the commands follow that
    // store if it moves to another keychain.
    return keys_.Store().Path();
}

fx::Protection KeychainCommands::State() const
{
    return fx::KeychainProtection(Path());
}

void KeychainCommands::Say(const fx::KeyMessage& message, long icon) const
{
    // An empty message means there is nothing to tell. Callers rely on this and pass on a result's
    // message without testing it first.
    if (!message.empty())
        wxMessageBox(message.text, message.caption, wxOK | icon, &keys_);
}

void KeychainCommands::EveryWindowReloads() const
{
    // wxTopLevelWindows holds dialogs as well, which the cast turns into null. A frame that is
    // being deleted or has no key list is passed over too.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* frame = dynamic_cast<dropFrame*>(window);
        if (!frame || frame->IsBeingDeleted() || !frame->KeyList())
            continue;
        frame->KeyList()->LoadKeys();
        frame->ShowKeychainState();
    }
}

void KeychainCommands::Protect()
{
    // Held until the method returns, so it also covers the modal dialog, during which events still
    // reach the other windows.
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // Read again first, so that the check and the change below start from the keychain as it is
    // now.
    keys_.LoadKeys();
    // Locked and Unlocked both mean that a passphrase is already set.
    if (State() != fx::Protection::None) {
        Say(fx::AlreadyProtectedMessage(), wxICON_EXCLAMATION);
        return;
    }
    const wxString title = TitleOf(fx::ProtectKeychainCaption());
    PassphraseDialog dialog(&keys_, PassphraseDialog::Kind::New, title, fx::ForgetPassphraseWarning());
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Declared outside the block so that the busy cursor is gone before a message box opens.
    fx::KeyChange change;
    {
        // The key derivation takes its half second (and measures it first).
        const wxBusyCursor busy;
        change = keys_.Store().Protect(dialog.Passphrase());
    }
    // Kept in the keyring only after the save: otherwise the keyring would hold a passphrase the
    // keychain was never protected with.
    if (change.saved && dialog.Remember())
        Remember(title, dialog);
    Say(change.message, wxICON_EXCLAMATION);
    EveryWindowReloads();
}

bool KeychainCommands::RefusedUnlessUnlocked() const
{
    // Both None and Locked are refused; the state goes into the message so that the text can tell
    // them apart.
    const fx::Protection state = State();
    if (state == fx::Protection::Unlocked)
        return false;
    Say(fx::NotUnlockedMessage(state), wxICON_EXCLAMATION);
    return true;
}

void KeychainCommands::Remember(const wxString& title, const PassphraseDialog& dialog) const
{
    // A failure is reported and nothing more: callers get here after the keychain was saved, and
    // that change is not undone.
    const fx::KeyringResult kept = fx::RememberPassphrase(Path(), dialog.Passphrase());
    if (!kept.ok())
        Say({title, fx::NotRememberedText(kept.detail)}, wxICON_EXCLAMATION);
}

void KeychainCommands::ChangePassphrase()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    keys_.LoadKeys();
    if (RefusedUnlessUnlocked())
        return;
    const wxString title = TitleOf(fx::ChangePassphraseCaption());
    // Asked before the change and used twice: it presets the dialog's box, and afterwards it tells
    // whether there is an old entry to remove.
    const bool remembered = fx::PassphraseRemembered(Path());
    PassphraseDialog dialog(&keys_, PassphraseDialog::Kind::New, title, fx::ForgetPassphraseWarning());
    dialog.SetRemember(remembered);
    if (dialog.ShowModal() != wxID_OK)
        return;
    fx::KeyChange change;
    {
        const wxBusyCursor busy;
        change = keys_.Store().ChangePassphrase(dialog.Passphrase());
    }
    // Ticked: the new passphrase is put in the keyring. Unticked but remembered before: the old
    // entry is removed. Unticked and never remembered: the keyring is left alone. When the save
    // failed, the old passphrase still applies, so its entry stays as well.
    if (change.saved) {
        if (dialog.Remember()) {
            Remember(title, dialog);
        } else if (remembered) {
            // The old passphrase opens nothing any more; a failure leaves only that behind.
            (void)fx::ForgetPassphrase(Path());
        }
    }
    Say(change.message, wxICON_EXCLAMATION);
    EveryWindowReloads();
}

void KeychainCommands::RemoveProtection()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    keys_.LoadKeys();
    if (RefusedUnlessUnlocked())
        return;
    if (!Ask(&keys_, fx::RemoveProtectionQuestion(Path())))
        return;
    // The passphrase once more: whoever sits at an unlocked window is not
    // yet the one who may store the keys in the clear.
    PassphraseDialog dialog(&keys_, PassphraseDialog::Kind::Existing, TitleOf(fx::RemoveProtectionCaption()),
                            PromptFor(Path()));
    if (dialog.ShowModal() != wxID_OK)
        return;
    fx::KeyChange change;
    {
        const wxBusyCursor busy;
        // The keychain is already unlocked here; unlocking once more serves as the check of the
        // passphrase. An empty message means it was accepted, and a refusal ends the command
        // before Unprotect() is reached.
        const fx::KeyMessage refusal = fx::UnlockKeychain(Path(), dialog.Passphrase());
        if (!refusal.empty()) {
            Say(refusal, wxICON_EXCLAMATION);
            EveryWindowReloads();
            return;
        }
        change = keys_.Store().Unprotect();
    }
    if (change.saved) {
        // Nothing to remember for a keychain without a passphrase; a
        // keyring that cannot be reached had nothing to forget either.
        (void)fx::ForgetPassphrase(Path());
    }
    Say(change.message, wxICON_EXCLAMATION);
    EveryWindowReloads();
}

void KeychainCommands::Lock()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // Every window's store forgets its unsealed secrets, not only this one's.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* frame = dynamic_cast<dropFrame*>(window);
        // Stores are matched by path, so a window on another keychain keeps its keys. Unlike in
        // EveryWindowReloads, a frame being deleted is not skipped, since its store may hold
        // unsealed secrets until it is gone.
        if (frame && frame->KeyList() && frame->KeyList()->Store().Path() == Path())
            frame->KeyList()->Store().Lock();
    }
    // A second pass, after every matching store has been locked.
    EveryWindowReloads();
}

bool KeychainCommands::UnlockThrough(PassphraseDialog& dialog, int tries, fx::KeyMessage* refusal)
{
    // The same dialog is shown again with the last refusal in it. With three tries, the refusals
    // of the first two are seen in the dialog; the third is not, and reaches the user through
    // `*refusal`. A cancel leaves `*refusal` as the try before set it, or untouched when there was
    // none.
    for (int i = 0; i < tries; ++i) {
        if (dialog.ShowModal() != wxID_OK)
            return false;
        // Lives for one round of the loop, so the cursor is normal again when the dialog is next
        // shown.
        const wxBusyCursor busy;
        *refusal = fx::UnlockKeychain(Path(), dialog.Passphrase());
        if (refusal->empty())
            return true;
        dialog.SetProblem(refusal->text);
    }
    return false;
}

void KeychainCommands::Unlock()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    keys_.LoadKeys();
    const fx::Protection state = State();
    if (state == fx::Protection::Locked) {
        PassphraseDialog dialog(&keys_, PassphraseDialog::Kind::Existing, TitleOf(fx::UnlockKeychainCaption()),
                                PromptFor(Path()));
        fx::KeyMessage refusal;
        // Cancelling before any try leaves the refusal empty, and Say then shows nothing.
        if (!UnlockThrough(dialog, kUnlockTries, &refusal))
            Say(refusal, wxICON_EXCLAMATION);
    } else if (state == fx::Protection::None) {
        Say(fx::NotProtectedMessage(), wxICON_EXCLAMATION);
    }
    // Reached in every state: an already unlocked keychain gets no box, just the reload.
    EveryWindowReloads();
}

bool KeychainCommands::UnlockAtStart()
{
    // An unprotected keychain counts as success too, and one this process has already unlocked is
    // not asked for again.
    if (State() != fx::Protection::Locked)
        return true;
    bool unlocked = false;
    {
        // The block ends the remembered passphrase's life before a dialog opens. If the lookup
        // fails, or the passphrase found is refused, nothing is said and the dialog below takes
        // over.
        fx::SecretString remembered;
        unlocked = fx::LookUpPassphrase(Path(), remembered).ok() && fx::UnlockKeychain(Path(), remembered).empty();
    }
    fx::KeyMessage refusal;
    if (!unlocked) {
        PassphraseDialog dialog(&keys_, PassphraseDialog::Kind::Existing, TitleOf(fx::UnlockKeychainCaption()),
                                PromptFor(Path()));
        unlocked = UnlockThrough(dialog, kUnlockTries, &refusal);
    }
    // Done before the box below, so the windows behind it already show the outcome.
    EveryWindowReloads();
    if (!unlocked) {
        // The last refusal, then what the window can do without the keys.
        wxString text = fx::KeychainLockedReadOnlyText();
        // After a wrong try the box reads: refusal, blank line, read-only note. After an immediate
        // cancel it holds the note alone.
        if (!refusal.empty())
            text = refusal.text + "\n\n" + text;
        Say({fx::KeychainLockedMessage().caption, text}, wxICON_INFORMATION);
    }
    return unlocked;
}

bool KeychainCommands::ConfirmExport()
{
    const fx::Protection state = State();
    if (state == fx::Protection::None)
        return true;
    if (state == fx::Protection::Locked) {
        Say(fx::KeychainLockedMessage(), wxICON_EXCLAMATION);
        return false;
    }
    PassphraseDialog dialog(&keys_, PassphraseDialog::Kind::Existing, _("Export Key"), fx::ExportInClearWarning());
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxBusyCursor busy;
    // As in RemoveProtection, unlocking again is the passphrase check. Say shows nothing for an
    // accepted one, so both outcomes share these lines.
    const fx::KeyMessage refusal = fx::UnlockKeychain(Path(), dialog.Passphrase());
    Say(refusal, wxICON_EXCLAMATION);
    return refusal.empty();
}
