// The vault choice, the start-up opening of the current vault and the vault
// commands of the main window.
#include "gui/dropFrame.h"
#include "gui/ferKey.h"

#include <cstdint>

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
#include "core/config/Keychain.h"
#include "gui/VaultOpening.h"
#include "core/config/VaultRegistry.h"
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

void ShowVaultMissing(wxWindow* parent, const wxString& text)
{
    wxMessageBox(text, "Vault Missing", wxOK | wxICON_INFORMATION, parent);
}

const char* const kCurrentVaultMissing = "Cannot locate the current vault's directory.";

} // namespace

// ---------------------------------------------------------------------------
// Vault choice

void dropFrame::selectVaultInChoice(int vault)
{
    if (vault != 0) {
        for (int i = 1; i < static_cast<int>(vaultChoice->GetCount()); ++i) {
            if (VaultOf(vaultChoice, i) == vault) {
                vaultChoice->SetSelection(i);
                return;
            }
        }
    }
    vaultChoice->SetSelection(0);
}

void dropFrame::addVaultToChoice(const wxString& name, int vault)
{
    // Sorted by character codes after the fixed "DropBox" entry; equal names go last.
    for (int i = 1; i < static_cast<int>(vaultChoice->GetCount()); ++i) {
        if (name.compare(vaultChoice->GetString(i)) < 0) {
            vaultChoice->Insert(name, i, AsClientData(vault));
            return;
        }
    }
    vaultChoice->Append(name, AsClientData(vault));
}

void dropFrame::removeVaultFromChoice(int vault)
{
    if (vault == 0)
        return;
    int i = 1;
    while (i < static_cast<int>(vaultChoice->GetCount())) {
        const int v = VaultOf(vaultChoice, i);
        if (v == vault) {
            vaultChoice->Delete(i);
            vaultChoice->SetSelection(0);
            continue;  // the next entry now sits at i
        }
        if (v > vault)
            vaultChoice->SetClientData(i, AsClientData(v - 1));
        ++i;
    }
}

void dropFrame::SetVaultStatus(const wxString& result)
{
    SetStatusText("Vault: " + result, 0);
}

// ---------------------------------------------------------------------------
// Construction

void dropFrame::BuildVaultRegistry()
{
    wxConfigBase* cfg = fx::Keychain();
    numVaults = cfg->ReadLong(fx::kNumVaultsKey, 0);
    curVault = cfg->ReadLong(fx::kCurVaultKey, 0);

    if (numVaults == 0) {
        cfg->Write(fx::VaultPathKey(0), fx::DropboxFolder());
        cfg->Write(fx::VaultNameKey(0), "DropBox");
        curVault = 0;
        numVaults = 1;
        cfg->Write(fx::kNumVaultsKey, numVaults);
        cfg->Write(fx::kCurVaultKey, curVault);
        fx::SaveKeychain();
    } else {
        for (int n = 1; n < numVaults; ++n)
            addVaultToChoice(cfg->Read(fx::VaultNameKey(n), "Unknown"), n);
    }
    selectVaultInChoice(curVault);
}

void dropFrame::OpenStartupVault()
{
    wxConfigBase* cfg = fx::Keychain();
    const wxString dropbox = fx::DropboxFolder();
    wxString path = cfg->Read(fx::VaultPathKey(curVault), dropbox);
    const wxString result = openVault(fileList, path, path == dropbox, true, true);
    if (result != kNotSet) {
        cfg->Write(fx::VaultPathKey(curVault), result);
        fx::SaveKeychain();
    } else {
        ShowVaultMissing(this, kCurrentVaultMissing);
        vaultMissing = true;
    }
    SetVaultStatus(result);
}

// ---------------------------------------------------------------------------
// Switching vaults

void dropFrame::OnVaultChoice(wxCommandEvent&)
{
    const int vault = VaultOf(vaultChoice, vaultChoice->GetSelection());
    if (vault == curVault)
        return;
    wxConfigBase* cfg = fx::Keychain();
    curVault = vault;
    cfg->Write(fx::kCurVaultKey, curVault);
    fx::SaveKeychain();

    wxString path = cfg->Read(fx::VaultPathKey(vault), wxString());
    const wxString result = openVault(fileList, path, path == fx::DropboxFolder(), true, false);
    if (result == kNotSet)
        ShowVaultMissing(this, kCurrentVaultMissing);
    SetVaultStatus(result);
}

// ---------------------------------------------------------------------------
// Vault commands

wxString dropFrame::pickVaultDirectory()
{
    wxDirDialog picker(fileList, "Select a Directory to be a Vault", wxEmptyString,
                       wxDD_DEFAULT_STYLE);
    if (picker.ShowModal() != wxID_OK)
        return wxString();
    wxString path = picker.GetPath();
    return openVault(fileList, path, false, true, false);
}

