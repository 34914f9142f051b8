// SPDX-License-Identifier: Apache-2.0
// The main window: toolbar, menus, status line and the panel with the vault
// choice, the key list, the file list and the two image buttons.
#include "gui/dropFrame.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <wx/translation.h>
#include <wx/accel.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/renderer.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "gui/Accessible.h"
#include "gui/Images.h"
#include "gui/Activity.h"
#include "gui/PickerFolder.h"
#include "core/config/Keychain.h"
#include "core/config/UpdateSetting.h"
#include "core/config/WindowGeometry.h"
#include "core/keys/KeyMessages.h"
#include "core/keys/Protection.h"
#include "core/vault/Outcome.h"
#include "gui/FileCommands.h"
#include "gui/FileDrop.h"
#include "gui/KeyCommands.h"
#include "gui/KeychainCommands.h"
#include "gui/MainWindowWidgets.h"
#include "gui/VaultOpening.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"
#include "gui/WindowPlacement.h"
#include "gui/ferrox.h"

wxBEGIN_EVENT_TABLE(dropFrame, wxFrame)
    EVT_MENU(wxID_EXIT, dropFrame::OnQuit)
    EVT_MENU(ID_CREATE_KEY, dropFrame::OnCreateKey)
    EVT_MENU(ID_EXPORT_KEY, dropFrame::OnExportKey)
    EVT_MENU(ID_ADD_VAULT_TOOL, dropFrame::OnAddVault)
    EVT_MENU(ID_TOUR, dropFrame::OnTour)
    EVT_MENU(ID_HOME_PAGE, dropFrame::OnHomePage)
    EVT_BUTTON(ID_ADD_FILE, dropFrame::OnAddFile)
    EVT_BUTTON(ID_DECRYPT_FILE, dropFrame::OnDecryptFile)
    EVT_MENU(wxID_ABOUT, dropFrame::OnAbout)
    EVT_MENU(ID_ADD_VAULT_MENU, dropFrame::OnAddVault)
    EVT_MENU(ID_RENAME_VAULT, dropFrame::OnRenameVault)
    EVT_MENU(ID_FORGET_VAULT, dropFrame::OnForgetVault)
    EVT_MENU(ID_CHECK_VAULT, dropFrame::OnCheckVault)
    EVT_MENU(ID_MOVE_KEYCHAIN, dropFrame::OnMoveKeychain)
    EVT_MENU(ID_RESET_DROPBOX, dropFrame::OnResetDropboxPath)
    EVT_MENU(ID_VIDEO_HELP, dropFrame::OnTour)
    EVT_CHOICE(ID_VAULT_CHOICE, dropFrame::OnVaultChoice)
    EVT_MENU(ID_EDIT_KEY, dropFrame::OnEditKey)
    EVT_MENU(ID_DELETE_KEY, dropFrame::OnDeleteKey)
    EVT_MENU(ID_ADD_FILE, dropFrame::OnAddFile)
    EVT_MENU(ID_ADD_FOLDER, dropFrame::OnAddFolder)
    EVT_MENU(ID_DECRYPT_FILE, dropFrame::OnDecryptFile)
    EVT_MENU(ID_DELETE_FILE, dropFrame::OnDeleteFile)
    EVT_MENU(ID_SELECT_ALL, dropFrame::OnSelectAll)
    EVT_MENU(ID_CHECK_FOR_UPDATES, dropFrame::OnCheckForUpdates)
    EVT_MENU(ID_NEW_WINDOW, dropFrame::OnNewWindow)
    EVT_MENU(ID_PROTECT_KEYCHAIN, dropFrame::OnKeychainCommand)
    EVT_MENU(ID_CHANGE_PASSPHRASE, dropFrame::OnKeychainCommand)
    EVT_MENU(ID_REMOVE_PROTECTION, dropFrame::OnKeychainCommand)
    EVT_MENU(ID_LOCK_KEYCHAIN, dropFrame::OnKeychainCommand)
    EVT_MENU(ID_UNLOCK_KEYCHAIN, dropFrame::OnKeychainCommand)
    EVT_CHAR_HOOK(dropFrame::OnCharHook)
wxEND_EVENT_TABLE()

