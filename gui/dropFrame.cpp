// SPDX-License-Identifier: Apache-2.0
// The main window: toolbar, menus, status line and the panel with the vault
// choice, the key list, the file list and the two image buttons.
#include "gui/dropFrame.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/choice.h>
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
#include <wx/toolbar.h>

#include "gui/Images.h"
#include "gui/Activity.h"
#include "gui/PickerFolder.h"
#include "core/config/Keychain.h"
#include "core/config/WindowGeometry.h"
#include "core/vault/Outcome.h"
#include "gui/FileDrop.h"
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

void AddPushTool(wxToolBar* toolbar, int id, const wxString& label, const wxString& image)
{
    toolbar->AddTool(id, label, LoadResourceBitmap(image), wxNullBitmap, wxITEM_NORMAL,
                     wxEmptyString, wxEmptyString);
}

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

dropFrame::dropFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"), registry_([] { return AppKeychain().InUse(); })
{
    // The program's own title replaces the one it was created with.
    SetTitle("theFerrox Pro");

    // The toolbar; its tools are added below, in their order on screen.
    wxToolBar* toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | wxTAB_TRAVERSAL, wxID_ANY, "toolbar");
    toolbar->SetBackgroundColour(kToolbarColour);

    // The panel that fills the frame and holds every control.
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    // The panel scrolls only when even the tight layout is too big for the screen.
    scroller_ = new ContentPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER | wxHSCROLL | wxVSCROLL, "panel");
    scroller_->SetScrollRate(0, 0);
    wxPanel* panel = scroller_;
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(frameSizer, true);
    frameSizer->Add(panel, 1, wxEXPAND, 0);
    panel->SetBackgroundColour(kPanelColour);

    // The panel's rows: the vault and key columns on top, the buttons at the bottom.
    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    auto* bottomColumn = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(topRow, 0, wxALL, 5);

    // Menus.  The File menu is kept: more items are appended further down.
    wxMenu* fileMenu = fileMenu_ = new wxMenu;
    fileMenu->Append(new ItemWithoutHelp(fileMenu, wxID_EXIT, "E&xit\tCtrl-Q"));
    fileMenu->Append(wxID_ABOUT, "&About...\tCtrl-A", "Show about dialog");
    auto* helpMenu = new wxMenu;
    helpMenu->Append(ID_VIDEO_HELP, "Video Help", "Watch Video Help");
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    // The status line, which shows the open vault.
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");

    // The key column.  Alignment flags have no effect in a vertical box, so
    // its items carry only their borders.
    const wxFont bold(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                      wxEmptyString, wxFONTENCODING_DEFAULT);
    auto* keyColumn = new wxBoxSizer(wxVERTICAL);
    wxStaticText* keyLabel = MakeLabel(panel, "Key List", bold);
    // The file list comes first, for the key list to know it; it takes its
    // place after the vault choice below.
    fileList_ = new ferList(panel, session_);
    keyList_ = new ferKey(panel, *fileList_);
    fileList_->UseKeyList(keyList_);
    // A dropped key file is imported: the first of the files dropped.
    keyList_->SetDropTarget(new FileDrop(
        [keys = keyList_](const wxArrayString& paths) { return !paths.empty() && keys->ImportKeys(paths[0]); }));
    keyColumn->Add(keyLabel, 0, wxALL, 5);
    keyColumn->Add(keyList_, 0, wxALL, 5);
    keyColumn->Add(new wxBoxSizer(wxHORIZONTAL), 0, wxALL, 5);

    // The first tools: home page, Create Key, Help.
    toolbar->SetToolBitmapSize(wxSize(48, 48));
    AddPushTool(toolbar, ID_HOME_PAGE, wxEmptyString, "toolbarPro.png");
    toolbar->AddSeparator();
    AddPushTool(toolbar, ID_CREATE_KEY, "  Create Key  ", "createKey.png");
    AddPushTool(toolbar, ID_TOUR, "  Help  ", "help.png");

    // The remaining File items and tools.
    fileMenu->Append(ID_RESET_DROPBOX, "Reset Dropbox Path", "Reset the path to the Dropbox folder");
    AddPushTool(toolbar, ID_EXPORT_KEY, "Export Key", "export.png");
    AddPushTool(toolbar, ID_ADD_VAULT_TOOL, "Add Vault", "vaultAdd.png");
    fileMenu->Append(ID_ADD_VAULT_MENU, "Add Vault", "Add a new vault");
    fileMenu->Append(ID_RENAME_VAULT, "Rename Vault", "Rename current vault");
    fileMenu->Append(ID_FORGET_VAULT, "Forget Vault", "Forget current vault");
    fileMenu->Append(ID_MOVE_KEYCHAIN, "Move Keychain", "Change Keychain location");
    // After the items of earlier versions, which keep their places.
    fileMenu->Append(ID_CHECK_VAULT, "Check Vault", "Check every file of the current vault");

    // The vault column: its label and the vault choice, filled from the registry.
    auto* vaultColumn = new wxBoxSizer(wxVERTICAL);
    wxStaticText* vaultLabel = MakeLabel(panel, "Vault Folders", bold);
    const wxString firstVault[] = {fx::kDropboxVaultName};
    vaultChoice_ = new wxChoice(panel, ID_VAULT_CHOICE, wxDefaultPosition, wxSize(250, -1), 1,
                                firstVault, 0, wxDefaultValidator, "choice");
    fileList_->MoveAfterInTabOrder(vaultChoice_);
    BuildVaultRegistry();
    vaultColumn->Add(vaultLabel, 0, wxALL, 5);
    vaultColumn->Add(vaultChoice_, 0, wxALL, 5);
    topRow->Add(vaultColumn, 0, wxALL, 5);
    topRow->Add(keyColumn, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);

    // The file list with its drop target.  Dropped files are
    // encrypted into the vault, several as one batch, with the key selected now.
    fileList_->SetDropTarget(new FileDrop([files = fileList_, keys = keyList_](const wxArrayString& paths) {
        files->AddFiles(paths, keys->SelectedName());
        return true;
    }));

    // The file list under its label takes the panel's spare height.
    mainSizer->Add(MakeLabel(panel, "File List", bold), 0, wxALL, 5);
    mainSizer->Add(fileList_, 1, wxEXPAND, 0);

    // Open the current vault (may show message boxes).
    OpenStartupVault();

    // The bottom rows: image buttons with their hints.
    const auto addButtonRow = [panel, bottomColumn](int id, const wxString& image, const wxString& hint) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxBitmapButton(panel, id, LoadResourceBitmap(image), wxDefaultPosition,
                                    wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, "button"),
                 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        row->Add(MakeText(panel, hint), 0, wxALL, 5);
        bottomColumn->Add(row, 0, wxALL, 5);
    };
    addButtonRow(ID_ADD_FILE, "addFiles.png", "(Or Drag a file to file list)");
    addButtonRow(ID_DECRYPT_FILE, "upload.png", "(Or Double-click file in file list)");
    mainSizer->Add(bottomColumn, 0, wxALL, 10);
    buttonRows_ = bottomColumn;

    // Layout.  The file list shows at least five rows, the frame cannot be
    // made smaller than the panel needs, and that fits the screen.
    toolbar->Realize();
    panel->SetSizer(mainSizer);
    RememberBorders(mainSizer);
    FitInto(WorkAreaFor(wxRect(pos, size)).GetSize());

    // The one-time step at the first idle moment.
    Bind(wxEVT_IDLE, &dropFrame::OnFirstIdle, this);
    Bind(wxEVT_ACTIVATE, &dropFrame::OnActivate, this);
}

