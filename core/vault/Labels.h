// SPDX-License-Identifier: Apache-2.0
// The catalogue of the vault layer's words that are no outcome: the
// pickers' messages, the progress windows' titles and lines, the batch
// question's extra buttons, the status line, the headings of the window's
// dialogs and ferroxctl's verdict words.  Each has a title (a caption: a
// picker's message, a window's title) and a text, either of them empty where
// it has none; both come translated.  In the texts %S stands for the
// subject, shown printable (see PrintableName).
#pragma once

#include <cstddef>
#include <optional>

#include <wx/string.h>

namespace fx {

enum class Label {
    // The window's pickers: the title is the message.
    PickDropbox,        // the Dropbox folder picker
    PickVault,          // the Add Vault folder picker
    PickAddFile,        // the Add File picker
    PickAddFolder,      // the Add Folder picker
    PickOutput,         // the picker of the folder to decrypt into
    PickKeyExport,      // the Export Key picker
    PickHandOverKey,    // the key for files handed over from the file manager, when none is selected
    // The progress window of one file: its title and line.
    Encrypting, Decrypting,
    // Batches: the progress window's title and its line (see BatchLine,
    // CheckLine), and the replace question's extra answers.
    BatchEncrypting, BatchDecrypting, BatchChecking,
    YesToAll, NoToAll,
    // The status line: "Vault: " and the open folder, or NotSet.
    StatusLine, NotSet,
    // The window's dialogs.
    RenameVault,        // the Rename Vault dialog: its title and its field's label
    KeyDialogHeading,   // the heading of the key dialog
    // ferroxctl's verdicts on vault files it verifies: the state words.
    VerifyOk, VerifyKeyMissing, VerifyDamaged, VerifyShort, VerifyMissing, VerifyError,
    VerifyWrongKey,     // the key of the name the file stores does not open it (the subject: that name)
    Interrupted,        // ferroxctl stopped by a signal between files
    // The key a listing shows for a file whose header names no key.
    NotVaultKey,
    // What a decryption's or a verdict's words add about the key (the
    // subject: its name), or about a file whose header shows it was altered.
    KeyNeeded, KeyOfNameFails, HeaderAltered,
    Count
};

// The label's title, translated.
[[nodiscard]] wxString Title(Label label);
// The label's text, translated, with %S filled in with `subject` shown printable.
[[nodiscard]] wxString Text(Label label, const wxString& subject = wxString());
// The same text untranslated: the state words of ferroxctl verify's lines,
// which scripts read, and what those lines say in them.
[[nodiscard]] wxString Word(Label label, const wxString& subject = wxString());

// The progress line of a batch: "Encrypting 37 of 200: name".
[[nodiscard]] wxString BatchLine(bool encrypting, size_t number, size_t total, const wxString& name);
// The progress line of a vault check: "Checking 37 of 200: name".
[[nodiscard]] wxString CheckLine(size_t number, size_t total, const wxString& name);

// The status line for the open vault's folder, or for none.
[[nodiscard]] wxString StatusLine(const std::optional<wxString>& openFolder);

} // namespace fx
