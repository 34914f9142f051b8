// SPDX-License-Identifier: Apache-2.0
// The vault choice, the start-up opening of the current vault and the vault
// commands of the main window.
#include "gui/dropFrame.h"

#include <algorithm>
#include <utility>

#include <wx/translation.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "gui/ferrox.h"
#include "gui/Accessible.h"
#include "gui/Activity.h"
#include "gui/Ask.h"
#include "core/config/Keychain.h"
#include "core/keys/Protection.h"
#include "core/vault/Outcome.h"
#include "core/vault/VaultIndex.h"
#include "gui/VaultOpening.h"
#include "core/config/VaultRegistry.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

namespace {

void ShowError(wxWindow* parent, const fx::Outcome& outcome)
{
    wxMessageBox(outcome.sentence, outcome.caption, wxOK | wxICON_EXCLAMATION, parent);
}

} // namespace

// ---------------------------------------------------------------------------
// Vault choice

void dropFrame::selectVaultInChoice(int vault)
{
    // No entry names an open folder that is no longer registered.
    const int entry = vaults_.EntryOf(vault);
    vaultChoice_->SetSelection(entry < 0 ? wxNOT_FOUND : entry);
}

void dropFrame::ShowVaultEntries()
{
    wxArrayString names;
    for (const VaultChoices::Entry& entry : vaults_.Entries())
        names.Add(entry.name);
    vaultChoice_->Set(names);
}

void dropFrame::SetVaultStatus(const std::optional<wxString>& opened)
{
    SetStatusText(fx::StatusLine(opened), 0);
}

void dropFrame::ShowVaultMissing(fx::Status said, const wxString& dir)
{
    const fx::Outcome missing = fx::DescribeVaultMissing(said, dir);
    wxMessageBox(missing.sentence, missing.caption, wxOK | wxICON_INFORMATION, this);
}

void dropFrame::SetNoVaultNote(fx::Status said, const wxString& dir)
{
    noVaultText_ = fx::DescribeVaultMissing(said, dir).sentence;
    // Read as one text, without the breaks the wrapping puts in.
    a11y::SetName(noVaultNote_, noVaultText_);
    WrapNoVaultNote();
}

void dropFrame::WrapNoVaultNote()
{
    const int width = noVaultNote_->GetClientSize().x;
    if (width <= 0 || (width == noVaultWidth_ && noVaultText_ == noVaultWrapped_))
        return;
    noVaultWidth_ = width;
    noVaultWrapped_ = noVaultText_;
    // (The note does not resize itself to its text: it keeps the room the sizer gave it.)
    noVaultNote_->SetLabel(noVaultText_);
    noVaultNote_->Wrap(width);
}

void dropFrame::ShowVaultState()
{
    const bool open = session_.OpenPath().has_value();
    fileList_->Show(open);
    noVaultNote_->Show(!open);
    scroller_->Layout();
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
        ShowKeychainState();
        if (!keychain_.Config())
            return;
        keychain_.Reload();
        // A failure is said by the next registry change, not by a box at every activation.
        if (vaults_.Registry().Load().ok())
            SyncChoice();
    });
}

bool dropFrame::ReloadRegistry()
{
    const fx::RegistryResult loaded = vaults_.Registry().Load();
    if (!loaded.ok()) {
        ReportRegistryFailure(loaded);
        return false;
    }
    SyncChoice();
    return true;
}

void dropFrame::SyncChoice()
{
    if (vaults_.Follow())
        ShowVaultEntries();
    selectVaultInChoice(vaults_.Current());
}

