// SPDX-License-Identifier: Apache-2.0
#include "core/keys/KeyMessages.h"

#include <cstring>

#include <wx/strconv.h>
#include <wx/translation.h>

#include "core/config/SharedConfig.h"
#include "core/io/File.h"

namespace fx {

namespace {

// The delete and change questions name the key (%s) and, when a vault is
// open, how many of its files are encrypted with it (%d): one format string
// for each, so that a translation words the whole question.
unsigned Count(int files)
{
    // Called only where the count is not negative, so the cast cannot wrap to a huge number and
    // pick a wrong plural form.
    return static_cast<unsigned>(files);
}

} // namespace

// With `import` the text says that a key was not added and names it where it has a name; otherwise
// it states the rule that was broken, and `name` goes unused. An empty password has one text for
// both cases.
KeyMessage RefusalMessage(KeyRefusal refusal, const wxString& name, bool import)
{
    switch (refusal) {
    case KeyRefusal::None:
        return {};
    case KeyRefusal::EmptyName:
        return {_("Need Name"), import ? _("A key without a name was not added.") : _("The Key Name must not be empty")};
    case KeyRefusal::NotUnique:
        return {_("Not Unqiue"), import ? wxString::Format(_("The Key Name %s is not unique.  Not adding key."), name)
                                        : _("The Key Name needs to be unique")};
    // The limit is in bytes, not characters: nine letters such as é take 18 bytes in UTF-8.
    case KeyRefusal::NameTooLong:
        return {_("Name Too Long"),
                import ? wxString::Format(_("The Key Name %s is longer than 16 bytes.  Not adding key."), name)
                       : _("The Key Name can be at most 16 bytes long")};
    // Differs from NotUnique in that the full names are not equal: "2024 backup keys A" and "2024
    // backup keys B" part only after their sixteenth byte.
    case KeyRefusal::SameStart:
        return {_("Not Unqiue"),
                import ? wxString::Format(_("The Key Name %s begins with the same 16 bytes as a key already in the "
                                            "keychain; vault files keep only those 16 bytes and could not tell the "
                                            "two apart.  Not adding key."),
                                          name)
                       : _("The Key Name begins with the same 16 bytes as a key already in the keychain; vault files "
                           "keep only those 16 bytes and could not tell the two apart.")};
    case KeyRefusal::EmptyPassword:
        return {_("Need Password"), _("A password-based key needs a password")};
    }
    // Reached only by a value outside the cases above. The switch has no default label, so a
    // compiler that warns about unhandled enumerators can point here when KeyRefusal grows.
    return {};
}

// The text promises that nothing was changed, so it fits only where the caller has given up its
// own change as well.
KeyMessage KeyChangedMessage(const wxString& name)
{
    return {_("Key Changed"), wxString::Format(_("The key %s was changed or removed by another program meanwhile. "
                                                 "Nothing was changed; look at the key list again."),
                                               name)};
}

KeyMessage NoSuchKeyMessage(const wxString& name, const wxString& path)
{
    // Both arguments are strings, so no type check notices if they are swapped: name first, then
    // path, as in the format.
    return {_("Key Missing"), wxString::Format(_("No key named %s in the keychain %s"), name, path)};
}

KeyMessage NoKeysInFileMessage(const wxString& path)
{
    return {_("No Keys"), wxString::Format(_("No keys found in %s"), path)};
}

// A negative `filesInVault` leaves the sentence about the open vault out, while 0 is a real count
// and reads "0 files" in English. The count goes in twice: through Count to choose the plural
// form, and as the number for %d.
KeyMessage DeleteKeyQuestion(const wxString& name, int filesInVault)
{
    // Deleting a key loses its files: No is the default.
    return {_("Delete Key?"),
            filesInVault < 0
                ? wxString::Format(_("Are you sure you want to delete %s from your key list?\n"
                                     "Other vaults and other computers may also hold files encrypted with it."),
                                   name)
                : wxString::Format(wxPLURAL("Are you sure you want to delete %s from your key list?\n"
                                            "%d file in the open vault is encrypted with this key.\n"
                                            "Other vaults and other computers may also hold files encrypted with it.",
                                            "Are you sure you want to delete %s from your key list?\n"
                                            "%d files in the open vault are encrypted with this key.\n"
                                            "Other vaults and other computers may also hold files encrypted with it.",
                                            Count(filesInVault)),
                                   name, filesInVault),
            true};
}

// Follows the same rule for a negative count as DeleteKeyQuestion. The whole question stands in
// the singular and the plural form, so a change of wording has to be made in both, and in the text
// without a count.
KeyMessage ChangeKeyQuestion(const wxString& name, int filesInVault)
{
    return {_("Change Key?"),
            filesInVault < 0
                ? wxString::Format(_("This change makes %s a different key: files encrypted with it so far will no "
                                     "longer open.\n"
                                     "Other vaults and other computers may also hold files encrypted with it.\n"
                                     "Change the key?"),
                                   name)
                : wxString::Format(wxPLURAL("This change makes %s a different key: files encrypted with it so far will no "
                                            "longer open.\n"
                                            "%d file in the open vault is encrypted with this key.\n"
                                            "Other vaults and other computers may also hold files encrypted with it.\n"
                                            "Change the key?",
                                            "This change makes %s a different key: files encrypted with it so far will no "
                                            "longer open.\n"
                                            "%d files in the open vault are encrypted with this key.\n"
                                            "Other vaults and other computers may also hold files encrypted with it.\n"
                                            "Change the key?",
                                            Count(filesInVault)),
                                   name, filesInVault),
            true};  // the key's files are lost: No is the default
}

KeyMessage SkippedRecordsMessage(const wxString& path, const wxString& list)
{
    return {_("Keys Skipped"),
            wxString::Format(_("These records of %s are no usable keys and were not added: %s"), path, list)};
}

// ConfigProblem(r) lands in the middle of the sentence, right after the path, so it has to read as
// a predicate without a full stop. "That line" counts on the problem text pointing to a line.
wxString KeychainReadOnlyMessage(const ConfigResult& r)
{
    return wxString::Format(_("The keychain %s %s, so it is only read: no key can be created, changed or deleted "
                              "until that line is mended."),
                            r.path, ConfigProblem(r));
}

KeyMessage KeychainReadFailure(const ConfigResult& r)
{
    return {_("Keychain Not Read"), wxString::Format(_("The keychain %s %s."), r.path, ConfigProblem(r))};
}

// States that no key was imported, so it suits only a failure that comes before the first key is
// added.
KeyMessage KeyFileFailure(const ConfigResult& r)
{
    return {_("Keys Not Imported"),
            wxString::Format(_("The key file %s %s. No key was imported."), r.path, ConfigProblem(r))};
}

// Matches DeriveCipherKey, which hashes as many UTF-8 bytes as the password has characters; a
// change to that rule has to be made here too. "pässwörd" has 8 characters in 10 bytes: the ö ends
// at byte 8 and the r would be the ninth, so the note says that the first 6 of 8 count.
wxString PasswordCountNote(const wxString& password)
{
    const wxScopedCharBuffer utf8 = password.utf8_str();
    const size_t chars = password.length();
    // With one byte for each character the whole password is hashed and there is nothing to note;
    // an empty password ends here as well.
    if (utf8.length() <= chars)
        return wxString();
    // Only the first `chars` bytes are hashed: count the characters whose
    // whole encoding lies inside them.
    size_t counted = 0, bytes = 0;
    for (wxString::const_iterator it = password.begin(); it != password.end(); ++it) {
        bytes += wxString(*it).utf8_str().length();
        // A character that is cut by the limit is not counted, though its first bytes are hashed:
        // of "aé", 2 characters in 3 bytes, only the a counts.
        if (bytes > chars)
            break;
        ++counted;
    }
    // %d takes an int, and wxString::Format checks its argument types, hence the casts from
    // size_t.
    return wxString::Format(_("Only the first %d of its %d characters count"), static_cast<int>(counted),
                            static_cast<int>(chars));
}

// Names both possible causes; WrongPassphraseShortText blames the passphrase alone.
wxString WrongPassphraseText()
{
    return _("Wrong passphrase or damaged keychain");
}

namespace {

// A marked text that is not plain ASCII: read as UTF-8 whatever the C
// library's locale, then translated.
wxString Tr(const char* utf8)
{
    // The lookup goes by the exact text. Bytes decoded in another way would not be found in the
    // catalogue, and the English caption would be shown.
    return wxGetTranslation(wxString::FromUTF8(utf8));
}

// wxTRANSLATE only marks the literal for extraction and leaves it as it is. These constants are
// set before a language can be loaded, so the translation waits for the call of Tr.
const char* const kProtectCaption = wxTRANSLATE("Protect Keychain…");
const char* const kChangeCaption = wxTRANSLATE("Change Passphrase…");
const char* const kRemoveCaption = wxTRANSLATE("Remove Protection…");
const char* const kUnlockCaption = wxTRANSLATE("Unlock Keychain…");

} // namespace

// The option's name is part of a translated text: a translation must keep "--passphrase-file" as
// it stands, since it is typed literally.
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

// Takes its body from KeychainLockedText, so the message and the bare text cannot drift apart.
KeyMessage KeychainLockedMessage()
{
    return {_("Keychain Locked"), KeychainLockedText()};
}

// Unlike KeychainLockedText, this also tells what still works while the keychain is locked: the
// names can be seen.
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

// Adds a caption to AlreadyProtectedText, whose words serve with and without one;
// NotProtectedMessage does the same for its text.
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

// Reports a half success: the protection stands and only the remembering failed. `detail` goes
// inside parentheses, so a short phrase without a full stop fits best.
wxString NotRememberedText(const wxString& detail)
{
    return wxString::Format(_("The keychain is protected, but the login keyring did not remember its "
                              "passphrase (%s)."),
                            detail);
}

// The closing true makes No the default, as in the delete and change questions, because the keys
// end up readable in the file.
KeyMessage RemoveProtectionQuestion(const wxString& keychain)
{
    return {_("Remove Protection?"),
            wxString::Format(_("Remove the protection of %s? Its keys will be stored in the clear: anyone who "
                               "reads the keychain file can open the files encrypted with them."),
                             keychain),
            true};
}

// The words of "ferroxctl keychain status" are not translated: scripts read
// them.
wxString ProtectedWord()
{
    return "protected";
}

// Contains the whole of ProtectedWord, so a reader of the output has to compare the full phrase; a
// search for "protected" matches both states. The two words for remembering overlap in the same
// way.
wxString NotProtectedWord()
{
    return "not protected";
}

wxString RememberedWord()
{
    return "remembered in the login keyring";
}

wxString NotRememberedWord()
{
    return "not remembered";
}

// Goes through Tr, not _(), because the caption ends in an ellipsis character that is not ASCII.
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
    // Plain ASCII, so _() is enough here.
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
    // The blank after the colon belongs to the text that is looked up: without it the catalogue
    // entry no longer matches and the prompt stays English.
    return wxString::Format(_("Passphrase for %s: "), keychain);
}

wxString RepeatPassphrasePrompt()
{
    return _("Repeat the passphrase: ");
}

// Says that the keychain as a whole has no keys; for one name that is not found there is
// NoSuchKeyMessage, and NoKeysInFileMessage words it for a file, with a caption.
wxString NoKeysText(const wxString& keychain)
{
    return wxString::Format(_("No keys in %s"), keychain);
}

} // namespace fx
