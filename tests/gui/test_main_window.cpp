// SPDX-License-Identifier: Apache-2.0
// The main window as the user meets it: toolbar, menus, controls, layout,
// the routing of its commands and its drop targets.
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/FileDrop.h"
#include "gui/ferList.h"

namespace {

// The main window started in a working directory that holds the program's
// bundle (so the images load) with an existing Dropbox vault.
class MainWindowTest : public GuiTest {
protected:
    // gtest skips the test body when an ASSERT fails in here, so a test never runs against a
    // half-built folder. Link and vault have to exist before StartProgram(), which is why the
    // tests start the program themselves instead of finding it running.
    void SetUp() override
    {
        GuiTest::SetUp();
        // The link made next goes into Work(), while the program looks for its bundle in the
        // current directory; the images load only while the two are the same folder.
        ASSERT_TRUE(wxFileName::GetCwd() == Work());
        // symlink() returns 0 on success and fails when the name already exists, so each test
        // needs a work folder that has no theFerrox.app yet.
        ASSERT_EQ(0, ::symlink(wxString(FERROX_BUNDLE_DIR).fn_str(), (Work() + "/theFerrox.app").fn_str()));
        MakeVault();
    }

    // Hands `ini` to WriteKeychain() before the program starts, so the window opens with those
    // settings, such as a stored frame size. Files a test wants in the list from the beginning
    // must be written before this call too. A test that has written its own keychain should not
    // call Start() without an argument, as that passes the empty default to WriteKeychain() again.
    dropFrame* Start(const std::string& ini = "")
    {
        WriteKeychain(ini);
        StartProgram();
        // Lets pending events run, so that sizes and positions are settled when a test measures
        // them.
        Pump();
        return frame;
    }

    template <class T>
    T* Find(const wxString& name) const
    {
        return dynamic_cast<T*>(wxWindow::FindWindowByName(name, frame));
    }

    // Looks only at the panel's direct children and compares the whole label. The first match in
    // child order wins; with no match the result is null, so callers check it before use.
    wxStaticText* FindText(const wxString& text) const
    {
        for (wxWindow* child : frame->Panel()->GetChildren()) {
            auto* st = dynamic_cast<wxStaticText*>(child);
            if (st && st->GetLabel() == text)
                return st;
        }
        return nullptr;
    }
};

TEST_F(MainWindowTest, ToolbarReadsLeftToRight)
{
    Start();
    wxToolBar* toolbar = frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ("toolbar", toolbar->GetName());
    EXPECT_EQ(wxColour(102, 102, 102), toolbar->GetBackgroundColour());
    EXPECT_EQ(wxSize(48, 48), toolbar->GetToolBitmapSize());
    EXPECT_TRUE(toolbar->HasFlag(wxTB_TEXT));
    EXPECT_FALSE(toolbar->HasFlag(wxTB_VERTICAL));

    // Each tool's tool tip names it, without the blanks its label is spaced with.
    struct Tool { int id; const char* label; bool separator; const char* tip; };
    // The rows stand in toolbar order, because they are matched by position. Ids are partly
    // written as plain numbers, so renumbering a constant shows up here. For the separator only
    // its place and kind count; its other fields are never compared.
    const Tool expected[] = {
        {6007, "", false, "Home Page"},
        {wxID_SEPARATOR, "", true, ""},
        {5100, "  Create Key  ", false, "Create Key"},
        {6010, "  Help  ", false, "Help"},
        {5103, "Export Key", false, "Export Key"},
        {6011, "Add Vault", false, "Add Vault"},
    };
    // Has to stop the test on a mismatch: the loop takes positions from the table, and the toolbar
    // must have a tool at each.
    ASSERT_EQ(std::size(expected), toolbar->GetToolsCount());
    for (size_t pos = 0; pos < std::size(expected); ++pos) {
        const Tool& e = expected[pos];
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(pos));
        SCOPED_TRACE(pos);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(e.separator, tool->IsSeparator());
        if (e.separator)
            continue;
        EXPECT_EQ(e.id, tool->GetId());
        EXPECT_EQ(e.label, tool->GetLabel().utf8_string());
        EXPECT_EQ(wxITEM_NORMAL, tool->GetKind());
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
        EXPECT_EQ(e.tip, tool->GetShortHelp().utf8_string());
        EXPECT_EQ("", tool->GetLongHelp());
        EXPECT_TRUE(tool->IsEnabled());
    }
}