namespace {

const wxColour kToolbarColour(102, 102, 102);
const wxColour kPanelColour(119, 144, 192);
// The panel's texts: black on the panel's blue is 6.5:1, whatever the theme's
// own text colour (the dark themes' white would be 3.2:1).
const wxColour kPanelTextColour(0, 0, 0);

wxStaticText* MakeText(wxWindow* parent, const wxString& text)
{
    auto* label = new wxStaticText(parent, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, 0,
                                   "staticText");
    label->SetForegroundColour(kPanelTextColour);
    return label;
}

wxStaticText* MakeLabel(wxWindow* parent, const wxString& text, const wxFont& bold)
{
    wxStaticText* label = MakeText(parent, text);
    label->SetFont(bold);
    return label;
}

// A menu item with no help text at all: the toolkit gives items with standard
// ids (such as Exit) a help text of its own when none is set.
class ItemWithoutHelp : public wxMenuItem {
public:
    ItemWithoutHelp(wxMenu* menu, int id, const wxString& label) : wxMenuItem(menu, id, label)
    {
        m_help.clear();
    }
};

// The mnemonic letter of a menu label ("E&xit": 'x'), lower case; 0 for none.
wxUniChar MnemonicOf(const wxString& label)
{
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&')
            continue;
        if (label[i + 1] == '&') {
            ++i;  // "&&": an ampersand of the text
            continue;
        }
        return wxString(label[i + 1]).Lower()[0];
    }
    return 0;
}

// Gives each of the items `ids` of `menu` a mnemonic that no other item of
// the menu has: the first letter of one of its words if one is free, else
// any free letter of it.  The words are the core's, in any language, so the
// letters are chosen here rather than written into them.
template <size_t N>
void GiveMnemonics(wxMenu* menu, const int (&ids)[N])
{
    std::vector<wxUniChar> taken;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        const wxUniChar key = MnemonicOf(item->GetItemLabel());
        if (key != 0)
            taken.push_back(key);
    }
    const auto isFree = [&taken](wxUniChar c) {
        return wxIsalpha(c) && std::find(taken.begin(), taken.end(), wxString(c).Lower()[0]) == taken.end();
    };
    for (int id : ids) {
        wxMenuItem* item = menu->FindItem(id);
        if (!item || MnemonicOf(item->GetItemLabel()) != 0)
            continue;
        const wxString label = item->GetItemLabel();
        size_t at = wxString::npos;
        for (size_t i = 0; i < label.length() && at == wxString::npos; ++i) {
            if ((i == 0 || label[i - 1] == ' ') && isFree(label[i]))
                at = i;
        }
        for (size_t i = 0; i < label.length() && at == wxString::npos; ++i) {
            if (isFree(label[i]))
                at = i;
        }
        if (at == wxString::npos)
            continue;
        taken.push_back(wxString(label[at]).Lower()[0]);
        item->SetItemLabel(label.Left(at) + "&" + label.Mid(at));
    }
}

// A tool with its visible label (which may carry blanks for spacing) and the
// name screen readers and its tool tip give it.
void AddPushTool(wxToolBar* toolbar, int id, const wxString& label, const wxString& image, const wxString& name)
{
    toolbar->AddTool(id, label, LoadResourceBitmap(image), wxNullBitmap, wxITEM_NORMAL,
                     wxEmptyString, wxEmptyString);
    a11y::NameTool(toolbar, id, name);
}

// The status line, which screen readers find by its role and read by its
// name: the text it shows, whoever sets it (the open vault, a menu item's help).
class StatusLine : public wxStatusBar {
public:
    using wxStatusBar::wxStatusBar;

protected:
    void DoUpdateStatusText(int field) override
    {
        wxStatusBar::DoUpdateStatusText(field);
        if (field == 0)
            a11y::SetStatusText(this, GetStatusText(0));
    }
};

// The height at which a file list shows its header and `rows` rows.
int FileListHeight(const ferList* list, int rows)
{
    // The header, the rows and the table's frame.
    return wxRendererNative::Get().GetHeaderButtonHeight(const_cast<ferList*>(list)) + rows * list->RowHeight() + 6;
}

constexpr int kMinimumRows = 5;

// The border of a panel item in the tight layout: a thin gap between
// controls, none around a sizer that holds nothing.
int TightBorder(const wxSizerItem& item, int standard)
{
    if (item.IsSizer() && item.GetSizer()->IsEmpty())
        return 0;
    return std::min(standard, 2);
}

// The panel: its content scrolls once a scroll rate is set; until then it is
// laid out in the panel's own size, as in a plain panel.
class ContentPanel : public wxScrolledWindow {
public:
    using wxScrolledWindow::wxScrolledWindow;

