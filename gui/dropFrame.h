// SPDX-License-Identifier: Apache-2.0
// The main window.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <wx/frame.h>

#include "core/config/Keychain.h"
#include "core/config/VaultRegistry.h"
#include "gui/VaultChoices.h"
#include "core/vault/VaultSession.h"

class FileCommands;
class KeyCommands;
class KeychainCommands;
class ferKey;
class ferList;
class wxChoice;
class wxMenu;
class wxPanel;
class wxScrolledWindow;
class wxBoxSizer;
class wxSizer;
class wxSizerItem;
class wxStaticText;
namespace fx { class PageFetch; }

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
    ID_EDIT_KEY = 6016,
    ID_DELETE_KEY = 6017,
    ID_DELETE_FILE = 6018,
    ID_SELECT_ALL = 6019,
    ID_CHECK_FOR_UPDATES = 6030,
    ID_NEW_WINDOW = 6031,
    ID_PROTECT_KEYCHAIN = 6032,
    ID_CHANGE_PASSPHRASE = 6033,
    ID_REMOVE_PROTECTION = 6034,
    ID_LOCK_KEYCHAIN = 6035,
    ID_UNLOCK_KEYCHAIN = 6036,
    ID_ADD_FOLDER = 6040,
    ID_CREATE_KEY = 5100,   // the toolkit's OK id
    ID_EXPORT_KEY = 5103,   // the toolkit's Yes id
};

class dropFrame : public wxFrame {
public:
    // `keychain`: the program's, which the window and its lists use (it
    // outlives the window).
    dropFrame(fx::InstalledKeychain& keychain, wxWindow* parent, const wxString& title, const wxPoint& pos,
              const wxSize& size);
    ~dropFrame() override;

    // The window's parts.
    ferList* FileList() const { return fileList_; }
    ferKey* KeyList() const { return keyList_; }
    // The commands on the keys, which the key list and the key handlers forward to.
    KeyCommands* Keys() const { return keyCommands_.get(); }
    // The commands on the keychain's protection (the File menu's, and the unlock at start).
    KeychainCommands* Protection() const { return keychainCommands_.get(); }
    // The File menu's protection items enabled as the keychain's state is
    // in this process now: Protect while it is not protected, Change,
    // Remove and Lock while it is unlocked, Unlock while it is locked.
    void ShowKeychainState();
    wxChoice* VaultChoice() const { return vaultChoice_; }
    wxMenu* FileMenu() const { return fileMenu_; }
    wxPanel* Panel() const;
    // The open vault: its folder and index.
    fx::VaultSession& Session() { return session_; }

    // The registry as the window last read it: how many vaults it holds, and
    // the current one (-1: the open vault is no longer registered, another
    // process forgot it).
    int VaultCount() const { return vaults_.Count(); }
    int CurrentVault() const { return vaults_.Current(); }
    // True when the start-up vault could not be opened (the list is hidden
    // at the first idle moment).
    bool VaultMissing() const { return vaultMissing_; }
    // Selects the choice's entry of registered vault `vault` ("DropBox" for
    // 0 or an unlisted one, none for -1).
    void selectVaultInChoice(int vault);
    // What the file list's place shows while no vault is open: where the
    // vault was looked for and the two ways on (hidden while one is open).
    wxStaticText* NoVaultNote() const { return noVaultNote_; }