dropFrame::~dropFrame()
{
    // The vault closes while the lists still stand: its index is written.
    CloseVault(fileList_);
    // The geometry alone is written, as one change of the keychain file as it
    // is on disk now.
    if (!AppKeychain().Config())
        return;
    const wxRect outer = GetRect();
    fx::WindowGeometry geometry;
    geometry.x = outer.x;
    geometry.y = outer.y;
    geometry.width = outer.width;
    geometry.height = outer.height;
    fx::StoreWindowGeometry(AppKeychain(), geometry);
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

    wxToolBar* toolbar = GetToolBar();
    const long toolStyle = toolbar->GetWindowStyleFlag();
    const long wantedStyle = fit >= Fit::NoToolLabels ? toolStyle & ~wxTB_TEXT : toolStyle | wxTB_TEXT;
    if (wantedStyle != toolStyle) {
        // A tool whose label is hidden names itself in its tool tip.
        const bool labelsShown = (wantedStyle & wxTB_TEXT) != 0;
        for (size_t pos = 0; pos < toolbar->GetToolsCount(); ++pos) {
            const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(pos));
            if (!tool->IsSeparator())
                toolbar->SetToolShortHelp(tool->GetId(), labelsShown ? wxString() : tool->GetLabel().Strip(wxString::both));
        }
        toolbar->SetWindowStyleFlag(wantedStyle);
        toolbar->Realize();
        toolbar->InvalidateBestSize();
    }

    // The panel's own minimum is its content's; when scrolling, as much of
    // it as the screen leaves room for.
    // (The panel has no border: its content's minimum is its own, whether or
    // not a scroll bar from the scrolling way is still shown.)
    scroller_->SetScrollRate(0, 0);
    panel->SetMinSize(panel->GetSizer()->GetMinSize());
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
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    keyList_->CreateKey();
}

void dropFrame::OnExportKey(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    keyList_->ExportKey();
}

void dropFrame::OnDecryptFile(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    fileList_->DecryptSelected();
}

void dropFrame::OnCheckVault(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    fileList_->CheckVault();
}

void dropFrame::OnAddFile(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    wxFileDialog dialog(this, fx::Say(fx::Said::PickAddFile).caption, PickerStartFolder(),
                        wxEmptyString, "*", wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    if (!paths.empty())
        RememberPickerFolder(wxFileName(paths[0]).GetPath());
    fileList_->AddFiles(paths, keyList_->SelectedName());
}