std::optional<wxString> dropFrame::SwitchToVault(int vault, const wxString& defaultPath, bool keepListShown)
{
    fx::VaultRegistry& registry = vaults_.Registry();
    const fx::VaultEntry entry = registry.Vault(vault, defaultPath);
    VaultOpening opening;
    opening.path = entry.path.path;
    opening.dropboxRoot = fx::IsDropboxRoot(opening.path);
    opening.keepListShown = keepListShown;
    opening.remembered = registry.RememberedDir().path;
    const std::optional<wxString> result = openVault(fileList_, opening);
    vaults_.SetCurrentStored(entry.path.stored);
    lastTried_ = opening.tried;
    if (!result)
        return result;
    // A path stored before it was escaped is rewritten escaped.
    if (entry.path.rewrite || entry.path.path != *result) {
        int n = vault;
        if (registry.StorePath(&n, entry.path.stored, *result).ok())
            vaults_.SetCurrentStored(registry.Vault(n).path.stored);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Construction

void dropFrame::BuildVaultRegistry()
{
    fx::VaultRegistry& registry = vaults_.Registry();
    registry.Load();
    if (registry.Count() == 0) {
        const fx::RegistryResult created = registry.Create();
        if (!created.ok())
            ReportRegistryFailure(created);
    }
    vaults_.Start();
    ShowVaultEntries();
    selectVaultInChoice(vaults_.Current());
}

void dropFrame::OpenStartupVault()
{
    const std::optional<wxString> result = SwitchToVault(vaults_.Current(), fx::DropboxFolder(), true);
    if (!result) {
        // No box: the window opens with the note in the file list's place,
        // which says where the vault was looked for and the two ways on.
        SetNoVaultNote(fx::Status::CurrentMissing, lastTried_);
        vaultMissing_ = true;
    }
    ShowVaultState();
    SetVaultStatus(result);
}

// ---------------------------------------------------------------------------
// Switching vaults

void dropFrame::OnVaultChoice(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity) {
        selectVaultInChoice(vaults_.Current());
        return;
    }
    int vault = vaults_.VaultAt(vaultChoice_->GetSelection());
    if (vault == vaults_.Current())
        return;
    // The registry as it is now decides which vault the entry stands for.
    fx::VaultRegistry& registry = vaults_.Registry();
    const fx::RegistryResult selected = registry.Select(&vault, registry.Vault(vault).path.stored);
    if (!selected.ok()) {
        ReportRegistryFailure(selected);
        selectVaultInChoice(vaults_.Current());
        return;
    }
    vaults_.SetCurrent(vault, vaults_.CurrentStored());
    const std::optional<wxString> result = SwitchToVault(vault, wxString(), false);
    if (!result) {
        SetNoVaultNote(fx::Status::CurrentMissing, lastTried_);
        ShowVaultMissing(fx::Status::CurrentMissing, lastTried_);
    }
    ShowVaultState();
    SetVaultStatus(result);
    SyncChoice();
}

// ---------------------------------------------------------------------------
// Vault commands

std::optional<wxString> dropFrame::pickVaultDirectory()
{
    wxString dir;
    for (;;) {
        // In the home folder (not the toolkit's "Recent", where a typed path
        // is not taken).
        wxDirDialog picker(fileList_, fx::Title(fx::Label::PickVault), wxGetHomeDir(), wxDD_DEFAULT_STYLE);
        if (picker.ShowModal() != wxID_OK)
            return std::nullopt;
        dir = picker.GetPath();
        // A folder of the user's own files is no vault: its files would be
        // listed (and could be deleted) as vault files.  Asked; No picks again.
        if (!fx::IsPlainFolder(dir) || Ask(this, fx::Describe(fx::Question::NotVaultYet, dir)))
            break;
    }
    VaultOpening opening;
    opening.path = dir;
    opening.closeOnFailure = false;
    return openVault(fileList_, opening);
}

void dropFrame::OnAddVault(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    const std::optional<wxString> opened = pickVaultDirectory();
    ShowVaultState();
    if (!opened)
        return;
    const wxString& result = *opened;

    const wxString name = fx::VaultNameFromPath(result);
    int vault = 0;
    fx::VaultRegistry& registry = vaults_.Registry();
    const fx::RegistryResult added = registry.Add(result, name, &vault);
    if (!added.ok()) {
        // The folder is open but not registered; the registry stays as it was.
        ReportRegistryFailure(added);
        ReloadRegistry();
        SetVaultStatus(opened);
        return;
    }
    SetVaultStatus(opened);
    vaults_.SetCurrent(vault, registry.Vault(vault).path.stored);
    vaults_.Added(name, vault);
    ShowVaultEntries();
    SyncChoice();
}

void dropFrame::OnRenameVault(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    wxDialog dlg(this, wxID_ANY, fx::Title(fx::Label::RenameVault), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    const int selected = vaultChoice_->GetSelection();
    const wxString current = selected == wxNOT_FOUND ? wxString() : vaultChoice_->GetString(selected);

    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(&dlg, wxID_ANY, fx::Text(fx::Label::RenameVault), wxDefaultPosition, wxDefaultSize, 0,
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
    auto* ok = new wxButton(&dlg, wxID_OK, _("&OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(new wxButton(&dlg, wxID_CANCEL, _("&Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    dlg.SetSizerAndFit(column);
    if (dlg.ShowModal() != wxID_OK)
        return;

    const wxString name = text->GetValue();
    int vault = vaults_.Current();
    const fx::RegistryResult renamed = vaults_.Registry().Rename(&vault, vaults_.CurrentStored(), name);
    if (!renamed.ok()) {
        ReportRegistryFailure(renamed);
        return;
    }
    // The entry keeps its place under its new name.
    vaults_.SetCurrent(vault, vaults_.CurrentStored());
    vaults_.Renamed(name);
    ShowVaultEntries();
    SyncChoice();
}

void dropFrame::OnForgetVault(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // A stored current vault outside the registry is shown as "DropBox"; forgetting
    // it would drop the highest registered vault instead, so it is refused as well.
    if (vaults_.Current() == 0 || vaults_.Current() >= vaults_.Count()) {
        wxMessageBox(wxGetTranslation(fx::kCannotForgetText), wxGetTranslation(fx::kCannotForgetCaption),
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    if (!Ask(this, fx::Describe(fx::Question::ForgetVault)))
        return;

    int vault = vaults_.Current();
    const fx::RegistryResult forgotten = vaults_.Registry().Forget(&vault, vaults_.CurrentStored());
    if (!forgotten.ok()) {
        ReportRegistryFailure(forgotten);
        return;
    }
    vaults_.Forgotten(vault);
    vaults_.SetCurrent(0, vaults_.CurrentStored());
    ShowVaultEntries();
    vaultChoice_->SetSelection(0);

    const std::optional<wxString> result = SwitchToVault(0, wxString(), false);
    if (!result) {
        SetNoVaultNote(fx::Status::CurrentMissing, lastTried_);
        ShowVaultMissing(fx::Status::CurrentMissing, lastTried_);
    }
    ShowVaultState();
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
        if (!session_.OpenPath())
            SetNoVaultNote(fx::Status::DropboxMissing, opening.tried);
        ShowVaultMissing(fx::Status::DropboxMissing, opening.tried);
        ShowVaultState();
        if (!session_.OpenPath())
            SetVaultStatus(result);
        return;
    }
    ShowVaultState();
    fx::VaultRegistry& registry = vaults_.Registry();
    const fx::RegistryResult reset = registry.ResetDropbox(*result, opening.remember);
    if (!reset.ok())
        ReportRegistryFailure(reset);
    vaults_.SetCurrent(0, registry.Vault(0).path.stored);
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
    if (app->keychainMoved || keychain_.InProgramFolder()) {
        ShowError(this, fx::Describe(fx::Status::AlreadyMoved));
        return;
    }
    // A folder of the system or of others is refused before anything is asked.
    const wxString folder = wxFileName(fx::ProgramFolderKeychainPath()).GetPath();
    const wxString refused = fx::SystemFolderProblem(folder);
    if (!refused.empty()) {
        ShowError(this, fx::Describe(fx::Status::MoveFailed, fx::MoveRefusal(fx::MoveResult::SystemFolder, folder, refused)));
        return;
    }
    if (!Ask(this, fx::Describe(fx::Question::MoveKeychain)))
        return;

    wxString reason;
    const wxString before = keychain_.Path();
    const fx::MoveResult moved = keychain_.Move(&reason);
    if (moved != fx::MoveResult::Moved) {
        // Nothing reached the program folder, so the keychain in use is still
        // the per-user file: it must not count as moved.
        ShowError(this, fx::Describe(fx::Status::MoveFailed, fx::MoveRefusal(moved, folder, reason)));
        return;
    }
    // An unlocked keychain stays unlocked, and a remembered passphrase stays
    // remembered, under the keychain's new path.
    if (!fx::KeychainMoved(before, keychain_.Path()))
        wxLogWarning(_("The login keyring kept the passphrase under the keychain's old path"));
    keyList_->LoadKeys();
    app->keychainMoved = true;
}