TEST_F(MainWindowTest, MenusReadTopToBottom)
{
    // No key and no passphrase are supplied, which decides the enabled states expected at the end
    // of the loop.
    Start();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(4u, bar->GetMenuCount());
    EXPECT_EQ("&File", bar->GetMenuLabel(0));
    EXPECT_EQ("&Keys", bar->GetMenuLabel(1));
    EXPECT_EQ("&Vault", bar->GetMenuLabel(2));
    EXPECT_EQ("&Help", bar->GetMenuLabel(3));
    EXPECT_EQ(frame->FileMenu(), bar->GetMenu(0));

    // Keys and Vault hold the commands of the toolbar, the key list and the
    // image buttons; Help the home page's tool.  About has no shortcut: Ctrl+A
    // selects every file.
    struct Item { int id; const char* label; const char* help; const char* shortcut; };
    // `label` is the raw item text, with its & mnemonic and whatever follows the tab. `shortcut`
    // is what wxWidgets makes of that tail, printed back: "E&xit\tCtrl-Q" gives "Ctrl+Q". A
    // shortcut that cannot be parsed would therefore fail even though the label matches.
    const std::vector<Item> file = {
        {wxID_EXIT, "E&xit\tCtrl-Q", "", "Ctrl+Q"},
        {wxID_ABOUT, "&About...", "Show about dialog", ""},
        {6006, "Reset Dropbox Path", "Reset the path to the Dropbox folder", ""},
        {6002, "Add Vault", "Add a new vault", ""},
        {6003, "Rename Vault", "Rename current vault", ""},
        {6004, "Forget Vault", "Forget current vault", ""},
        {6005, "Move Keychain", "Change Keychain location", ""},
        {ID_NEW_WINDOW, "New Window\tCtrl+Shift+N", "Open another window on the same keychain", "Ctrl+Shift+N"},
        {ID_PROTECT_KEYCHAIN, "&Protect Keychain\u2026", "", ""},
        {ID_CHANGE_PASSPHRASE, "&Change Passphrase\u2026", "", ""},
        {ID_REMOVE_PROTECTION, "&Remove Protection\u2026", "", ""},
        {ID_LOCK_KEYCHAIN, "&Lock Keychain", "", ""},
        {ID_UNLOCK_KEYCHAIN, "&Unlock Keychain\u2026", "", ""},
        {6015, "Check Vault", "Check every file of the current vault", ""},
    };
    const std::vector<Item> keys = {
        {ID_CREATE_KEY, "&Create Key\u2026\tCtrl+N", "", "Ctrl+N"},
        {ID_EDIT_KEY, "&Edit Key\u2026", "", ""},
        {ID_EXPORT_KEY, "E&xport Key\u2026\tCtrl+E", "", "Ctrl+E"},
        {ID_DELETE_KEY, "&Delete Key", "", ""},
    };
    const std::vector<Item> vault = {
        {ID_ADD_FILE, "&Add File\u2026\tCtrl+O", "", "Ctrl+O"},
        {ID_ADD_FOLDER, "Add F&older\u2026\tCtrl+Shift+O", "", "Ctrl+Shift+O"},
        {ID_DECRYPT_FILE, "&Decrypt\u2026\tCtrl+D", "", "Ctrl+D"},
        {ID_DELETE_FILE, "De&lete File\tDelete", "", "Delete"},
        {ID_SELECT_ALL, "&Select All\tCtrl+A", "", "Ctrl+A"},
    };
    const std::vector<Item> help = {{5999, "Video Help", "Watch Video Help", ""},
                                    {ID_HOME_PAGE, "&Home Page", "", ""},
                                    {ID_CHECK_FOR_UPDATES, "Check for &Updates", "", ""}};

    // Pairs each menu with its table by pointer, in menu bar order; the four vectors outlive the
    // loop, so nothing is copied.
    const std::pair<wxMenu*, const std::vector<Item>*> menus[] = {
        {bar->GetMenu(0), &file}, {bar->GetMenu(1), &keys}, {bar->GetMenu(2), &vault}, {bar->GetMenu(3), &help}};
    for (const auto& [menu, items] : menus) {
        // Equal counts make each position below valid in the menu, and also catch an item added to
        // the menu but not to the table.
        ASSERT_EQ(items->size(), menu->GetMenuItemCount());
        for (size_t pos = 0; pos < items->size(); ++pos) {
            const Item& e = (*items)[pos];
            const wxMenuItem* item = menu->FindItemByPosition(pos);
            SCOPED_TRACE(e.label);
            EXPECT_EQ(e.id, item->GetId());
            EXPECT_EQ(e.label, item->GetItemLabel().utf8_string());
            EXPECT_EQ(e.help, item->GetHelp().utf8_string());
            // GetAccel() returns a new object that the caller must delete, or null for an item
            // without a shortcut. Null is compared as "", the value such rows carry.
            const std::unique_ptr<wxAcceleratorEntry> shortcut(item->GetAccel());
            EXPECT_EQ(e.shortcut, shortcut ? shortcut->ToString().utf8_string() : "");
            // The one setting among the commands: a check mark.
            EXPECT_EQ(e.id == ID_CHECK_FOR_UPDATES ? wxITEM_CHECK : wxITEM_NORMAL, item->GetKind());
            EXPECT_FALSE(item->IsSubMenu());
            // A keychain nobody protected can only be protected.
            const bool needsProtection = e.id == ID_CHANGE_PASSPHRASE || e.id == ID_REMOVE_PROTECTION
                                         || e.id == ID_LOCK_KEYCHAIN || e.id == ID_UNLOCK_KEYCHAIN;
            // The comparison works both ways: the four items named above must be greyed, and the
            // rest enabled. That includes Edit Key and Delete Key, although this test sets up no
            // key.
            EXPECT_EQ(!needsProtection, item->IsEnabled());
        }
    }
}

