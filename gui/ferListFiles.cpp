// The file list's vault-file operations: encrypting into the vault,
// decrypting out of it and deleting from it.  The work on the files is done
// by the vault file engine; this side turns its results into the program's
// log lines and message boxes.
#include "gui/ferList.h"

#include <sys/stat.h>

#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "gui/ferKey.h"
#include "gui/ProgressWindow.h"
#include "core/vault/VaultFile.h"

namespace {

const wxString kFileError = "File Error";

// True when both paths name the same existing file or directory.
bool SameFile(const wxString& a, const wxString& b)
{
    struct stat sa {}, sb {};
    if (a.empty() || b.empty() || ::stat(a.utf8_str(), &sa) != 0 || ::stat(b.utf8_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

wxString ParentDir(const wxString& path)
{
    const wxString dir = wxFileName(path).GetPath();
    return dir.empty() ? wxString(".") : dir;
}

} // namespace

void ferList::ShowError(const wxString& caption, const wxString& text)
{
    wxMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, this);
}

// A vault file must never take the index's place, and a file of the vault
// itself is never encrypted over its own vault copy.  Shows why and returns
// true when the source is refused.
bool ferList::RefuseSource(const wxString& path, const wxString& fileName)
{
    // Without a vault directory the destination would land in the file-system root.
    if (vaultDir.empty()) {
        ShowError("Cannot Process", "No vault is open to encrypt the file into");
        return true;
    }
    if (fileName == "vault.conf") {
        ShowError("Cannot Process", "Cannot encrypt a file named vault.conf into a vault");
        return true;
    }
    if (SameFile(ParentDir(path), vaultDir) || SameFile(path, vaultDir + "/" + fileName)) {
        ShowError("Cannot Process", "Cannot encrypt a file that is already in the vault");
        return true;
    }
    return false;
}

bool ferList::AddFile(const wxString& path, const wxString& keyName)
{
    if (wxDirExists(path)) {
        ShowError("Cannot Process", "Cannot encrypt directory, only files");
        return false;
    }
    if (keyName.empty()) {
        ShowError("Need Key", "You need to select a key before dragging in a file");
        return false;
    }
    const wxString fileName = wxFileName(path).GetFullName();
    if (RefuseSource(path, fileName))
        return false;

    const wxString destination = vaultDir + "/" + fileName;
    const fx::KeyRecord* record = keyList ? keyList->FindKey(keyName) : nullptr;
    if (!EncryptFile(path, destination, record))
        return false;

    // The new vault file replaces one of the same name: refresh that row.
    const int row = FindRow(fileName);
    if (row >= 0) {
        RecordAt(row)->keyName = keyName;
        SetItem(row, 1, keyName);
    } else {
        AppendRow(destination, fileName, keyName);
    }
    SortRows();

    if (vaultIndex)
        vaultIndex->Record(fileName, keyName);
    else
        wxLogWarning("No vault config file present");
    return true;
}

void ferList::ReportSharedFailure(const fx::VaultResult& result, const wxString& source,
                                  const wxString& target)
{
    // Failures that both directions report in the same words; the others
    // (and a cancel) show nothing here.
    using fx::VaultStatus;
    switch (result.status) {
    case VaultStatus::OpenSource:
        ShowError(kFileError, "Unable to open file: " + source);
        break;
    case VaultStatus::OpenTarget:
        ShowError(kFileError, "Unable to open file: " + target);
        break;
    case VaultStatus::NotRegular:
        ShowError("Cannot Process", fx::NotRegularSentence(source));
        break;
    case VaultStatus::WriteTarget:
    case VaultStatus::Rename:
        wxLogWarning("File Write error: %s", result.detail);
        ShowError(kFileError, "Unable to write to file: " + target);
        break;
    case VaultStatus::Hash:
    case VaultStatus::BadKeyText:
        wxLogError("Error hashing key: %s", result.detail);
        break;
    case VaultStatus::EaxInit:
        // Decryption shares the encryption's wording here.
        wxLogError("Unable to init EAX encryption, err = %d", result.code);
        break;
    default:
        break;
    }
}

bool ferList::EncryptFile(const wxString& source, const wxString& destination,
                          const fx::KeyRecord* record)
{
    fx::VaultResult result;
    {
        ProgressWindow progress(this, "Encrypting", "Encrypting File: " + destination);
        result = fx::EncryptFile(source, destination, record, &progress);
    }

    using fx::VaultStatus;
    switch (result.status) {
    case VaultStatus::Ok:
        return true;
    case VaultStatus::NoKey:
    case VaultStatus::KeyMissing:
        wxLogError("Could not find key for encrypting");
        break;
    case VaultStatus::SameFile:
        ShowError("Cannot Process", "Cannot encrypt a file that is already in the vault");
        break;
    case VaultStatus::Prng:
        if (result.code != 0)
            wxLogError("Error setting up PRNG, err = %s", result.detail);
        else
            wxLogError("Error reading PRNG for IV");
        break;
    case VaultStatus::Eax:
        wxLogError("Unable to EAX encrypt, err = %d", result.code);
        break;
    case VaultStatus::ReadSource:
    case VaultStatus::ShortHeader:
        wxLogWarning("File Read error: %s", result.detail);
        ShowError(kFileError, "Unable to read from file: " + source);
        break;
    case VaultStatus::EaxDone:
        wxLogError("Unable to finish EAX encryption");
        break;
    case VaultStatus::Seek:
        wxLogWarning("File lseek error: %s", result.detail);
        ShowError(kFileError, "Unable to write to file: " + destination);
        break;
    default:
        ReportSharedFailure(result, source, destination);
        break;
    }
    return false;
}

void ferList::OnItemActivated(wxListEvent& event)
{
    if (const FileRecord* record = RecordAt(event.GetIndex()))
        SaveDecrypted(*record);
}

void ferList::DecryptSelected()
{
    if (GetSelectedItemCount() != 1)
        return;
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (const FileRecord* record = RecordAt(row))
        SaveDecrypted(*record);
}

void ferList::SaveDecrypted(const FileRecord& record)
{
    // Copy: the record belongs to a row, and the dialogs below run events.
    const FileRecord file = record;
    wxString dir;
    {
        wxDirDialog dialog(this, "Where do you want to store the unencrypted file", "",
                           wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
        if (dialog.ShowModal() != wxID_OK)
            return;
        dir = dialog.GetPath();
    }
    // The vault directory as target would replace the vault file by its plaintext.
    if (SameFile(dir, ParentDir(file.fullPath))) {
        ShowError("Cannot Process", "Cannot decrypt a file into its own vault");
        return;
    }
    const wxString target = dir + "/" + wxFileName(file.fullPath).GetFullName();
    if (DecryptFile(file.fullPath, target))
        wxMessageBox("File has been successfully decrypted", "Success", wxOK | wxICON_INFORMATION, this);
}

bool ferList::DecryptFile(const wxString& source, const wxString& target)
{
    const fx::KeyLookup lookup = [this](const std::string& stored) {
        return keyList ? keyList->Candidates(stored) : std::vector<const fx::KeyRecord*>();
    };
    fx::VaultResult result;
    {
        ProgressWindow progress(this, "Decrypting", "Decrypting File: " + target);
        result = fx::DecryptFile(source, target, lookup, &progress);
    }

    using fx::VaultStatus;
    switch (result.status) {
    case VaultStatus::Ok:
        return true;
    case VaultStatus::ShortHeader:
    case VaultStatus::ReadSource:
        wxLogWarning("File Read error: %s (only got: %d bytes)", result.detail,
                     static_cast<int>(result.got));
        ShowError(kFileError, "Unable to read from file: " + source);
        break;
    case VaultStatus::NoKey:
    case VaultStatus::KeyMissing:
        ShowError("Key Missing", "Cannot find key used on this file in your key chain");
        break;
    case VaultStatus::Eax:
        wxLogError("Unable to EAX decrypt, err = %d", result.code);
        break;
    case VaultStatus::Seek:
        wxLogWarning("File Write error: %s", result.detail);
        ShowError(kFileError, "Unable to write to file: " + target);
        break;
    case VaultStatus::EaxDone:
        wxLogError("Unable to finish EAX decryption");
        break;
    case VaultStatus::AuthFailed:
        ShowError("Decryption Error", "File failed authentication");
        break;
    default:
        ReportSharedFailure(result, source, target);
        break;
    }
    return false;
}

void ferList::OnListKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_DELETE) {
        event.Skip();
        return;
    }
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        const wxString name = GetItemText(row, 0);
        const FileRecord* record = RecordAt(row);
        const wxString fullPath = record ? record->fullPath : vaultDir + "/" + name;
        const int answer = wxMessageBox("Are you sure you want to delete " + name + " from your vault?",
                                        "Delete File?", wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES)
            return;
        if (!wxRemoveFile(fullPath)) {
            ShowError("Failure", "File could not be deleted");
            return;
        }
        wxMessageBox("File has been successfully deleted", "Success", wxOK | wxICON_INFORMATION, this);
        if (vaultIndex)
            vaultIndex->Forget(name);
        else
            wxLogWarning("No vault config file present");
        DeleteItem(row);  // releases the row's record
    }
}
