// SPDX-License-Identifier: Apache-2.0
// keychain protect, change-passphrase, unprotect and status: the passphrase
// of the keychain.
#include <wx/translation.h>

#include "core/keys/KeyMessages.h"
#include "core/keys/LoginKeyring.h"
#include "core/keys/Protection.h"
#include "ctl/Commands.h"
#include "ctl/Support.h"

namespace ctl {

namespace {

[[nodiscard]] bool NoOperands(const Invocation& inv, const char* command, int* status)
{
    if (inv.args.operands.empty())
        return true;
    *status = UsageError(command, wxString::Format(_("unexpected argument '%s'"), inv.args.operands.front()));
    return false;
}

// A new passphrase: the first line of `file`, else asked twice on the terminal.
[[nodiscard]] bool NewPassphrase(const wxString* file, fx::SecretString& passphrase)
{
    if (file)
        return ReadPassphraseFile(*file, passphrase);
    fx::SecretString again;
    if (!AskPassphrase(fx::PassphraseLabel() + " ", passphrase)
        || !AskPassphrase(fx::RepeatPassphrasePrompt(), again)) {
        Error(fx::PassphraseNeededText());
        return false;
    }
    if (passphrase.bytes != again.bytes) {
        Error(fx::PassphrasesDifferText());
        return false;
    }
    return true;
}

// --remember after a passphrase was set: false (said) when the keyring refused.
[[nodiscard]] bool Remember(const Invocation& inv, const wxString& path, const fx::SecretString& passphrase)
{
    if (!inv.args.Has("remember"))
        return true;
    const fx::KeyringResult r = fx::RememberPassphrase(path, passphrase);
    if (r.ok())
        return true;
    Error(fx::NotRememberedText(r.detail));
    return false;
}

// The keychain is read, and protected (`wanted`) or not as the command
// needs; else the refusal on stderr.
[[nodiscard]] bool ReadyFor(KeychainSession& keychain, bool wanted)
{
    if (!keychain.Readable())
        return false;
    const bool isProtected = keychain.Keys().State() != fx::Protection::None;
    if (isProtected == wanted)
        return true;
    Error(isProtected ? fx::AlreadyProtectedText() : fx::NotProtectedText());
    return false;
}

} // namespace

int RunKeychainProtect(const Invocation& inv)
{
    int status = kExitOk;
    if (!NoOperands(inv, "keychain protect", &status))
        return status;
    KeychainSession keychain(inv.common);
    if (!ReadyFor(keychain, false))
        return kExitFailed;
    const wxString path = KeychainPathFor(inv.common);
    fx::SecretString passphrase;
    if (!NewPassphrase(inv.common.passphraseFile.empty() ? nullptr : &inv.common.passphraseFile, passphrase))
        return kExitFailed;
    const fx::KeyChange change = keychain.Keys().Protect(passphrase);
    if (!change.saved)
        return Finish(change);
    return Remember(inv, path, passphrase) ? kExitOk : kExitFailed;
}

int RunKeychainChangePassphrase(const Invocation& inv)
{
    int status = kExitOk;
    if (!NoOperands(inv, "keychain change-passphrase", &status))
        return status;
    const wxString* file = inv.args.Value("new-passphrase-file");
    if (file && *file == "-" && inv.common.passphraseFile == "-")
        return UsageError("keychain change-passphrase",
                          _("--passphrase-file and --new-passphrase-file cannot both be standard input"));
    KeychainSession keychain(inv.common);
    if (!ReadyFor(keychain, true))
        return kExitFailed;
    fx::SecretString next;
    if (!NewPassphrase(file, next))
        return kExitFailed;
    const fx::KeyChange change = keychain.Keys().ChangePassphrase(next);
    if (!change.saved)
        return Finish(change);
    const wxString path = KeychainPathFor(inv.common);
    if (!inv.args.Has("remember") && fx::PassphraseRemembered(path)) {
        // The remembered passphrase would no longer open the keychain.
        const fx::KeyringResult r = fx::RememberPassphrase(path, next);
        if (!r.ok())
            Error(fx::NotRememberedText(r.detail));
    }
    return Remember(inv, path, next) ? kExitOk : kExitFailed;
}

int RunKeychainUnprotect(const Invocation& inv)
{
    int status = kExitOk;
    if (!NoOperands(inv, "keychain unprotect", &status))
        return status;
    KeychainSession keychain(inv.common);
    if (!ReadyFor(keychain, true))
        return kExitFailed;
    const fx::KeyChange change = keychain.Keys().Unprotect();
    if (!change.saved)
        return Finish(change);
    // Nothing to forget is as good as forgotten; a keyring that cannot be
    // reached keeps a passphrase that opens nothing any more.
    (void)fx::ForgetPassphrase(KeychainPathFor(inv.common));
    return kExitOk;
}

int RunKeychainStatus(const Invocation& inv)
{
    int status = kExitOk;
    if (!NoOperands(inv, "keychain status", &status))
        return status;
    KeychainSession keychain(inv.common);
    if (!keychain.Readable())
        return kExitFailed;
    const bool protectedNow = keychain.Keys().State() != fx::Protection::None;
    Out(protectedNow ? fx::ProtectedWord() : fx::NotProtectedWord());
    Out(fx::PassphraseRemembered(KeychainPathFor(inv.common)) ? fx::RememberedWord() : fx::NotRememberedWord());
    return kExitOk;
}

} // namespace ctl