    // Command handlers.
    void OnQuit(wxCommandEvent& event);
    void OnCreateKey(wxCommandEvent& event);
    void OnExportKey(wxCommandEvent& event);
    void OnAddVault(wxCommandEvent& event);
    void OnTour(wxCommandEvent& event);
    void OnHomePage(wxCommandEvent& event);
    void OnAddFile(wxCommandEvent& event);
    void OnAddFolder(wxCommandEvent& event);
    void OnDecryptFile(wxCommandEvent& event);
    void OnCheckVault(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnRenameVault(wxCommandEvent& event);
    void OnForgetVault(wxCommandEvent& event);
    void OnMoveKeychain(wxCommandEvent& event);
    void OnResetDropboxPath(wxCommandEvent& event);
    void OnVaultChoice(wxCommandEvent& event);
    void OnEditKey(wxCommandEvent& event);
    void OnDeleteKey(wxCommandEvent& event);
    // The Delete key and Vault › Delete File: the selected key when the key
    // list has the focus, else the selected files.
    void OnDeleteFile(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    // Help › Check for Updates: turns the start-up check on or off.
    void OnCheckForUpdates(wxCommandEvent& event);
    // File › Protect Keychain, Change Passphrase, Remove Protection, Lock
    // Keychain and Unlock Keychain.
    void OnKeychainCommand(wxCommandEvent& event);
    // File › New Window: another main window on the same keychain, a little
    // below and to the right of this one.
    void OnNewWindow(wxCommandEvent& event);
    // F6 and Shift+F6: the focus to the next or previous region of the
    // window (toolbar; vault and key row; file list; buttons).
    void OnCharHook(wxKeyEvent& event);
    void OnFirstIdle(wxIdleEvent& event);
    // Another window or ferroxctl may have changed the keychain meanwhile:
    // on activation the installed configuration and the registry are read again.
    void OnActivate(wxActivateEvent& event);
    void CheckForUpdate();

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
    // Construction steps (vault registry code): fill and select the vault
    // choice from the registry (creating it on first start), and open the
    // current vault with its status text and messages.
    void BuildVaultRegistry();
    void OpenStartupVault();

    // The vault choice shows the entries of the vaults' model anew.
    void ShowVaultEntries();
    // Add Vault's folder, picked and opened; none when cancelled or not opened.
    std::optional<wxString> pickVaultDirectory();
    // The status line for the open vault, or none.
    void SetVaultStatus(const std::optional<wxString>& opened);
    // Says that the vault could not be opened (`said`: which one).
    void ShowVaultMissing(fx::Status said, const wxString& dir);
    // The note's text: the vault (`said`) looked for at `dir` is not there.
    void SetNoVaultNote(fx::Status said, const wxString& dir);
    // The file list while a vault is open, else the note in its place.
    void ShowVaultState();
    // The note's text wrapped to the width it has.
    void WrapNoVaultNote();

    // Re-reads the registry and brings the vault choice, the vault count
    // and the current vault in step with it.  Returns false (after saying why) when the
    // keychain could not be read.
    bool ReloadRegistry();
    void SyncChoice();
    // Says why a registry change did not happen; reloads after "Gone".
    void ReportRegistryFailure(const fx::RegistryResult& result);
    // Opens the registry's vault `vault` as a switch: a failure leaves no vault open.
    std::optional<wxString> SwitchToVault(int vault, const wxString& defaultPath, bool keepListShown);

    // The regions F6 moves between, in their order; -1 when the focus is in none.
    int FocusRegion() const;
    void FocusRegionAt(int region);

    // Layout on small screens.
    void RememberBorders(wxSizer* sizer);
    wxSize LayOut(Fit fit, const wxSize& area);  // the minimum outer size it needs
    std::vector<std::pair<wxSizerItem*, int>> borders_;  // every panel item with its standard border
    wxBoxSizer* buttonRows_ = nullptr;
    wxScrolledWindow* scroller_ = nullptr;  // the panel
    Fit fit_ = Fit::Standard;

    fx::InstalledKeychain& keychain_;
    // The commands on the open vault's files, which the file list forwards to.
    std::unique_ptr<FileCommands> fileCommands_;
    // The commands on the keychain's keys, which the key list forwards to.
    std::unique_ptr<KeyCommands> keyCommands_;
    // The commands on the keychain's protection.
    std::unique_ptr<KeychainCommands> keychainCommands_;
    // The open vault; the lists use it, and it is closed before they go.
    fx::VaultSession session_;
    ferList* fileList_ = nullptr;
    ferKey* keyList_ = nullptr;
    wxChoice* vaultChoice_ = nullptr;
    wxStaticText* noVaultNote_ = nullptr;
    wxString noVaultText_;     // the note's text, unwrapped
    wxString noVaultWrapped_;  // ... as it was last wrapped
    int noVaultWidth_ = -1;    // ... to this width
    wxMenu* fileMenu_ = nullptr;
    bool vaultMissing_ = false;
    // The start-up check's fetch of the version page; gone with the window.
    std::shared_ptr<fx::PageFetch> updateFetch_;

    // The registry, the choice's entries and the open vault's number.
    VaultChoices vaults_;
    // The vault directory the last switch looked for.
    wxString lastTried_;

    wxDECLARE_EVENT_TABLE();
};
