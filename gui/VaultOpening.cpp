// SPDX-License-Identifier: Apache-2.0
#include "gui/VaultOpening.h"

#include <memory>
#include <new>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "core/config/VaultRegistry.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultIndex.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

const wxString kNotSet = "Not Set";

namespace {

void ShowError(ferList* list, const wxString& caption, const wxString& text)
{
    wxMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, list);
}

// Where the vault directory comes from when the path to open is missing.
enum class Settled { Ready, Failed, Cancelled };

Settled SettleMissingPath(ferList* list, VaultOpening& opening, wxString& dir)
{
    dir = opening.remembered;
    if (dir.empty() || !wxDirExists(dir)) {
        if (opening.noDropboxPrompt)
            return Settled::Failed;
        wxDirDialog picker(list, "Find and Select Your Dropbox Folder", wxEmptyString,
                           wxDD_DEFAULT_STYLE);
        if (picker.ShowModal() != wxID_OK)
            return Settled::Cancelled;
        opening.path = picker.GetPath();
        dir = fx::DropboxVaultFolder(opening.path);
    }
    // With a remembered directory the path itself is still missing, and says so here.
    if (!wxDirExists(opening.path)) {
        ShowError(list, "Directory Does Not Exist",
                  "The directory " + opening.path + " does not exist.");
        return Settled::Failed;
    }
    opening.remember = dir;
    return Settled::Ready;
}

bool EnsureVaultDirectory(ferList* list, const wxString& dir)
{
    if (wxDirExists(dir))
        return true;
    const int answer = wxMessageBox("I would like to create a directory at " + dir + ".  May I?",
                                    "Create Vault?", wxYES_NO | wxICON_QUESTION, list);
    if (answer != wxYES)
        return false;
    // One level only; the process's file-creation mask applies.  The toolkit logs a failure.
    if (!wxMkdir(dir, 0777)) {
        ShowError(list, "Could Not Create Directory", "Could not create the directory " + dir);
        return false;
    }
    return true;
}

} // namespace

void CloseVault(ferList* list)
{
    list->vaultIndex.reset();  // writes the index if it changed
    list->ClearRows();
    list->vaultDir.clear();
    if (FolderWatch* watch = list->Watch())
        watch->Follow(wxString());
}

wxString openVault(ferList* list, VaultOpening& opening)
{
    opening.remember.clear();
    const auto fail = [&]() {
        if (opening.closeOnFailure)
            CloseVault(list);
        // The list stays visible while it still shows an open vault.
        if (!opening.keepListShown && list->vaultDir.empty())
            list->Hide();
        return kNotSet;
    };

    wxString dir = opening.dropboxRoot ? fx::DropboxVaultFolder(opening.path) : opening.path;
    list->Show();

    if (!wxDirExists(opening.path)) {
        switch (SettleMissingPath(list, opening, dir)) {
        case Settled::Ready: break;
        case Settled::Failed: return fail();
        case Settled::Cancelled:  // the list stays as it is
            if (opening.closeOnFailure)
                CloseVault(list);
            return kNotSet;
        }
    }

    if (!EnsureVaultDirectory(list, dir))
        return fail();

    std::unique_ptr<fx::VaultIndex> index(new (std::nothrow) fx::VaultIndex(dir));
    std::vector<fx::ListedFile> files;
    const std::vector<fx::KeyRecord> none;
    ferKey* keys = list->KeyList();
    if (index && !fx::Vault::Open(dir, *index, keys ? keys->Store().Records() : none, &files)) {
        // Opening removed stale temporaries and found the files with their keys.
        ShowError(list, "Could Not Open Directory", "Could not open the directory " + dir);
        return fail();
    }

    if (list->vaultIndex) {
        list->vaultIndex.reset();  // writes the previous vault's index if it changed
        list->ClearRows();
    }
    list->vaultDir.clear();
    list->vaultIndex = std::move(index);
    if (!list->vaultIndex) {
        ShowError(list, "Could Not Create File", "Could not create the vault config file");
        return fail();
    }
    list->vaultDir = dir;

    for (fx::ListedFile& file : files)
        list->AppendRow(dir + "/" + file.name, file.name, file.key, file.conflictOf);
    // From now on the rows follow the folder.
    if (FolderWatch* watch = list->Watch())
        watch->Follow(dir);
    return dir;
}
