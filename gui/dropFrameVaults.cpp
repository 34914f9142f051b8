// SPDX-License-Identifier: Apache-2.0
// The vault choice, the start-up opening of the current vault and the vault
// commands of the main window.
#include "gui/dropFrame.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/ferrox.h"
#include "gui/Activity.h"
#include "gui/Ask.h"
#include "core/config/Keychain.h"
#include "core/vault/Outcome.h"
#include "gui/VaultOpening.h"
#include "core/config/VaultRegistry.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

namespace {

// The vault number an entry of the vault choice carries; entry 0 carries none.
int VaultOf(const wxChoice* choice, int entry)
{
    if (entry <= 0 || entry >= static_cast<int>(choice->GetCount()) ||
        !choice->HasClientUntypedData())
        return 0;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(choice->GetClientData(entry)));
}

void* AsClientData(int vault)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(vault));
}

void ShowError(wxWindow* parent, const fx::Outcome& outcome)
{
    wxMessageBox(outcome.sentence, outcome.caption, wxOK | wxICON_EXCLAMATION, parent);
}

} // namespace

// ---------------------------------------------------------------------------
// Vault choice

void dropFrame::selectVaultInChoice(int vault)
{
    if (vault < 0) {
        // No entry names the open folder.
        vaultChoice_->SetSelection(wxNOT_FOUND);
        return;
    }
    if (vault != 0) {
        for (int i = 1; i < static_cast<int>(vaultChoice_->GetCount()); ++i) {
            if (VaultOf(vaultChoice_, i) == vault) {
                vaultChoice_->SetSelection(i);
                return;
            }
        }
    }
    vaultChoice_->SetSelection(0);
}

void dropFrame::addVaultToChoice(const wxString& name, int vault)
{
    // Sorted by character codes after the fixed "DropBox" entry; equal names go last.
    for (int i = 1; i < static_cast<int>(vaultChoice_->GetCount()); ++i) {
        if (name.compare(vaultChoice_->GetString(i)) < 0) {
            vaultChoice_->Insert(name, i, AsClientData(vault));
            return;
        }
    }
    vaultChoice_->Append(name, AsClientData(vault));
}

void dropFrame::removeVaultFromChoice(int vault)
{
    if (vault == 0)
        return;
    int i = 1;
    while (i < static_cast<int>(vaultChoice_->GetCount())) {
        const int v = VaultOf(vaultChoice_, i);
        if (v == vault) {
            vaultChoice_->Delete(i);
            vaultChoice_->SetSelection(0);
            continue;  // the next entry now sits at i
        }
        if (v > vault)
            vaultChoice_->SetClientData(i, AsClientData(v - 1));
        ++i;
    }
}

void dropFrame::SetVaultStatus(const std::optional<wxString>& opened)
{
    SetStatusText(fx::StatusLineText(opened), 0);
}

void dropFrame::ShowVaultMissing(fx::Said said)
{
    const fx::Outcome missing = fx::Say(said);
    wxMessageBox(missing.sentence, missing.caption, wxOK | wxICON_INFORMATION, this);
}

// ---------------------------------------------------------------------------
// The registry

void dropFrame::ReportRegistryFailure(const fx::RegistryResult& result)
{
    wxMessageBox(fx::RegistryFailureText(result), fx::RegistryFailureCaption(result),
                 wxOK | wxICON_EXCLAMATION, this);
    if (result.status == fx::RegistryStatus::Gone)
        ReloadRegistry();
}

void dropFrame::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive())
        return;
    // Not under a running command or dialog: after it.
    Activity::WhenIdle(this, [this] {
        if (!AppKeychain().Config())
            return;
        AppKeychain().Reload();
        // A failure is said by the next registry change, not by a box at every activation.
        if (registry_.Load().ok())
            SyncChoice();
    });
}

bool dropFrame::ReloadRegistry()
{
    const fx::RegistryResult loaded = registry_.Load();
    if (!loaded.ok()) {
        ReportRegistryFailure(loaded);
        return false;
    }
    SyncChoice();
    return true;
}