    wxSize GetBestVirtualSize() const override
    {
        int x = 0, y = 0;
        GetScrollPixelsPerUnit(&x, &y);
        return x || y ? wxScrolledWindow::GetBestVirtualSize() : GetClientSize();
    }
};

bool Fits(const wxSize& size, const wxSize& area)
{
    return size.x <= area.x && size.y <= area.y;
}

} // namespace

MainWindowWidgets BuildMainWindowWidgets(wxFrame& frame, const MainWindowHooks& hooks)
{
    // The toolbar; its tools are added below, in their order on screen.
    MainWindowWidgets w;
    wxToolBar* toolbar = w.toolbar = frame.CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | wxTAB_TRAVERSAL, wxID_ANY, "toolbar");
    toolbar->SetBackgroundColour(kToolbarColour);

    // The panel that fills the frame and holds every control.
    auto* mainSizer = w.mainSizer = new wxBoxSizer(wxVERTICAL);
    // The panel scrolls only when even the tight layout is too big for the screen.
    w.panel = new ContentPanel(&frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxNO_BORDER | wxHSCROLL | wxVSCROLL, "panel");
    w.panel->SetScrollRate(0, 0);
    wxPanel* panel = w.panel;
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frame.SetSizer(frameSizer, true);
    frameSizer->Add(panel, 1, wxEXPAND, 0);
    panel->SetBackgroundColour(kPanelColour);

    // The panel's rows: the vault and key columns on top, the buttons at the bottom.
    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    auto* bottomColumn = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(topRow, 0, wxALL, 5);

    // Menus.  The File menu is kept: more items are appended further down.
    // Keys and Vault hold the commands of the toolbar, the key list and the
    // image buttons, so that the keyboard reaches every one of them.
    wxMenu* fileMenu = w.fileMenu = new wxMenu;
    fileMenu->Append(new ItemWithoutHelp(fileMenu, wxID_EXIT, _("E&xit\tCtrl-Q")));
    fileMenu->Append(wxID_ABOUT, _("&About..."), _("Show about dialog"));
    auto* keysMenu = new wxMenu;
    keysMenu->Append(new ItemWithoutHelp(keysMenu, ID_CREATE_KEY, _(L"&Create Key\u2026\tCtrl+N")));
    keysMenu->Append(new ItemWithoutHelp(keysMenu, ID_EDIT_KEY, _(L"&Edit Key\u2026")));
    keysMenu->Append(new ItemWithoutHelp(keysMenu, ID_EXPORT_KEY, _(L"E&xport Key\u2026\tCtrl+E")));
    keysMenu->Append(new ItemWithoutHelp(keysMenu, ID_DELETE_KEY, _("&Delete Key")));
    auto* vaultMenu = new wxMenu;
    vaultMenu->Append(new ItemWithoutHelp(vaultMenu, ID_ADD_FILE, _(L"&Add File\u2026\tCtrl+O")));
    vaultMenu->Append(new ItemWithoutHelp(vaultMenu, ID_ADD_FOLDER, _(L"Add F&older\u2026\tCtrl+Shift+O")));
    vaultMenu->Append(new ItemWithoutHelp(vaultMenu, ID_DECRYPT_FILE, _(L"&Decrypt\u2026\tCtrl+D")));
    vaultMenu->Append(new ItemWithoutHelp(vaultMenu, ID_DELETE_FILE, _("De&lete File\tDelete")));
    vaultMenu->Append(new ItemWithoutHelp(vaultMenu, ID_SELECT_ALL, _("&Select All\tCtrl+A")));
    auto* helpMenu = new wxMenu;
    helpMenu->Append(ID_VIDEO_HELP, _("Video Help"), _("Watch Video Help"));
    helpMenu->Append(new ItemWithoutHelp(helpMenu, ID_HOME_PAGE, _("&Home Page")));
    helpMenu->AppendCheckItem(ID_CHECK_FOR_UPDATES, _("Check for &Updates"))
        ->Check(hooks.checkForUpdates);
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, _("&File"));
    menuBar->Append(keysMenu, _("&Keys"));
    menuBar->Append(vaultMenu, _("&Vault"));
    menuBar->Append(helpMenu, _("&Help"));
    frame.SetMenuBar(menuBar);
    // The shortcuts of Keys and Vault work wherever the focus is, before the
    // focused control sees the key: a list would take Ctrl+N as a move of
    // its cursor, and Delete for itself.
    std::vector<wxAcceleratorEntry> shortcuts;
    for (const wxMenu* menu : {keysMenu, vaultMenu}) {
        for (const wxMenuItem* item : menu->GetMenuItems()) {
            if (const std::unique_ptr<wxAcceleratorEntry> shortcut{item->GetAccel()})
                shortcuts.emplace_back(shortcut->GetFlags(), shortcut->GetKeyCode(), item->GetId());
        }
    }
    frame.SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(shortcuts.size()), shortcuts.data()));

    // The status line, which shows the open vault.
    auto* statusLine = new StatusLine(&frame, 0, wxSTB_DEFAULT_STYLE, "status_line");
    statusLine->SetFieldsCount(1);
    frame.SetStatusBar(statusLine);
    a11y::SetStatusText(statusLine, wxString());

    // The key column.  Alignment flags have no effect in a vertical box, so
    // its items carry only their borders.
    const wxFont bold(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                      wxEmptyString, wxFONTENCODING_DEFAULT);
    auto* keyColumn = new wxBoxSizer(wxVERTICAL);
    wxStaticText* keyLabel = MakeLabel(panel, _("Key List"), bold);
    // The file list comes first; it takes its place after the vault choice below.
    std::tie(w.fileList, w.keyList) = hooks.makeLists(panel);
    a11y::SetLabelledBy(w.keyList, keyLabel);
    keyColumn->Add(keyLabel, 0, wxALL, 5);
    keyColumn->Add(w.keyList, 0, wxALL, 5);
    keyColumn->Add(new wxBoxSizer(wxHORIZONTAL), 0, wxALL, 5);

    // The first tools: home page, Create Key, Help.
    toolbar->SetToolBitmapSize(wxSize(48, 48));
    AddPushTool(toolbar, ID_HOME_PAGE, wxEmptyString, "toolbarPro.png", _("Home Page"));
    toolbar->AddSeparator();
    AddPushTool(toolbar, ID_CREATE_KEY, _("  Create Key  "), "createKey.png", _("Create Key"));
    AddPushTool(toolbar, ID_TOUR, _("  Help  "), "help.png", _("Help"));

    // The remaining File items and tools.
    fileMenu->Append(ID_RESET_DROPBOX, _("Reset Dropbox Path"), _("Reset the path to the Dropbox folder"));
    AddPushTool(toolbar, ID_EXPORT_KEY, _("Export Key"), "export.png", _("Export Key"));
    AddPushTool(toolbar, ID_ADD_VAULT_TOOL, _("Add Vault"), "vaultAdd.png", _("Add Vault"));
    fileMenu->Append(ID_ADD_VAULT_MENU, _("Add Vault"), _("Add a new vault"));
    fileMenu->Append(ID_RENAME_VAULT, _("Rename Vault"), _("Rename current vault"));
    fileMenu->Append(ID_FORGET_VAULT, _("Forget Vault"), _("Forget current vault"));
    fileMenu->Append(ID_MOVE_KEYCHAIN, _("Move Keychain"), _("Change Keychain location"));
    // After the items of earlier versions, which keep their places; Check
    // Vault stays the last one (Up from the menu's top reaches it).
    fileMenu->Append(ID_NEW_WINDOW, _("New Window\tCtrl+Shift+N"), _("Open another window on the same keychain"));
    // The keychain's protection, in the core's words; no shortcuts.  Their
    // mnemonics are given once the menu is complete (below).
    const int protectionItems[] = {ID_PROTECT_KEYCHAIN, ID_CHANGE_PASSPHRASE, ID_REMOVE_PROTECTION,
                                   ID_LOCK_KEYCHAIN, ID_UNLOCK_KEYCHAIN};
    fileMenu->Append(new ItemWithoutHelp(fileMenu, ID_PROTECT_KEYCHAIN, fx::ProtectKeychainCaption()));
    fileMenu->Append(new ItemWithoutHelp(fileMenu, ID_CHANGE_PASSPHRASE, fx::ChangePassphraseCaption()));
    fileMenu->Append(new ItemWithoutHelp(fileMenu, ID_REMOVE_PROTECTION, fx::RemoveProtectionCaption()));
    fileMenu->Append(new ItemWithoutHelp(fileMenu, ID_LOCK_KEYCHAIN, fx::LockKeychainCaption()));
    fileMenu->Append(new ItemWithoutHelp(fileMenu, ID_UNLOCK_KEYCHAIN, fx::UnlockKeychainCaption()));
    fileMenu->Append(ID_CHECK_VAULT, _("Check Vault"), _("Check every file of the current vault"));
    GiveMnemonics(fileMenu, protectionItems);

    // The vault column: its label and the vault choice, filled from the registry.
    auto* vaultColumn = new wxBoxSizer(wxVERTICAL);
    wxStaticText* vaultLabel = MakeLabel(panel, _("Vault Folders"), bold);
    const wxString firstVault[] = {fx::kDropboxVaultName};
    w.vaultChoice = new wxChoice(panel, ID_VAULT_CHOICE, wxDefaultPosition, wxSize(250, -1), 1,
                                firstVault, 0, wxDefaultValidator, "choice");
    w.fileList->MoveAfterInTabOrder(w.vaultChoice);
    // Tab follows the reading order: the vault choice, the key list, the file list.
    w.vaultChoice->MoveBeforeInTabOrder(w.keyList);
    a11y::SetLabelledBy(w.vaultChoice, vaultLabel);
    if (hooks.vaultChoiceMade)
        hooks.vaultChoiceMade(w);
    vaultColumn->Add(vaultLabel, 0, wxALL, 5);
    vaultColumn->Add(w.vaultChoice, 0, wxALL, 5);
    topRow->Add(vaultColumn, 0, wxALL, 5);
    topRow->Add(keyColumn, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);

    // The file list under its label takes the panel's spare height.
    mainSizer->Add(MakeLabel(panel, _("File List"), bold), 0, wxALL, 5);
    mainSizer->Add(w.fileList, 1, wxEXPAND, 0);
    // In the list's place while no vault is open: why, and the two ways on.
    w.noVaultNote = new wxStaticText(panel, wxID_STATIC, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE, "staticText");
    w.noVaultNote->SetForegroundColour(kPanelTextColour);
    w.noVaultNote->Hide();
    mainSizer->Add(w.noVaultNote, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    if (hooks.listsPlaced)
        hooks.listsPlaced(w);

    // The bottom rows: image buttons with their hints.  The images carry no
    // text: each button's name and tool tip say what it does.
    const auto addButtonRow = [panel, bottomColumn](int id, const wxString& image, const wxString& name,
                                                    const wxString& hint) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* button = new wxBitmapButton(panel, id, LoadResourceBitmap(image), wxDefaultPosition,
                                          wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, "button");
        button->SetToolTip(name);
        a11y::SetName(button, name);
        row->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        row->Add(MakeText(panel, hint), 0, wxALL, 5);
        bottomColumn->Add(row, 0, wxALL, 5);
    };
    addButtonRow(ID_ADD_FILE, "addFiles.png", _(L"Add File\u2026"), _("(Or Drag a file to file list)"));
    addButtonRow(ID_DECRYPT_FILE, "upload.png", _(L"Decrypt File\u2026"), _("(Or Double-click file in file list)"));
    mainSizer->Add(bottomColumn, 0, wxALL, 10);
    w.buttonRows = bottomColumn;

    toolbar->Realize();
    panel->SetSizer(mainSizer);
    return w;
}

