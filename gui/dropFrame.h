// SPDX-License-Identifier: Apache-2.0
// The main window.
#pragma once

#include <utility>
#include <vector>

#include <wx/frame.h>

#include "core/config/VaultRegistry.h"

class ferList;
class wxChoice;
class wxMenu;
class wxPanel;
class wxScrolledWindow;
class wxBoxSizer;
class wxSizer;
class wxSizerItem;

enum {
    ID_VIDEO_HELP = 5999,
    ID_ADD_VAULT_MENU = 6002,
    ID_RENAME_VAULT = 6003,
    ID_FORGET_VAULT = 6004,
    ID_MOVE_KEYCHAIN = 6005,
    ID_RESET_DROPBOX = 6006,
    ID_HOME_PAGE = 6007,
    ID_TOUR = 6010,
    ID_ADD_VAULT_TOOL = 6011,
    ID_VAULT_CHOICE = 6012,
    ID_ADD_FILE = 6013,
    ID_DECRYPT_FILE = 6014,
    ID_CHECK_VAULT = 6015,
    ID_CREATE_KEY = 5100,   // the toolkit's OK id
    ID_EXPORT_KEY = 5103,   // the toolkit's Yes id
};

class dropFrame : public wxFrame {
public:
    dropFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size);
    ~dropFrame() override;

    // Members, as the window keeps them.
    ferList* fileList = nullptr;
    bool vaultMissing = false;
    wxChoice* vaultChoice = nullptr;
    wxMenu* fileMenu = nullptr;
    int numVaults = 0;
    int curVault = 0;   // -1: the open vault is no longer registered (another process forgot it)
    wxPanel* panel = nullptr;

    // Vault choice operations.
    void selectVaultInChoice(int vault);
    void addVaultToChoice(const wxString& name, int vault);
    void removeVaultFromChoice(int vault);
    wxString pickVaultDirectory();
    void SetVaultStatus(const wxString& result);

    // Command handlers.
    void OnQuit(wxCommandEvent& event);
    void OnCreateKey(wxCommandEvent& event);
    void OnExportKey(wxCommandEvent& event);
    void OnAddVault(wxCommandEvent& event);
    void OnTour(wxCommandEvent& event);
    void OnHomePage(wxCommandEvent& event);
    void OnAddFile(wxCommandEvent& event);
    void OnDecryptFile(wxCommandEvent& event);
    void OnCheckVault(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnRenameVault(wxCommandEvent& event);
    void OnForgetVault(wxCommandEvent& event);
    void OnMoveKeychain(wxCommandEvent& event);
    void OnResetDropboxPath(wxCommandEvent& event);
    void OnVaultChoice(wxCommandEvent& event);
    void OnFirstIdle(wxIdleEvent& event);
    // Another window or ferroxctl may have changed the keychain meanwhile:
    // on activation the installed configuration and the registry are read again.
    void OnActivate(wxActivateEvent& event);
    void CheckForUpdate();

    // Construction steps (vault registry code): fill and select the vault
    // choice from the registry (creating it on first start), and open the
    // current vault with its status text and messages.
    void BuildVaultRegistry();
    void OpenStartupVault();

    // The smallest outer size at which the file list shows five rows.
    wxSize MinimumFrameSize() const;

    // How the window makes room on a small screen, least change first: the
    // standard layout; tight spacing with the two button rows side by side;
    // the toolbar without its text labels; the panel scrolling.
    enum class Fit { Standard, Tight, NoToolLabels, Scrolled };
    // Lays the window out in the first way whose minimum size fits `area`
    // (the outer size a screen's work area allows) and returns that way.
    Fit FitInto(const wxSize& area);
    Fit CurrentFit() const { return fit_; }

private:
    // Re-reads the registry and brings the vault choice, numVaults and
    // curVault in step with it.  Returns false (after saying why) when the
    // keychain could not be read.
    bool ReloadRegistry();
    void SyncChoice();
    // Says why a registry change did not happen; reloads after "Gone".
    void ReportRegistryFailure(const fx::RegistryResult& result);
    // Opens the registry's vault `vault` as a switch: a failure leaves no vault open.
    wxString SwitchToVault(int vault, const wxString& defaultPath, bool keepListShown);

    // Layout on small screens.
    void RememberBorders(wxSizer* sizer);
    wxSize LayOut(Fit fit, const wxSize& area);  // the minimum outer size it needs
    std::vector<std::pair<wxSizerItem*, int>> borders_;  // every panel item with its standard border
    wxBoxSizer* buttonRows_ = nullptr;
    wxScrolledWindow* scroller_ = nullptr;  // the panel
    Fit fit_ = Fit::Standard;

    fx::VaultRegistry registry_;
    // The stored path text of the current vault: how registry changes name it.
    wxString curStored_;

    wxDECLARE_EVENT_TABLE();
};