TEST_F(MainWindowTest, CtrlASelectsEveryFileWhereverTheFocusIs)
{
    // Both files are in the vault before the start, so the list has its two rows when the window
    // opens.
    WriteBytes(VaultDir() + "/a.txt", "x");
    WriteBytes(VaultDir() + "/b.txt", "y");
    Start();
    ASSERT_EQ(2, frame->FileList()->RowCount());
    const wxMenuItem* about = frame->GetMenuBar()->FindItem(wxID_ABOUT);
    ASSERT_NE(about, nullptr);
    // The temporary unique_ptr owns whatever GetAccel() returns, so an unexpected accelerator is
    // freed as well as reported.
    EXPECT_EQ(nullptr, std::unique_ptr<wxAcceleratorEntry>(about->GetAccel()));

    int abouts = 0;
    // Counts instead of opening the box: handlers bound later run first, and this one does not
    // call Skip(), so the frame's own About handler is not reached. If Ctrl+A did trigger About,
    // the count would rise and no modal dialog would hold up the test.
    auto countAbout = [&abouts](wxCommandEvent&) { ++abouts; };
    frame->Bind(wxEVT_MENU, countAbout, wxID_ABOUT);

    // The X input focus on the window, as a click on it gives.
    frame->Raise();
    Pump();
    // The simulated keys go to the window that has the X focus, so without this step they could
    // land elsewhere. xdotool reads the name as a regular expression; ^ and $ keep it from
    // matching titles that merely contain this one. %@ stands for all windows found, and --sync
    // waits until the focus has moved.
    const std::string focus = "xdotool search --name '^" + frame->GetTitle().utf8_string() +
                              "$' windowfocus --sync %@ >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(focus.c_str())) << focus;
    Pump();
    wxUIActionSimulator sim;
    // Two lists, a choice and a button: controls that treat typed keys differently, and might
    // swallow Ctrl+A before the menu sees it.
    wxWindow* targets[] = {frame->KeyList(), frame->FileList(), frame->VaultChoice(),
                           frame->Panel()->FindWindow(ID_DECRYPT_FILE)};
    for (wxWindow* target : targets) {
        SCOPED_TRACE(target->GetName().utf8_string());
        // Without this, the selection left by the round before would satisfy the count even if the
        // key did nothing.
        frame->FileList()->UnselectAll();
        target->SetFocus();
        Pump();
        sim.Char('a', wxMOD_CONTROL);
        // The key press travels through the X server and comes back as an event, so it must be
        // pumped before the selection is read.
        Pump(5);
        EXPECT_EQ(2, frame->FileList()->GetSelectedItemsCount());
    }
    EXPECT_EQ(0, abouts);
    // Unbind() recognises a functor by its address, hence the named lambda rather than one written
    // inline. The handler must go before `abouts` leaves scope, since it refers to that local and
    // the frame lives on.
    frame->Unbind(wxEVT_MENU, countAbout, wxID_ABOUT);
}