void LetKeyboardReach(wxFrame& frame, const MainWindowWidgets& widgets)
{
    a11y::LetTabReachToolbar(widgets.toolbar);
    a11y::FocusListsOnly(widgets.panel);
    a11y::ShowFocusAlways(&frame);
    widgets.keyList->SetFocus();
}

dropFrame::dropFrame(fx::InstalledKeychain& keychain, wxWindow* parent, const wxString& title, const wxPoint& pos,
                     const wxSize& size)
    : wxFrame(parent, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"), keychain_(keychain),
      vaults_([&keychain] { return keychain.InUse(); })
{
    // The program's own title replaces the one it was created with.
    SetTitle("theFerrox Pro");

    // The widgets, with the program's lists and its work where it belongs.
    const auto take = [this](const MainWindowWidgets& w) {
        scroller_ = w.panel;
        fileMenu_ = w.fileMenu;
        vaultChoice_ = w.vaultChoice;
        noVaultNote_ = w.noVaultNote;
    };
    MainWindowHooks hooks;
    hooks.checkForUpdates = fx::CheckForUpdatesEnabled(keychain.Path());
    hooks.makeLists = [this](wxWindow* panel) {
        // The file list comes first, for the key commands to know it.
        fileList_ = new ferList(panel, session_);
        keyList_ = new ferKey(panel, keychain_);
        fileList_->UseKeyList(keyList_);
        fileCommands_ = std::make_unique<FileCommands>(*fileList_, keychain_);
        fileList_->UseCommands(fileCommands_.get());
        keyCommands_ = std::make_unique<KeyCommands>(*keyList_, *fileList_);
        keyList_->UseCommands(keyCommands_.get());
        keychainCommands_ = std::make_unique<KeychainCommands>(*keyList_);
        // Dropped key files are imported, every one of them.
        keyList_->SetDropTarget(new FileDrop([keys = keyCommands_.get()](const wxArrayString& paths) {
            return keys->Import(paths);
        }));
        return std::pair<wxWindow*, wxWindow*>(fileList_, keyList_);
    };
    hooks.vaultChoiceMade = [this, take](MainWindowWidgets& w) {
        take(w);
        BuildVaultRegistry();
    };
    hooks.listsPlaced = [this, take](MainWindowWidgets& w) {
        take(w);
        // Dropped files are encrypted into the vault, several as one batch,
        // with the key selected now.
        fileList_->SetDropTarget(new FileDrop([this](const wxArrayString& paths) {
            return !Activity::Running() && !keyCommands_->RefuseWhileLocked()
                   && fileCommands_->Drop(paths, keyList_->SelectedName());
        }));
        // A double-click or Enter on a file decrypts it: not with a locked keychain.
        fileList_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
            if (Activity::Running() || !keyCommands_->RefuseWhileLocked())
                event.Skip();
        });
        noVaultNote_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            CallAfter([this] { WrapNoVaultNote(); });
        });
        // Open the current vault (may show message boxes).
        OpenStartupVault();
    };
    const MainWindowWidgets widgets = BuildMainWindowWidgets(*this, hooks);
    take(widgets);
    buttonRows_ = widgets.buttonRows;

    // Layout.  The file list shows at least five rows, the frame cannot be
    // made smaller than the panel needs, and that fits the screen.
    RememberBorders(widgets.mainSizer);
    FitInto(WorkAreaFor(wxRect(pos, size)).GetSize());
    // The toolkit learns the size of the window manager's frame only once
    // the window is shown, and the client area may then come out a few
    // pixels narrower than the minimum asked for, which the toolbar pays
    // for with its last tool.  Its shortfall widens the window, once.
    GetToolBar()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        const int missing = GetToolBar()->GetBestSize().x - event.GetSize().x;
        if (missing <= 0 || fit_ >= Fit::NoToolLabels || IsMaximized() || IsFullScreen())
            return;
        const wxSize wider = GetMinSize() + wxSize(missing, 0);
        if (wider.x > WorkAreaFor(GetRect()).width)
            return;
        SetMinSize(wider);
        CallAfter([this, wider] {
            if (GetSize().x < wider.x)
                SetSize(wider.x, GetSize().y);
        });
    });
    LetKeyboardReach(*this, widgets);

    // The one-time step at the first idle moment.
    Bind(wxEVT_IDLE, &dropFrame::OnFirstIdle, this);
    Bind(wxEVT_ACTIVATE, &dropFrame::OnActivate, this);
    // The protection items follow the keychain, which another window or
    // ferroxctl may have changed: looked at whenever a menu opens.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        event.Skip();
        ShowKeychainState();
    });
    ShowKeychainState();
}