void dropFrame::OnAddVault(wxCommandEvent&)
{
    const wxString result = pickVaultDirectory();
    if (result.empty() || result == kNotSet)
        return;
    SetVaultStatus(result);

    const wxString name = fx::VaultNameFromPath(result);
    addVaultToChoice(name, numVaults);

    wxConfigBase* cfg = fx::Keychain();
    cfg->Write(fx::VaultPathKey(numVaults), result);
    cfg->Write(fx::VaultNameKey(numVaults), name);
    curVault = numVaults;
    ++numVaults;
    cfg->Write(fx::kNumVaultsKey, numVaults);
    cfg->Write(fx::kCurVaultKey, curVault);
    fx::SaveKeychain();

    selectVaultInChoice(curVault);
}

void dropFrame::OnRenameVault(wxCommandEvent&)
{
    wxDialog dlg(this, wxID_ANY, "Rename Current Vault", wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE, "dialog");
    const int selected = vaultChoice->GetSelection();
    const wxString current = selected == wxNOT_FOUND ? wxString() : vaultChoice->GetString(selected);

    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(&dlg, wxID_ANY, "Vault Name:", wxDefaultPosition, wxDefaultSize,
                                  0, "staticText"),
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
    if (selected != wxNOT_FOUND)
        vaultChoice->SetString(selected, name);
    fx::Keychain()->Write(fx::VaultNameKey(curVault), name);
    fx::SaveKeychain();
}

void dropFrame::OnForgetVault(wxCommandEvent&)
{
    // A stored current vault outside the registry is shown as "DropBox"; forgetting
    // it would drop the highest registered vault instead, so it is refused as well.
    if (curVault <= 0 || curVault >= numVaults) {
        wxMessageBox("Cannot forget the Dropbox Vault", "Cannot Forget", wxOK | wxICON_EXCLAMATION,
                     this);
        return;
    }
    if (wxMessageBox("Are you sure you want to forget the current vault?", "Forget Vault?",
                     wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;

    wxConfigBase* cfg = fx::Keychain();
    fx::CompactVaults(cfg, curVault, numVaults);
    removeVaultFromChoice(curVault);
    curVault = 0;
    --numVaults;
    cfg->Write(fx::kNumVaultsKey, numVaults);
    cfg->Write(fx::kCurVaultKey, curVault);
    fx::SaveKeychain();

    wxString path = cfg->Read(fx::VaultPathKey(0), wxString());
    const wxString result = openVault(fileList, path, path == fx::DropboxFolder(), true, false);
    if (result == kNotSet)
        ShowVaultMissing(this, kCurrentVaultMissing);
    SetVaultStatus(result);
}

void dropFrame::OnResetDropboxPath(wxCommandEvent&)
{
    wxConfigBase* cfg = fx::Keychain();
    wxString dropbox = fx::DropboxFolder();
    cfg->Write(fx::VaultPathKey(0), dropbox);
    cfg->Write("/General/vaultDir", wxString());
    fx::SaveKeychain();

    const wxString result = openVault(fileList, dropbox, true, false, false);
    if (result != kNotSet) {
        cfg->Write(fx::VaultPathKey(0), result);
        fx::SaveKeychain();
        // The stored current vault stays: the next start reopens the vault it names.
        curVault = 0;
        vaultChoice->SetSelection(0);
    } else {
        ShowVaultMissing(this, "Cannot locate the Dropbox vault's directory.");
    }
    SetVaultStatus(result);
}

// ---------------------------------------------------------------------------
// Move Keychain

void dropFrame::OnMoveKeychain(wxCommandEvent&)
{
    ferrox* app = TheApp();
    if (!app)
        return;
    if (app->keychainMoved) {
        wxMessageBox("Keychain has already been moved", "Already Moved", wxOK | wxICON_EXCLAMATION,
                     this);
        return;
    }
    if (wxMessageBox("Moving the Keychain file moves the entire theFerrox config to the same folder "
                     "as theFerrox program.\nAre you sure you want to do this?",
                     "Are You Sure?", wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;

    const wxString folder = wxFileName(fx::ProgramFolderKeychainPath()).GetPath();
    wxString reason;
    const fx::MoveResult moved = fx::MoveKeychain(&reason);
    if (moved != fx::MoveResult::Moved) {
        // Nothing reached the program folder, so the keychain in use is still
        // the per-user file: it must not count as moved.
        wxMessageBox(fx::MoveRefusal(moved, folder, reason), "Could Not Move Keychain",
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    if (g_keyList)
        g_keyList->LoadKeys();
    app->keychainMoved = true;
}
