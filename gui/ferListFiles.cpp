// The file list's vault-file operations: encrypting into the vault,
// decrypting out of it and deleting from it.  The checks and the work are the
// core vault's (core/vault/Vault.h), the words its outcome table's
// (core/vault/Outcome.h); this side asks the user's questions and shows the
// outcomes as log lines and message boxes.
#include "gui/ferList.h"

#include <vector>

#include <wx/dirdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "gui/ferKey.h"
#include "gui/ProgressWindow.h"
#include "core/config/Keychain.h"
#include "core/config/VaultRegistry.h"
#include "core/io/Paths.h"
#include "core/vault/Vault.h"

namespace {

// The registry as the keychain holds it now.
fx::VaultRegistry Registry()
{
    fx::VaultRegistry registry;
    registry.Load();
    return registry;
}

// The folders no plaintext may go to: every registered vault's and the open one's.
std::vector<wxString> VaultFolders(const wxString& openDir)
{
    std::vector<wxString> folders = Registry().Folders();
    if (!openDir.empty())
        folders.push_back(openDir);
    return folders;
}

} // namespace

void ferList::Report(const fx::Outcome& outcome)
{
    switch (outcome.log) {
    case fx::LogKind::Warning: wxLogWarning("%s", outcome.logLine); break;
    case fx::LogKind::Error: wxLogError("%s", outcome.logLine); break;
    case fx::LogKind::None: break;
    }
    if (!outcome.caption.empty())
        wxMessageBox(outcome.sentence, outcome.caption, wxOK | wxICON_EXCLAMATION, this);
}

bool ferList::Ask(const fx::Outcome& question)
{
    // No is the default: a stray Return keeps the existing file.
    return wxMessageBox(question.question, question.caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this)
           == wxYES;
}

bool ferList::AddFile(const wxString& path, const wxString& keyName)
{
    fx::Vault vault(vaultDir, vaultIndex.get());
    const fx::Outcome refusal = vault.CheckAdd(path, keyName);
    if (!refusal.ok()) {
        Report(refusal);
        return false;
    }
    const wxString fileName = fx::BaseName(path);
    const bool replace = vault.Holds(fileName);
    if (replace && !Ask(fx::Say(fx::Said::VaultHolds, fileName)))
        return false;

    const wxString destination = vault.PathOf(fileName);
    const fx::KeyRecord* record = keyList ? keyList->FindKey(keyName) : nullptr;
    fx::Outcome result;
    {
        ProgressWindow progress(this, "Encrypting", "Encrypting File: " + destination);
        result = vault.Add(path, record, &progress, replace);
    }
    if (!result.ok()) {
        Report(result);
        return false;
    }

    // The new vault file replaces one of the same name: refresh that row.
    const int row = FindRow(fileName);
    if (row >= 0) {
        RecordAt(row)->keyName = keyName;
        RefreshRow(row);
    } else {
        AppendRow(destination, fileName, keyName);
    }
    SortRows();

    if (!vaultIndex)
        wxLogWarning("No vault config file present");
    else if (dropDepth_ == 0)
        vaultIndex->Save();
    return true;
}

void ferList::BeginDrop()
{
    ++dropDepth_;
}

void ferList::EndDrop()
{
    if (--dropDepth_ == 0 && vaultIndex)
        vaultIndex->Save();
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
    const std::vector<wxString> vaults = VaultFolders(vaultDir);
    const fx::Outcome refusal = fx::Vault::CheckExtract(file.fullPath, dir, vaults, true);
    if (!refusal.ok()) {
        Report(refusal);
        return;
    }
    // The Dropbox folder is copied to other computers: plaintext there is asked for.
    if (fx::AtOrBelow(dir, {Registry().SyncedFolder()}) && !Ask(fx::Say(fx::Said::SyncedOutput, dir)))
        return;
    const wxString target = fx::TrimDir(dir) + "/" + fx::BaseName(file.fullPath);
    const fx::Outcome exists = fx::Vault::CheckExtract(file.fullPath, dir, vaults, false);
    if (exists.said == fx::Said::TargetExists && !Ask(exists))
        return;
    if (DecryptTo(file.fullPath, dir, vaults))
        wxMessageBox("File has been successfully decrypted", "Success", wxOK | wxICON_INFORMATION, this);
}

bool ferList::DecryptTo(const wxString& source, const wxString& dir, const std::vector<wxString>& vaults)
{
    const fx::KeyLookup lookup = [this](const std::string& stored) {
        return keyList ? keyList->Candidates(stored) : std::vector<const fx::KeyRecord*>();
    };
    const wxString target = fx::TrimDir(dir) + "/" + fx::BaseName(source);
    fx::Outcome result;
    {
        ProgressWindow progress(this, "Decrypting", "Decrypting File: " + target);
        result = fx::Vault::Extract(source, dir, vaults, true, lookup, &progress);
    }
    if (result.ok())
        return true;
    Report(result);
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
        const fx::Outcome removed = fx::Vault(fx::ParentDir(fullPath), vaultIndex.get()).Remove(name);
        if (!removed.ok()) {
            Report(removed);
            return;
        }
        wxMessageBox("File has been successfully deleted", "Success", wxOK | wxICON_INFORMATION, this);
        if (!vaultIndex)
            wxLogWarning("No vault config file present");
        DeleteItem(row);  // releases the row's record
    }
}
