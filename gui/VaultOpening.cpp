// SPDX-License-Identifier: Apache-2.0
#include "gui/VaultOpening.h"

#include <vector>

#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "core/config/VaultRegistry.h"
#include "core/vault/Outcome.h"
#include "core/vault/VaultSession.h"
#include "gui/Ask.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

namespace {

void ShowError(ferList* list, const fx::Outcome& outcome)
{
    wxMessageBox(outcome.sentence, outcome.caption, wxOK | wxICON_EXCLAMATION, list);
}

// Where the vault directory comes from when the path to open is missing.
enum class Settled { Ready, Failed, Cancelled };

Settled SettleMissingPath(ferList* list, VaultOpening& opening, wxString& dir)
{
    dir = opening.remembered;
    if (dir.empty() || !wxDirExists(dir)) {
        if (opening.noDropboxPrompt)
            return Settled::Failed;
        wxDirDialog picker(list, fx::Title(fx::Label::PickDropbox), wxEmptyString, wxDD_DEFAULT_STYLE);
        if (picker.ShowModal() != wxID_OK)
            return Settled::Cancelled;
        opening.path = picker.GetPath();
        dir = fx::DropboxVaultFolder(opening.path);
    }
    // With a remembered directory the path itself is still missing, and says so here.
    if (!wxDirExists(opening.path)) {
        ShowError(list, fx::Describe(fx::Status::PathMissing, opening.path));
        return Settled::Failed;
    }
    opening.remember = dir;
    return Settled::Ready;
}

bool EnsureVaultDirectory(ferList* list, const wxString& dir)
{
    if (wxDirExists(dir))
        return true;
    if (!Ask(list, fx::Describe(fx::Question::CreateVault, dir)))
        return false;
    const fx::Outcome made = fx::CreateVaultFolder(dir);
    if (!made.ok()) {
        ShowError(list, made);
        return false;
    }
    return true;
}

} // namespace

void CloseVault(ferList* list)
{
    list->Session().Close();
    list->ClearRows();
    if (FolderWatch* watch = list->Watch())
        watch->Follow(wxString());
}

std::optional<wxString> openVault(ferList* list, VaultOpening& opening)
{
    fx::VaultSession& session = list->Session();
    opening.remember.clear();
    const auto fail = [&]() -> std::optional<wxString> {
        if (opening.closeOnFailure)
            CloseVault(list);
        // The list stays visible while it still shows an open vault.
        if (!opening.keepListShown && !session.OpenPath())
            list->Hide();
        return std::nullopt;
    };

    wxString dir = opening.dropboxRoot ? fx::DropboxVaultFolder(opening.path) : opening.path;
    opening.tried = dir;
    list->Show();

    if (!wxDirExists(opening.path)) {
        switch (SettleMissingPath(list, opening, dir)) {
        case Settled::Ready: break;
        case Settled::Failed: return fail();
        case Settled::Cancelled:  // the list stays as it is
            if (opening.closeOnFailure)
                CloseVault(list);
            return std::nullopt;
        }
    }

    opening.tried = dir;
    if (!EnsureVaultDirectory(list, dir))
        return fail();

    // Opening removes stale temporaries and finds the files with their keys.
    const std::vector<fx::KeyRecord> none;
    ferKey* keys = list->KeyList();
    const std::vector<fx::KeyRecord>& records = keys ? keys->Store().Records() : none;
    fx::FileListing files;
    const fx::Outcome opened =
        session.Dir() == dir ? session.Reopen(records, &files) : session.Open(dir, records, &files);
    if (!opened.ok()) {
        if (opened.status == fx::Status::IndexFailed)
            CloseVault(list);  // the vault open before went with the failure
        ShowError(list, opened);
        return fail();
    }

    list->ShowListing(files);
    // From now on the rows follow the folder.
    if (FolderWatch* watch = list->Watch())
        watch->Follow(dir);
    return dir;
}