void dropFrame::SyncChoice()
{
    numVaults_ = registry_.Count();
    // The open vault may have a new number when another process forgot a
    // vault, or none when it forgot this one: the folder stays open, but no
    // entry of the choice stands for it.
    if (curVault_ != 0) {
        curVault_ = -1;
        for (int n = 1; n < numVaults_; ++n) {
            if (registry_.Vault(n).path.stored == curStored_) {
                curVault_ = n;
                break;
            }
        }
    }

    // Rebuilt only when the registered names differ from the entries, so that
    // a renamed entry keeps its place.
    std::multiset<std::pair<int, wxString>> wanted, shown;
    for (int n = 1; n < numVaults_; ++n)
        wanted.emplace(n, registry_.Vault(n).name);
    for (int i = 1; i < static_cast<int>(vaultChoice_->GetCount()); ++i)
        shown.emplace(VaultOf(vaultChoice_, i), vaultChoice_->GetString(i));
    if (wanted != shown) {
        while (vaultChoice_->GetCount() > 1)
            vaultChoice_->Delete(vaultChoice_->GetCount() - 1);
        for (int n = 1; n < numVaults_; ++n)
            addVaultToChoice(registry_.Vault(n).name, n);
    }
    selectVaultInChoice(curVault_);
}

std::optional<wxString> dropFrame::SwitchToVault(int vault, const wxString& defaultPath, bool keepListShown)
{
    const fx::VaultEntry entry = registry_.Vault(vault, defaultPath);
    VaultOpening opening;
    opening.path = entry.path.path;
    opening.dropboxRoot = fx::IsDropboxRoot(opening.path);
    opening.keepListShown = keepListShown;
    opening.remembered = registry_.RememberedDir().path;
    const std::optional<wxString> result = openVault(fileList_, opening);
    curStored_ = entry.path.stored;
    if (!result)
        return result;
    // A path stored before it was escaped is rewritten escaped.
    if (entry.path.rewrite || entry.path.path != *result) {
        int n = vault;
        if (registry_.StorePath(&n, entry.path.stored, *result).ok())
            curStored_ = registry_.Vault(n).path.stored;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Construction

void dropFrame::BuildVaultRegistry()
{
    registry_.Load();
    if (registry_.Count() == 0) {
        const fx::RegistryResult created = registry_.Create();
        if (!created.ok())
            ReportRegistryFailure(created);
    }
    numVaults_ = std::max(registry_.Count(), 1);
    curVault_ = registry_.Current();
    for (int n = 1; n < numVaults_; ++n)
        addVaultToChoice(registry_.Vault(n).name, n);
    selectVaultInChoice(curVault_);
}

void dropFrame::OpenStartupVault()
{
    const std::optional<wxString> result = SwitchToVault(curVault_, fx::DropboxFolder(), true);
    if (!result) {
        ShowVaultMissing(fx::Said::CurrentMissing);
        vaultMissing_ = true;
    }
    SetVaultStatus(result);
}

// ---------------------------------------------------------------------------
// Switching vaults

void dropFrame::OnVaultChoice(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity) {
        selectVaultInChoice(curVault_);
        return;
    }
    int vault = VaultOf(vaultChoice_, vaultChoice_->GetSelection());
    if (vault == curVault_)
        return;
    // The registry as it is now decides which vault the entry stands for.
    const fx::RegistryResult selected = registry_.Select(&vault, registry_.Vault(vault).path.stored);
    if (!selected.ok()) {
        ReportRegistryFailure(selected);
        selectVaultInChoice(curVault_);
        return;
    }
    curVault_ = vault;
    const std::optional<wxString> result = SwitchToVault(vault, wxString(), false);
    if (!result)
        ShowVaultMissing(fx::Said::CurrentMissing);
    SetVaultStatus(result);
    SyncChoice();
}

// ---------------------------------------------------------------------------
// Vault commands

std::optional<wxString> dropFrame::pickVaultDirectory()
{
    wxDirDialog picker(fileList_, fx::Say(fx::Said::PickVault).caption, wxEmptyString, wxDD_DEFAULT_STYLE);
    if (picker.ShowModal() != wxID_OK)
        return std::nullopt;
    VaultOpening opening;
    opening.path = picker.GetPath();
    opening.closeOnFailure = false;
    return openVault(fileList_, opening);
}

void dropFrame::OnAddVault(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    const std::optional<wxString> opened = pickVaultDirectory();
    if (!opened)
        return;
    const wxString& result = *opened;

    const wxString name = fx::VaultNameFromPath(result);
    int vault = 0;
    const fx::RegistryResult added = registry_.Add(result, name, &vault);
    if (!added.ok()) {
        // The folder is open but not registered; the registry stays as it was.
        ReportRegistryFailure(added);
        ReloadRegistry();
        SetVaultStatus(opened);
        return;
    }
    SetVaultStatus(opened);
    curVault_ = vault;
    curStored_ = registry_.Vault(vault).path.stored;
    addVaultToChoice(name, vault);
    SyncChoice();
}

void dropFrame::OnRenameVault(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    const fx::Outcome texts = fx::Say(fx::Said::RenameVault);
    wxDialog dlg(this, wxID_ANY, texts.caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    const int selected = vaultChoice_->GetSelection();
    const wxString current = selected == wxNOT_FOUND ? wxString() : vaultChoice_->GetString(selected);

    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(&dlg, wxID_ANY, texts.sentence, wxDefaultPosition, wxDefaultSize, 0,
                                  "staticText"),
                 0, wxALL, 5);
    auto* text = new wxTextCtrl(&dlg, wxID_ANY, current, wxDefaultPosition, wxSize(420, -1), 0,
                                wxDefaultValidator, "text");
    nameRow->Add(text, 0, wxALL, 5);
    column->Add(nameRow, 0, wxALL, 5);

    column->Add(new wxStaticLine(&dlg, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                 "staticLine"),
                0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(&dlg, wxID_OK, "&OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(new wxButton(&dlg, wxID_CANCEL, "&Cancel"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    dlg.SetSizerAndFit(column);
    if (dlg.ShowModal() != wxID_OK)
        return;

    const wxString name = text->GetValue();
    int vault = curVault_;
    const fx::RegistryResult renamed = registry_.Rename(&vault, curStored_, name);
    if (!renamed.ok()) {
        ReportRegistryFailure(renamed);
        return;
    }
    if (selected != wxNOT_FOUND)
        vaultChoice_->SetString(selected, name);
    SyncChoice();
}

void dropFrame::OnForgetVault(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // A stored current vault outside the registry is shown as "DropBox"; forgetting
    // it would drop the highest registered vault instead, so it is refused as well.
    if (curVault_ == 0 || curVault_ >= numVaults_) {
        wxMessageBox(fx::kCannotForgetText, fx::kCannotForgetCaption, wxOK | wxICON_EXCLAMATION,
                     this);
        return;
    }
    if (!Ask(this, fx::Say(fx::Said::ForgetVault)))
        return;

    int vault = curVault_;
    const fx::RegistryResult forgotten = registry_.Forget(&vault, curStored_);
    if (!forgotten.ok()) {
        ReportRegistryFailure(forgotten);
        return;
    }
    removeVaultFromChoice(vault);
    curVault_ = 0;
    numVaults_ = registry_.Count();

    const std::optional<wxString> result = SwitchToVault(0, wxString(), false);
    if (!result)
        ShowVaultMissing(fx::Said::CurrentMissing);
    SetVaultStatus(result);
    SyncChoice();
}

void dropFrame::OnResetDropboxPath(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // Nothing is stored unless the Dropbox vault opens; a failure keeps the
    // open vault open.
    VaultOpening opening;
    opening.path = fx::DropboxFolder();
    opening.dropboxRoot = true;
    opening.noDropboxPrompt = false;
    opening.closeOnFailure = false;
    const std::optional<wxString> result = openVault(fileList_, opening);
    if (!result) {
        ShowVaultMissing(fx::Said::DropboxMissing);
        if (!session_.OpenPath())
            SetVaultStatus(result);
        return;
    }
    const fx::RegistryResult reset = registry_.ResetDropbox(*result, opening.remember);
    if (!reset.ok())
        ReportRegistryFailure(reset);
    curVault_ = 0;
    curStored_ = registry_.Vault(0).path.stored;
    SetVaultStatus(result);
    SyncChoice();
}

// ---------------------------------------------------------------------------
// Move Keychain

void dropFrame::OnMoveKeychain(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    ferrox* app = TheApp();
    if (!app)
        return;
    // Another window of this program folder may have moved it meanwhile.
    if (app->keychainMoved || AppKeychain().InProgramFolder()) {
        ShowError(this, fx::Say(fx::Said::AlreadyMoved));
        return;
    }
    if (!Ask(this, fx::Say(fx::Said::MoveKeychain)))
        return;

    const wxString folder = wxFileName(fx::ProgramFolderKeychainPath()).GetPath();
    wxString reason;
    const fx::MoveResult moved = AppKeychain().Move(&reason);
    if (moved != fx::MoveResult::Moved) {
        // Nothing reached the program folder, so the keychain in use is still
        // the per-user file: it must not count as moved.
        ShowError(this, fx::Say(fx::Said::MoveFailed, fx::MoveRefusal(moved, folder, reason)));
        return;
    }
    keyList_->LoadKeys();
    app->keychainMoved = true;
}