dropFrame::~dropFrame()
{
    // The vault closes while the lists still stand: its index is written.
    CloseVault(fileList_);
    // The commands go before the lists that forward to them.
    fileList_->UseCommands(nullptr);
    keyList_->UseCommands(nullptr);
    // The last window of the program wipes the keychain's unlocked key: no
    // window is left to use it.
    bool last = true;
    for (wxWindow* window : wxTopLevelWindows) {
        if (window != this && dynamic_cast<dropFrame*>(window) && !window->IsBeingDeleted())
            last = false;
    }
    if (last)
        keyList_->Store().Lock();
    // The geometry alone is written, as one change of the keychain file as it
    // is on disk now.
    if (!keychain_.Config())
        return;
    const wxRect outer = GetRect();
    fx::WindowGeometry geometry;
    geometry.x = outer.x;
    geometry.y = outer.y;
    geometry.width = outer.width;
    geometry.height = outer.height;
    fx::StoreWindowGeometry(keychain_, geometry);
}

wxPanel* dropFrame::Panel() const
{
    return scroller_;
}

wxSize dropFrame::MinimumFrameSize() const
{
    // The sizer's own minimum: the toolkit's fitting size stops at the screen's edge.
    return ClientToWindowSize(GetSizer()->GetMinSize());
}