TEST_F(MainWindowTest, PanelHoldsTheControlsAsLaidOut)
{
    Start();
    EXPECT_EQ("frame", frame->GetName());
    EXPECT_EQ("theFerrox Pro", frame->GetTitle());
    EXPECT_EQ(frame, wxTheApp->GetTopWindow());
    EXPECT_TRUE(frame->IsShown());

    ASSERT_NE(frame->Panel(), nullptr);
    EXPECT_EQ("panel", frame->Panel()->GetName());
    EXPECT_EQ(wxColour(119, 144, 192), frame->Panel()->GetBackgroundColour());

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ("status_line", status->GetName());
    EXPECT_EQ(1, status->GetFieldsCount());

    ASSERT_NE(frame->VaultChoice(), nullptr);
    EXPECT_EQ(frame->Panel(), frame->VaultChoice()->GetParent());
    EXPECT_EQ(ID_VAULT_CHOICE, frame->VaultChoice()->GetId());
    EXPECT_EQ("choice", frame->VaultChoice()->GetName());
    EXPECT_EQ(250, frame->VaultChoice()->GetSize().x);
    ASSERT_EQ(1u, frame->VaultChoice()->GetCount());
    EXPECT_EQ("DropBox", frame->VaultChoice()->GetString(0));

    ASSERT_NE(frame->KeyList(), nullptr);
    EXPECT_EQ(frame->Panel(), frame->KeyList()->GetParent());
    ASSERT_NE(frame->FileList(), nullptr);
    EXPECT_EQ(frame->Panel(), frame->FileList()->GetParent());
    // The file list must refer to the very key list on the panel, not another one: the selection
    // made there decides the key for added files.
    EXPECT_EQ(frame->KeyList(), frame->FileList()->KeyList());

    struct Column { const char* title; int width; };
    const Column columns[] = {{"File", 300}, {"Key", 150}};
    ASSERT_EQ(2u, frame->FileList()->GetColumnCount());
    // With two columns, i = 0 must be exactly 300 wide, while i = 1 may be wider than its 150 as
    // it takes up the remaining width.
    for (unsigned int i = 0; i < 2; ++i) {
        const wxDataViewColumn* col = frame->FileList()->GetColumn(i);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(columns[i].title, col->GetTitle().utf8_string());
        // The last column reaches to the table's right edge, as native tables do.
        if (i + 1 < 2)
            EXPECT_EQ(columns[i].width, col->GetWidth());
        else
            EXPECT_GE(col->GetWidth(), columns[i].width);
        EXPECT_EQ(wxALIGN_LEFT, col->GetAlignment());
    }

    // The three labels are bold 10-point; the hints keep the normal font.
    struct Text { const char* text; bool bold; };
    const Text texts[] = {
        {"Key List", true},
        {"Vault Folders", true},
        {"File List", true},
        {"(Or Drag a file to file list)", false},
        {"(Or Double-click file in file list)", false},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        wxStaticText* st = FindText(t.text);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(wxID_STATIC, st->GetId());
        EXPECT_EQ("staticText", st->GetName());
        const wxFont font = st->GetFont();
        // Compares in both directions, so a hint turned bold fails as well as a label that lost
        // its weight. Point size is checked for the bold labels only, as the normal font's size
        // depends on the desktop.
        EXPECT_EQ(t.bold, font.GetWeight() == wxFONTWEIGHT_BOLD);
        if (t.bold) {
            EXPECT_EQ(10, font.GetPointSize());
            EXPECT_EQ(wxFONTSTYLE_NORMAL, font.GetStyle());
            EXPECT_FALSE(font.GetUnderlined());
        }
    }

    for (int id : {ID_ADD_FILE, ID_DECRYPT_FILE}) {
        SCOPED_TRACE(id);
        // A missing window and one of another class both end up null here, so the single ASSERT
        // below covers both.
        auto* button = dynamic_cast<wxBitmapButton*>(frame->Panel()->FindWindow(id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ("button", button->GetName());
        EXPECT_TRUE(button->GetBitmapLabel().IsOk());
        EXPECT_TRUE(button->IsEnabled());
    }
}

TEST_F(MainWindowTest, DropsLandOnlyOnTheTwoLists)
{
    Start();
    // dynamic_cast gives null for a null pointer too, so this proves both that a target is set and
    // that it is a FileDrop.
    EXPECT_NE(nullptr, dynamic_cast<FileDrop*>(frame->KeyList()->GetDropTarget()));
    EXPECT_NE(nullptr, dynamic_cast<FileDrop*>(frame->FileList()->GetDropTarget()));
    EXPECT_EQ(nullptr, frame->GetDropTarget());
    EXPECT_EQ(nullptr, frame->Panel()->GetDropTarget());
    EXPECT_EQ(nullptr, frame->VaultChoice()->GetDropTarget());
}

TEST_F(MainWindowTest, EnlargingGivesAllExtraRoomToTheFileList)
{
    // Large enough for every control's minimum size.
    Start(KeychainText().General().Entry("sizeX", "700").Entry("sizeY", "800"));
    wxWindow* others[] = {frame->KeyList(), frame->VaultChoice(), FindText("Key List"), FindText("File List"),
                          frame->Panel()->FindWindow(ID_ADD_FILE), frame->Panel()->FindWindow(ID_DECRYPT_FILE),
                          FindText("(Or Double-click file in file list)")};
    // FindText() and FindWindow() may return null, and the loops below dereference each entry.
    for (wxWindow* w : others)
        ASSERT_NE(w, nullptr);

    const wxRect list = frame->FileList()->GetRect();
    EXPECT_GE(list.width, 450);
    EXPECT_GE(list.height, 200);
    std::vector<wxRect> before;
    for (wxWindow* w : others)
        before.push_back(w->GetRect());

    // Only differences are compared from here on, so the test does not depend on the theme's
    // control sizes.
    frame->SetSize(frame->GetSize() + wxSize(200, 150));
    Pump();

    const wxRect grown = frame->FileList()->GetRect();
    // The list keeps its top left corner and takes the full 200 by 150; a list of 450 x 200 would
    // become 650 x 350.
    EXPECT_EQ(list.GetPosition(), grown.GetPosition());
    EXPECT_EQ(list.GetSize() + wxSize(200, 150), grown.GetSize());
    for (size_t i = 0; i < std::size(others); ++i) {
        SCOPED_TRACE(others[i]->GetName().utf8_string());
        const wxRect now = others[i]->GetRect();
        EXPECT_EQ(before[i].GetSize(), now.GetSize());
        // Everything below the file list moves down with its bottom edge.
        const int shift = before[i].y > list.y ? 150 : 0;
        // A control whose top was at 500, below a list starting at 120, must now be at 650. One
        // that starts level with the list or higher stays where it was. No control may move
        // sideways.
        EXPECT_EQ(before[i].GetPosition() + wxPoint(0, shift), now.GetPosition());
    }
}

TEST_F(MainWindowTest, ToolsMenusAndButtonsReachTheirCommands)
{
    Start();
    wxToolBar* toolbar = frame->GetToolBar();
    const wxString vaultPicker = "Select a Directory to be a Vault";

    // The Add Vault tool and menu item run the same command.
    FX_TEST_DIALOG(toolbar->OnLeftClick(ID_ADD_VAULT_TOOL, false), ExpectDirPicker(vaultPicker, ""));
    FX_TEST_DIALOG(frame->ProcessCommand(ID_ADD_VAULT_MENU), ExpectDirPicker(vaultPicker, ""));

    // The add-file button asks for the file to encrypt.
    wxWindow* addFile = frame->Panel()->FindWindow(ID_ADD_FILE);
    ASSERT_NE(addFile, nullptr);
    // A click made by hand: the event carries the button's id and names it as its source, as a
    // real one does. Sent to the button, it climbs to the parent windows until a handler takes it,
    // so the real routing is tested.
    wxCommandEvent click(wxEVT_BUTTON, ID_ADD_FILE);
    click.SetEventObject(addFile);
    FX_TEST_DIALOG(addFile->GetEventHandler()->ProcessEvent(click),
                   ExpectFilePicker("What file would you like to add to Vault?", ""));

    // Move Keychain asks first; No leaves everything as it was.
    FX_TEST_DIALOG(frame->ProcessCommand(ID_MOVE_KEYCHAIN),
                   ExpectQuestion("Are You Sure?",
                                  "Moving the Keychain file moves the entire theFerrox config to the "
                                  "same folder as theFerrox program.\nAre you sure you want to do this?",
                                  false));
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(MainWindowTest, AddFileEncryptsThePickedFileWithTheSelectedKey)
{
    // Writes its own keychain with one key named Work, and so starts the program directly instead
    // of through Start().
    WriteKeychain(KeychainText().Keys({{"Work", 1, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}}));
    StartProgram();
    Pump();
    const wxString source = Temp("notes.txt");
    WriteBytes(source, "hello");

    // Makes index 0 valid for the selection that follows.
    ASSERT_EQ(1u, frame->KeyList()->GetCount());
    frame->KeyList()->SetSelection(0);
    wxWindow* addFile = frame->Panel()->FindWindow(ID_ADD_FILE);
    wxCommandEvent click(wxEVT_BUTTON, ID_ADD_FILE);
    click.SetEventObject(addFile);
    // Plays the user's part in the file dialog; the id it returns is the dialog's answer.
    auto pick = [&source](wxFileDialog* dlg) {
        EXPECT_EQ("What file would you like to add to Vault?", dlg->GetMessage().utf8_string());
        EXPECT_EQ("*", dlg->GetWildcard().utf8_string());
        // Several files may be picked at once.
        EXPECT_TRUE(dlg->HasFlag(wxFD_MULTIPLE));
        // The GTK picker only selects the file once it has read the folder.
        dlg->SetPath(source);
        // With wxFD_MULTIPLE the choice is read through GetPaths(). It is asked again until it
        // holds exactly the one source file, for a second at most.
        const auto picked = [dlg]() {
            wxArrayString paths;
            dlg->GetPaths(paths);
            return paths;
        };
        // Answered either way: a file not picked fails the checks below.
        (void)PumpUntil([&] { return picked() == wxArrayString(1, &source); }, std::chrono::seconds(1));
        return wxID_OK;
    };
    FX_TEST_DIALOG(addFile->GetEventHandler()->ProcessEvent(click),
                   ExpectDialog<wxFileDialog>(pick, "add-file dialog"));

    // The file keeps its name in the vault, and the new row shows that name beside the key that
    // was selected.
    EXPECT_TRUE(wxFileExists(VaultDir() + "/notes.txt"));
    ASSERT_EQ(1, frame->FileList()->RowCount());
    EXPECT_EQ("notes.txt", frame->FileList()->CellText(0, 0));
    EXPECT_EQ("Work", frame->FileList()->CellText(0, 1));
}

TEST_F(MainWindowTest, ExitFromTheMenuClosesWithoutAQuestion)
{
    Start();
    // Turns null by itself when the window is destroyed, which a plain pointer would not show.
    // wxWidgets deletes a closed top-level window later, from the event loop, hence the Pump()
    // before the check.
    wxWeakRef<wxWindow> window(frame);
    frame->ProcessCommand(wxID_EXIT);
    Pump();
    EXPECT_EQ(nullptr, window.get());
    // The fixture's pointer now refers to a deleted window, so it is cleared before CloseProgram()
    // or the teardown can use it.
    frame = nullptr;
    CloseProgram();
    // Start() was given no size, so this entry must have been saved by the program itself; the
    // file is read only after the program has closed.
    EXPECT_NE(std::string::npos, ReadBytes(KeychainPath()).find("sizeX=560"));
}

TEST_F(MainWindowTest, Looks)
{
    // Written before the start so that the picture shows a file list with a row in it.
    WriteBytes(VaultDir() + "/report.pdf", "x");
    Start();
    Screenshot("main_window");
}

} // namespace
