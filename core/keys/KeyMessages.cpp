// SPDX-License-Identifier: Apache-2.0
#include "core/keys/KeyMessages.h"

#include <cstring>

#include <wx/strconv.h>
#include <wx/translation.h>

#include "core/config/SharedConfig.h"
#include "core/io/File.h"

namespace fx {

namespace {

// The sentence that ends every delete and change question.
const char kElsewhere[] = "Other vaults and other computers may also hold files encrypted with it.";

wxString FilesSentence(int files)
{
    if (files < 0)
        return wxString();
    if (files == 1)
        return "1 file in the open vault is encrypted with this key.\n";
    return wxString::Format("%d files in the open vault are encrypted with this key.\n", files);
}

} // namespace

KeyMessage RefusalMessage(KeyRefusal refusal, const wxString& name, bool import)
{
    switch (refusal) {
    case KeyRefusal::None:
        return {};
    case KeyRefusal::EmptyName:
        return {"Need Name", import ? wxString("A key without a name was not added.")
                                    : wxString("The Key Name must not be empty")};
    case KeyRefusal::NotUnique:
        return {"Not Unqiue", import ? "The Key Name " + name + " is not unique.  Not adding key."
                                     : wxString("The Key Name needs to be unique")};
    case KeyRefusal::NameTooLong:
        return {"Name Too Long", import ? "The Key Name " + name + " is longer than 16 bytes.  Not adding key."
                                        : wxString("The Key Name can be at most 16 bytes long")};
    case KeyRefusal::SameStart:
        return {"Not Unqiue",
                (import ? "The Key Name " + name : wxString("The Key Name"))
                    + " begins with the same 16 bytes as a key already in the keychain; "
                      "vault files keep only those 16 bytes and could not tell the two apart."
                    + (import ? "  Not adding key." : "")};
    case KeyRefusal::EmptyPassword:
        return {"Need Password", "A password-based key needs a password"};
    }
    return {};
}

KeyMessage KeyChangedMessage(const wxString& name)
{
    return {"Key Changed", "The key " + name + " was changed or removed by another program meanwhile. "
                           "Nothing was changed; look at the key list again."};
}

KeyMessage NoSuchKeyMessage(const wxString& name, const wxString& path)
{
    return {"Key Missing", "No key named " + name + " in the keychain " + path};
}

KeyMessage NoKeysInFileMessage(const wxString& path)
{
    return {"No Keys", "No keys found in " + path};
}

KeyMessage DeleteKeyQuestion(const wxString& name, int filesInVault)
{
    // Deleting a key loses its files: No is the default.
    return {"Delete Key?",
            "Are you sure you want to delete " + name + " from your key list?\n" + FilesSentence(filesInVault)
                + kElsewhere,
            true};
}

KeyMessage ChangeKeyQuestion(const wxString& name, int filesInVault)
{
    return {"Change Key?", "This change makes " + name + " a different key: files encrypted with it "
                           "so far will no longer open.\n" + FilesSentence(filesInVault) + kElsewhere
                               + "\nChange the key?",
            true};  // the key's files are lost: No is the default
}

KeyMessage SkippedRecordsMessage(const wxString& path, const wxString& list)
{
    return {"Keys Skipped", "These records of " + path + " are no usable keys and were not added: " + list};
}

wxString KeychainReadOnlyMessage(const ConfigResult& r)
{
    return "The keychain " + r.path + " " + ConfigProblem(r) + ", so it is only read: "
           "no key can be created, changed or deleted until that line is mended.";
}

KeyMessage KeychainReadFailure(const ConfigResult& r)
{
    return {"Keychain Not Read", "The keychain " + r.path + " " + ConfigProblem(r) + "."};
}

KeyMessage KeyFileFailure(const ConfigResult& r)
{
    return {"Keys Not Imported", "The key file " + r.path + " " + ConfigProblem(r) + ". No key was imported."};
}

wxString PasswordCountNote(const wxString& password)
{
    const wxScopedCharBuffer utf8 = password.utf8_str();
    const size_t chars = password.length();
    if (utf8.length() <= chars)
        return wxString();
    // Only the first `chars` bytes are hashed: count the characters whose
    // whole encoding lies inside them.
    size_t counted = 0, bytes = 0;
    for (wxString::const_iterator it = password.begin(); it != password.end(); ++it) {
        bytes += wxString(*it).utf8_str().length();
        if (bytes > chars)
            break;
        ++counted;
    }
    return wxString::Format("Only the first %d of its %d characters count", static_cast<int>(counted),
                            static_cast<int>(chars));
}

wxString WrongPassphraseText()
{
    return _("Wrong passphrase or damaged keychain");
}

namespace {

// A marked text that is not plain ASCII: read as UTF-8 whatever the C
// library's locale, then translated.
wxString Tr(const char* utf8)
{
    return wxGetTranslation(wxString::FromUTF8(utf8));
}

const char* const kProtectCaption = wxTRANSLATE("Protect Keychain…");
const char* const kChangeCaption = wxTRANSLATE("Change Passphrase…");
const char* const kRemoveCaption = wxTRANSLATE("Remove Protection…");
const char* const kUnlockCaption = wxTRANSLATE("Unlock Keychain…");

} // namespace

wxString PassphraseNeededText()
{
    return _("The keychain is protected: give its passphrase (--passphrase-file FILE, or run in a terminal)");
}

wxString WrongPassphraseShortText()
{
    return _("Wrong passphrase");
}

wxString KeychainLockedText()
{
    return _("The keychain is locked.");
}

KeyMessage KeychainLockedMessage()
{
    return {_("Keychain Locked"), KeychainLockedText()};
}

wxString KeychainLockedReadOnlyText()
{
    return _("The keychain is locked: the keys' names are shown, but no key can be used or changed "
             "until the keychain is unlocked.");
}

wxString PassphrasesDifferText()
{
    return _("The passphrases do not match.");
}

wxString ForgetPassphraseWarning()
{
    return _("If you forget this passphrase, the keys cannot be recovered.");
}

wxString ExportInClearWarning()
{
    return _("The key file will hold the key in the clear: anyone who reads it can open the files encrypted "
             "with it.");
}

wxString AlreadyProtectedText()
{
    return _("The keychain is already protected.");
}

wxString NotProtectedText()
{
    return _("The keychain is not protected.");
}

KeyMessage AlreadyProtectedMessage()
{
    return {_("Keychain Protected"), AlreadyProtectedText()};
}

KeyMessage NotProtectedMessage()
{
    return {_("Keychain Not Protected"), NotProtectedText()};
}

wxString EmptyPassphraseText()
{
    return _("The passphrase must not be empty.");
}

wxString NotRememberedText(const wxString& detail)
{
    return wxString::Format(_("The keychain is protected, but the login keyring did not remember its "
                              "passphrase (%s)."),
                            detail);
}

KeyMessage RemoveProtectionQuestion(const wxString& keychain)
{
    return {_("Remove Protection?"),
            wxString::Format(_("Remove the protection of %s? Its keys will be stored in the clear: anyone who "
                               "reads the keychain file can open the files encrypted with them."),
                             keychain),
            true};
}

wxString ProtectedWord()
{
    return _("protected");
}

wxString NotProtectedWord()
{
    return _("not protected");
}

wxString RememberedWord()
{
    return _("remembered in the login keyring");
}

wxString NotRememberedWord()
{
    return _("not remembered");
}

wxString ProtectKeychainCaption()
{
    return Tr(kProtectCaption);
}

wxString ChangePassphraseCaption()
{
    return Tr(kChangeCaption);
}

wxString RemoveProtectionCaption()
{
    return Tr(kRemoveCaption);
}

wxString LockKeychainCaption()
{
    return _("Lock Keychain");
}

wxString UnlockKeychainCaption()
{
    return Tr(kUnlockCaption);
}

wxString RememberInKeyringLabel()
{
    return _("Remember in the login keyring");
}

wxString ShowPassphraseLabel()
{
    return _("Show passphrase");
}

wxString PassphraseLabel()
{
    return _("Passphrase:");
}

wxString RepeatPassphraseLabel()
{
    return _("Repeat passphrase:");
}

wxString PassphrasePrompt(const wxString& keychain)
{
    return wxString::Format(_("Passphrase for %s: "), keychain);
}

wxString RepeatPassphrasePrompt()
{
    return _("Repeat the passphrase: ");
}

wxString NoKeysText(const wxString& keychain)
{
    return "No keys in " + keychain;
}

} // namespace fx