void dropFrame::RememberBorders(wxSizer* sizer)
{
    for (wxSizerItem* item : sizer->GetChildren()) {
        borders_.push_back({item, item->GetBorder()});
        if (item->IsSizer())
            RememberBorders(item->GetSizer());
    }
}

dropFrame::Fit dropFrame::FitInto(const wxSize& area)
{
    for (Fit fit : {Fit::Standard, Fit::Tight, Fit::NoToolLabels}) {
        if (Fits(LayOut(fit, area), area))
            return fit;
    }
    LayOut(Fit::Scrolled, area);
    return Fit::Scrolled;
}

wxSize dropFrame::LayOut(Fit fit, const wxSize& area)
{
    fit_ = fit;
    const bool tight = fit >= Fit::Tight;
    for (const auto& [item, standard] : borders_)
        item->SetBorder(tight ? TightBorder(*item, standard) : standard);
    // Tight: the two button rows side by side, the file list exactly five rows high.
    buttonRows_->SetOrientation(tight ? wxHORIZONTAL : wxVERTICAL);
    wxPanel* panel = scroller_;
    const int listHeight = FileListHeight(fileList_, kMinimumRows);
    panel->GetSizer()->SetItemMinSize(fileList_, 450, tight ? listHeight : std::max(200, listHeight));
    // The note takes the list's room, so that the window keeps its size either way.
    panel->GetSizer()->SetItemMinSize(noVaultNote_, 450 - 10, tight ? listHeight : std::max(200, listHeight));

    wxToolBar* toolbar = GetToolBar();
    const long toolStyle = toolbar->GetWindowStyleFlag();
    const long wantedStyle = fit >= Fit::NoToolLabels ? toolStyle & ~wxTB_TEXT : toolStyle | wxTB_TEXT;
    if (wantedStyle != toolStyle) {
        // (Every tool names itself in its tool tip, so it still says what it
        // does when its label is hidden.)
        toolbar->SetWindowStyleFlag(wantedStyle);
        toolbar->Realize();
        toolbar->InvalidateBestSize();
    }

    // The panel's own minimum is its content's; when scrolling, as much of
    // it as the screen leaves room for.
    // (The panel has no border: its content's minimum is its own, whether or
    // not a scroll bar from the scrolling way is still shown.)
    scroller_->SetScrollRate(0, 0);
    // Every tool in view, whatever the language makes of its label: the
    // panel, as wide as the frame, is at least as wide as the toolbar wants
    // (which would hide its last tools in its overflow menu otherwise).
    const wxSize laidOut = panel->GetSizer()->GetMinSize();
    panel->SetMinSize(wxSize(std::max(laidOut.x, toolbar->GetBestSize().x), laidOut.y));
    SetMinSize(wxDefaultSize);
    wxSize minimum = MinimumFrameSize();
    if (fit == Fit::Scrolled) {
        const wxSize content = panel->GetMinSize();
        const wxSize over(std::max(0, minimum.x - area.x), std::max(0, minimum.y - area.y));
        const wxSize least = FromDIP(wxSize(100, 100));
        panel->SetMinSize(wxSize(std::max(least.x, content.x - over.x), std::max(least.y, content.y - over.y)));
        scroller_->SetScrollRate(10, 10);
        minimum = MinimumFrameSize();
    }
    // (The toolkit keeps a frame's minimum within the screen: it is compared
    // as computed.)
    SetMinSize(minimum);
    SendSizeEvent();
    panel->Layout();
    return minimum;
}

