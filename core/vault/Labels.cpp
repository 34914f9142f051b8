// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Labels.h"

#include <array>

#include <wx/translation.h>

#include "core/keys/KeyStore.h"
#include "core/vault/Wording.h"

namespace fx {

namespace {

// One label's words as they stand in the source. wxTRANSLATE only marks a literal for the message
// catalogue and leaves it untranslated, so a constexpr table can hold it; the functions below
// translate at each call with wording::Tr.
struct Row {
    Label id;
    const char* title;
    const char* text;
};

// One row per label, in the enum's order (the static_assert below checks it).
// In the batches' lines %I is the file's number in the batch, %T the batch's size.
constexpr std::array<Row, static_cast<size_t>(Label::Count)> kRows = {{
    {Label::PickDropbox, wxTRANSLATE("Find and Select Your Dropbox Folder"), ""},
    {Label::PickVault, wxTRANSLATE("Select a Directory to be a Vault"), ""},
    {Label::PickAddFile, wxTRANSLATE("What file would you like to add to Vault?"), ""},
    {Label::PickAddFolder, wxTRANSLATE("What folder would you like to add to Vault?"), ""},
    {Label::PickOutput, wxTRANSLATE("Where do you want to store the unencrypted file"), ""},
    {Label::PickKeyExport, wxTRANSLATE("Where do you want to store the key"), ""},
    {Label::PickHandOverKey, wxTRANSLATE("Select Key"), wxTRANSLATE("Select the key to encrypt the files with")},
    {Label::Encrypting, wxTRANSLATE("Encrypting"), wxTRANSLATE("Encrypting File: %S")},
    {Label::Decrypting, wxTRANSLATE("Decrypting"), wxTRANSLATE("Decrypting File: %S")},
    {Label::BatchEncrypting, wxTRANSLATE("Encrypting"), wxTRANSLATE("Encrypting %I of %T: %S")},
    {Label::BatchDecrypting, wxTRANSLATE("Decrypting"), wxTRANSLATE("Decrypting %I of %T: %S")},
    {Label::BatchChecking, wxTRANSLATE("Checking"), wxTRANSLATE("Checking %I of %T: %S")},
    {Label::YesToAll, "", wxTRANSLATE("Yes to all")},
    {Label::NoToAll, "", wxTRANSLATE("No to all")},
    {Label::StatusLine, "", wxTRANSLATE("Vault: %S")},
    {Label::NotSet, "", wxTRANSLATE("Not Set")},
    {Label::RenameVault, wxTRANSLATE("Rename Current Vault"), wxTRANSLATE("Vault Name:")},
    {Label::KeyDialogHeading, "", wxTRANSLATE("Enter the Key Information")},
    // ferroxctl verify's state words are not translated: scripts read them.
    {Label::VerifyOk, "", "ok"},
    {Label::VerifyKeyMissing, "", "key missing"},
    {Label::VerifyDamaged, "", "damaged"},
    {Label::VerifyShort, "", "short"},
    {Label::VerifyMissing, "", "missing"},
    {Label::VerifyError, "", "error"},
    {Label::VerifyWrongKey, "", "does not open with your key named \"%S\" (another key of that name?)"},
    {Label::Interrupted, "", wxTRANSLATE("interrupted")},
    {Label::NotVaultKey, "", wxTRANSLATE("not a vault file")},
    {Label::KeyNeeded, "", wxTRANSLATE("the file needs a key named \"%S\"")},
    {Label::KeyOfNameFails, "", wxTRANSLATE("it does not open with your key named \"%S\" (another key of that name?)")},
    {Label::HeaderAltered, "", wxTRANSLATE("the file is damaged: its header was altered")},
}};
// RowOf finds a row by its position alone, so a row out of place would give one label another
// label's words. This stops the build instead.
static_assert(wording::InOrder(kRows), "the labels' rows stand in the order of Label, one per value");

// A plain index without a range check: the label must be a value below Label::Count, which is the
// array's size and itself no row.
const Row& RowOf(Label label)
{
    return kRows[static_cast<size_t>(label)];
}

} // namespace

wxString Title(Label label)
{
    return wording::Tr(RowOf(label).title);
}

// The subject is handed to Fill twice, as it is and printable, with an empty detail.
wxString Text(Label label, const wxString& subject)
{
    const wxString text = wording::Tr(RowOf(label).text);
    return wording::Fill(text, subject, PrintableName(subject), wxString());
}

// Takes the row's literal straight from UTF-8 instead of through wording::Tr, so the user's
// language does not change what a script reads.
wxString Word(Label label, const wxString& subject)
{
    return wording::Fill(wxString::FromUTF8(RowOf(label).text), subject, PrintableName(subject), wxString());
}

// The name is made printable before it is filled in, because Counted takes it as one finished
// string and not in both forms as Fill does.
wxString BatchLine(bool encrypting, size_t number, size_t total, const wxString& name)
{
    const wxString shown = PrintableName(name);
    return wording::Counted(wording::Tr(RowOf(encrypting ? Label::BatchEncrypting : Label::BatchDecrypting).text),
                            number, total, &shown);
}

wxString CheckLine(size_t number, size_t total, const wxString& name)
{
    const wxString shown = PrintableName(name);
    return wording::Counted(wording::Tr(RowOf(Label::BatchChecking).text), number, total, &shown);
}

// Without a folder, the text of NotSet becomes the subject of StatusLine, which gives "Vault: Not
// Set" with both parts translated. A folder that is set but empty does not count as none.
wxString StatusLine(const std::optional<wxString>& openFolder)
{
    return Text(Label::StatusLine, openFolder ? *openFolder : Text(Label::NotSet));
}

} // namespace fx