void dropFrame::OnQuit(wxCommandEvent&)
{
    Close(true);
}

void dropFrame::OnCreateKey(wxCommandEvent&)
{
    keyCommands_->CreateKey();
}

void dropFrame::OnExportKey(wxCommandEvent&)
{
    keyCommands_->ExportSelected();
}

void dropFrame::OnDecryptFile(wxCommandEvent&)
{
    if (Activity::Running() || !keyCommands_->RefuseWhileLocked())
        fileCommands_->DecryptSelected();
}

void dropFrame::ShowKeychainState()
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar || !keyList_)
        return;
    const fx::Protection state = fx::KeychainProtection(keyList_->Store().Path());
    const bool unlocked = state == fx::Protection::Unlocked;
    bar->Enable(ID_PROTECT_KEYCHAIN, state == fx::Protection::None);
    bar->Enable(ID_CHANGE_PASSPHRASE, unlocked);
    bar->Enable(ID_REMOVE_PROTECTION, unlocked);
    bar->Enable(ID_LOCK_KEYCHAIN, unlocked);
    bar->Enable(ID_UNLOCK_KEYCHAIN, state == fx::Protection::Locked);
}

void dropFrame::OnKeychainCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_PROTECT_KEYCHAIN: keychainCommands_->Protect(); break;
    case ID_CHANGE_PASSPHRASE: keychainCommands_->ChangePassphrase(); break;
    case ID_REMOVE_PROTECTION: keychainCommands_->RemoveProtection(); break;
    case ID_LOCK_KEYCHAIN: keychainCommands_->Lock(); break;
    case ID_UNLOCK_KEYCHAIN: keychainCommands_->Unlock(); break;
    default: break;
    }
    ShowKeychainState();
}

void dropFrame::OnEditKey(wxCommandEvent&)
{
    // As a double-click on the key.
    keyCommands_->EditSelected();
}

void dropFrame::OnDeleteKey(wxCommandEvent&)
{
    keyCommands_->DeleteSelected();
}

void dropFrame::OnDeleteFile(wxCommandEvent&)
{
    // The Delete key comes here from every control that does not take it
    // itself: it deletes what the focused list shows as selected.
    if (a11y::HasFocusWithin(keyList_)) {
        keyCommands_->DeleteSelected();
        return;
    }
    fileCommands_->DeleteSelected();
}

void dropFrame::OnSelectAll(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    fileList_->SelectAll();
}

int dropFrame::FocusRegion() const
{
    if (a11y::HasFocusWithin(GetToolBar()))
        return 0;
    if (a11y::HasFocusWithin(vaultChoice_) || a11y::HasFocusWithin(keyList_))
        return 1;
    if (a11y::HasFocusWithin(fileList_))
        return 2;
    for (int id : {ID_ADD_FILE, ID_DECRYPT_FILE}) {
        if (a11y::HasFocusWithin(scroller_->FindWindow(id)))
            return 3;
    }
    return -1;
}

void dropFrame::FocusRegionAt(int region)
{
    switch (region) {
    case 0:
        a11y::FocusFirstTool(GetToolBar());
        break;
    case 1:
        vaultChoice_->SetFocus();
        break;
    case 2:
        fileList_->SetFocus();
        break;
    default:
        if (wxWindow* button = scroller_->FindWindow(ID_ADD_FILE))
            button->SetFocus();
        break;
    }
}

void dropFrame::OnCharHook(wxKeyEvent& event)
{
    const int modifiers = event.GetModifiers();
    if (event.GetKeyCode() != WXK_F6 || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) {
        event.Skip();
        return;
    }
    constexpr int kRegions = 4;
    const int step = modifiers == wxMOD_SHIFT ? kRegions - 1 : 1;
    const int now = FocusRegion();
    // From outside every region (the menu bar, nothing): the first one, or the last.
    const int next = now < 0 ? (step == 1 ? 0 : kRegions - 1) : (now + step) % kRegions;
    // A hidden file list (no vault open) is passed over.
    FocusRegionAt(next == 2 && !fileList_->IsShown() ? (next + step) % kRegions : next);
}

void dropFrame::OnCheckVault(wxCommandEvent&)
{
    if (Activity::Running() || !keyCommands_->RefuseWhileLocked())
        fileCommands_->CheckVault();
}

void dropFrame::OnNewWindow(wxCommandEvent&)
{
    // Not while a command runs.  The new window takes the focus: it is not
    // given back here, as a command of this window would.
    if (Activity::Running())
        return;
    const Activity opening;
    if (ferrox* app = TheApp())
        app->OpenWindow(this);
}

void dropFrame::OnAddFile(wxCommandEvent&)
{
    if (Activity::Running() || !keyCommands_->RefuseWhileLocked())
        fileCommands_->PickAndAdd(keyList_->SelectedName());
}

void dropFrame::OnAddFolder(wxCommandEvent&)
{
    if (Activity::Running() || !keyCommands_->RefuseWhileLocked())
        fileCommands_->PickFolderAndAdd(keyList_->SelectedName());
}
