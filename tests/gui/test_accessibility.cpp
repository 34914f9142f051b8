// SPDX-License-Identifier: Apache-2.0
// The windows as a screen reader reads them, and the main window used with
// the keyboard alone.  A screen reader reads GTK's accessibility objects
// (ATK) through the accessibility bus; the tests read them in their own
// process.  What a screen reader announces is where the focus lands, so
// the controls are reached by real key presses (xdotool).
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "core/keys/KeyMessages.h"
#include "core/keys/KeyStore.h"
#include "core/keys/PasswordStrength.h"
#include "core/vault/Outcome.h"
#include "gui/FileDrop.h"
#include "gui/ProgressWindow.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferKeyDialog.h"
#include "gui/ferList.h"

// Last: the X headers define names such as None and Status as macros.
#include <gdk/gdkx.h>

namespace {

std::string NameOf(AtkObject* object)
{
    const char* name = object ? atk_object_get_name(object) : nullptr;
    return name ? name : "";
}

std::string RoleOf(AtkObject* object)
{
    return object ? atk_role_get_name(atk_object_get_role(object)) : "";
}

bool HasState(AtkObject* object, AtkStateType state)
{
    AtkStateSet* states = atk_object_ref_state_set(object);
    const bool has = atk_state_set_contains_state(states, state);
    g_object_unref(states);
    return has;
}

// Every object of the tree under `root`, root first.
void Walk(AtkObject* root, const std::function<void(AtkObject*)>& visit)
{
    visit(root);
    const int count = atk_object_get_n_accessible_children(root);
    for (int i = 0; i < count; ++i) {
        if (AtkObject* child = atk_object_ref_accessible_child(root, i)) {
            Walk(child, visit);
            g_object_unref(child);
        }
    }
}

// The tree as text, for failure messages.
std::string Dump(AtkObject* root)
{
    std::string text;
    std::function<void(AtkObject*, int)> dump = [&](AtkObject* object, int depth) {
        text += std::string(2 * depth, ' ') + "[" + RoleOf(object) + "] \"" + NameOf(object) + "\"";
        if (HasState(object, ATK_STATE_FOCUSABLE))
            text += " focusable";
        if (!HasState(object, ATK_STATE_SHOWING))
            text += " hidden";
        text += "\n";
        const int count = atk_object_get_n_accessible_children(object);
        for (int i = 0; i < count; ++i) {
            if (AtkObject* child = atk_object_ref_accessible_child(object, i)) {
                dump(child, depth + 1);
                g_object_unref(child);
            }
        }
    };
    dump(root, 0);
    return text;
}

AtkObject* AccessibleOf(wxWindow* window)
{
    return gtk_widget_get_accessible(GTK_WIDGET(window->GetHandle()));
}

// The control a focused object belongs to, as a screen reader presents it:
// a table for one of its cells, a combo box for its inner button.  (A
// table's column header is a control of its own.)
AtkObject* ControlOf(AtkObject* focused)
{
    if (focused && atk_object_get_role(focused) == ATK_ROLE_TABLE_COLUMN_HEADER)
        return focused;
    for (AtkObject* up = focused; up; up = atk_object_get_parent(up)) {
        const AtkRole role = atk_object_get_role(up);
        if (role == ATK_ROLE_COMBO_BOX || role == ATK_ROLE_TABLE || role == ATK_ROLE_TREE_TABLE)
            return up;
    }
    return focused;
}

// The objects `object` is related to by `type`, by name.
std::vector<std::string> Related(AtkObject* object, AtkRelationType type)
{
    std::vector<std::string> names;
    AtkRelationSet* relations = atk_object_ref_relation_set(object);
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; i < targets->len; ++i)
            names.push_back(RoleOf(ATK_OBJECT(g_ptr_array_index(targets, i))) + " \"" +
                            NameOf(ATK_OBJECT(g_ptr_array_index(targets, i))) + "\"");
    }
    g_object_unref(relations);
    return names;
}

// A control as a screen reader announces it: role and name.
struct Announced {
    std::string role;
    std::string name;
    bool operator==(const Announced& o) const { return role == o.role && name == o.name; }
    bool operator<(const Announced& o) const { return role < o.role || (role == o.role && name < o.name); }
};

std::ostream& operator<<(std::ostream& out, const Announced& a)
{
    return out << "[" << a.role << "] \"" << a.name << "\"";
}

// Records where the keyboard focus lands, as the accessibility layer
// reports it to the bus (a "focused" state change).
class FocusWatch {
public:
    FocusWatch()
    {
        id_ = atk_add_global_event_listener(&FocusWatch::OnStateChange, "Atk:AtkObject:state-change");
    }
    ~FocusWatch()
    {
        if (id_)
            atk_remove_global_event_listener(id_);
        Last() = nullptr;
    }
    FocusWatch(const FocusWatch&) = delete;
    FocusWatch& operator=(const FocusWatch&) = delete;

    static AtkObject* Focused() { return Last(); }

private:
    static AtkObject*& Last()
    {
        static AtkObject* last = nullptr;
        return last;
    }
    static gboolean OnStateChange(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
    {
        if (count < 3 || !G_VALUE_HOLDS_STRING(values + 1) || !G_VALUE_HOLDS_BOOLEAN(values + 2))
            return TRUE;
        if (std::string(g_value_get_string(values + 1)) == "focused" && g_value_get_boolean(values + 2))
            Last() = ATK_OBJECT(g_value_get_object(values));
        return TRUE;
    }
    guint id_ = 0;
};

// The main window with two keys and a vault of two files, its images found.
class AccessibilityTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_EQ(0, ::symlink(wxString(FERROX_BUNDLE_DIR).fn_str(), (Work() + "/theFerrox.app").fn_str()));
        MakeVault();
        WriteBytes(VaultDir() + "/notes.txt", "x");
        WriteBytes(VaultDir() + "/photo.jpg", "y");
        WriteKeychain(KeychainText().Keys({{"Work", 0, "correct horse"}, {"Family", 1, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}}));
        ASSERT_NE(StartProgram(), nullptr);
        Pump();
    }

    // The X input focus on a top-level window, as a click on it gives.
    void FocusWindow(wxWindow* top)
    {
        top->Raise();
        Pump();
        const unsigned long xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(top->GetHandle())));
        const std::string command = "xdotool windowfocus --sync " + std::to_string(xid) + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        Settle();
    }

    // Real key presses (xdotool's names: "Tab", "shift+Tab").
    void Keys(const std::string& keys)
    {
        const std::string command = "xdotool key --delay 20 " + keys;
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        Settle();
    }

    Announced FocusedControl() const
    {
        AtkObject* control = ControlOf(FocusWatch::Focused());
        return {RoleOf(control), NameOf(control)};
    }

    // Every focusable object that shows, with its role and name.
    static std::vector<Announced> Focusable(AtkObject* root)
    {
        std::vector<Announced> found;
        Walk(root, [&found](AtkObject* object) {
            if (HasState(object, ATK_STATE_FOCUSABLE) && HasState(object, ATK_STATE_SHOWING))
                found.push_back({RoleOf(object), NameOf(object)});
        });
        return found;
    }

    // Each focusable object has a name without blanks around it, and a
    // control's role (not a pane or an unknown widget).
    static void ExpectNamed(AtkObject* root)
    {
        const std::set<std::string> notControls = {"unknown", "panel", "filler", "scroll pane", "invalid"};
        for (const Announced& control : Focusable(root)) {
            SCOPED_TRACE(::testing::PrintToString(control));
            EXPECT_FALSE(control.name.empty()) << Dump(root);
            EXPECT_EQ(wxString::FromUTF8(control.name).Strip(wxString::both).utf8_string(), control.name);
            EXPECT_EQ(0u, notControls.count(control.role)) << Dump(root);
        }
    }

    FocusWatch focus;
};

TEST_F(AccessibilityTest, EveryFocusableControlOfTheMainWindowHasAName)
{
    AtkObject* window = AccessibleOf(frame);
    ExpectNamed(window);

    // Each control by its role and name, its tool tip saying the same.
    const std::vector<Announced> focusable = Focusable(window);
    const std::set<Announced> seen(focusable.begin(), focusable.end());
    const Announced expected[] = {
        {"push button", "Home Page"},   {"push button", "Create Key"},
        {"push button", "Help"},        {"push button", "Export Key"},
        {"push button", "Add Vault"},   {"table", "Key List"},
        {"table", "File List"},         {"push button", "Add File\u2026"},
        {"push button", "Decrypt File\u2026"},
        {"table column header", "File"}, {"table column header", "Key"},
        {"table cell", "notes.txt"},    {"table cell", "photo.jpg"},
    };
    for (const Announced& control : expected)
        EXPECT_EQ(1u, seen.count(control)) << control << "\n" << Dump(window);

    // The vault choice takes the focus through its inner button, which
    // screen readers present as the combo box itself.
    AtkObject* choice = AccessibleOf(frame->VaultChoice());
    EXPECT_EQ("combo box", RoleOf(choice));
    EXPECT_EQ("Vault Folders", NameOf(choice));

    // The two labels above the lists name them.
    struct Labelled { AtkObject* control; const char* label; };
    AtkObject* keyList = nullptr;
    Walk(window, [&keyList](AtkObject* o) {
        if (RoleOf(o) == "table" && NameOf(o) == "Key List")
            keyList = o;
    });
    ASSERT_NE(keyList, nullptr) << Dump(window);
    for (const Labelled& l : {Labelled{keyList, "Key List"}, Labelled{choice, "Vault Folders"}}) {
        SCOPED_TRACE(l.label);
        EXPECT_EQ(std::vector<std::string>{std::string("label \"") + l.label + "\""},
                  Related(l.control, ATK_RELATION_LABELLED_BY));
    }

    wxToolBar* toolbar = frame->GetToolBar();
    const std::pair<int, const char*> tips[] = {{ID_HOME_PAGE, "Home Page"}, {ID_CREATE_KEY, "Create Key"},
                                                {ID_TOUR, "Help"}, {ID_EXPORT_KEY, "Export Key"},
                                                {ID_ADD_VAULT_TOOL, "Add Vault"}};
    for (const auto& [id, tip] : tips)
        EXPECT_EQ(tip, toolbar->FindById(id)->GetShortHelp().utf8_string());
    for (const auto& [id, tip] : {std::pair<int, const wchar_t*>{ID_ADD_FILE, L"Add File\u2026"},
                                  std::pair<int, const wchar_t*>{ID_DECRYPT_FILE, L"Decrypt File\u2026"}})
        EXPECT_EQ(wxString(tip), frame->Panel()->FindWindow(id)->GetToolTipText());
}

// Tab visits every control in reading order, the toolbar as one stop (its
// first tool; its last coming back with Shift+Tab, as in every GTK
// toolbar), and comes back round to the key list, where the focus starts.
TEST_F(AccessibilityTest, TabReachesEveryControlInReadingOrder)
{
    FocusWindow(frame);
    EXPECT_EQ((Announced{"table", "Key List"}), FocusedControl());
    // The focus outline shows from the start, before any key is pressed: on
    // the row the keyboard is on, which is not selected.
    EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(frame->GetHandle())));
    GtkWidget* keyView = gtk_bin_get_child(GTK_BIN(frame->KeyList()->GetHandle()));
    ASSERT_TRUE(GTK_IS_TREE_VIEW(keyView));
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(keyView), &cursor, nullptr);
    EXPECT_NE(cursor, nullptr);
    gtk_tree_path_free(cursor);
    EXPECT_EQ(wxNOT_FOUND, frame->KeyList()->GetSelection());
    Screenshot("a11y-first-focus");

    struct Walk {
        const char* keys;
        std::vector<Announced> stops;
    };
    const Walk walks[] = {
        {"Tab",
         {{"table", "File List"},
          {"push button", "Add File\u2026"},
          {"push button", "Decrypt File\u2026"},
          {"push button", "Home Page"},
          {"combo box", "Vault Folders"},
          {"table", "Key List"}}},
        // Backwards the file list's column headers are a stop of their own.
        {"shift+Tab",
         {{"combo box", "Vault Folders"},
          {"push button", "Add Vault"},
          {"push button", "Decrypt File\u2026"},
          {"push button", "Add File\u2026"},
          {"table", "File List"},
          {"table column header", "File"},
          {"table", "Key List"}}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.keys);
        for (size_t step = 0; step < walk.stops.size(); ++step) {
            Keys(walk.keys);
            EXPECT_EQ(walk.stops[step], FocusedControl()) << "after " << step + 1 << " presses";
        }
    }
    Screenshot("a11y-key-list-focus");
    // Inside the toolbar the arrow keys move between the tools.
    Keys("shift+Tab shift+Tab");
    EXPECT_EQ((Announced{"push button", "Add Vault"}), FocusedControl());
    Keys("Left");
    EXPECT_EQ((Announced{"push button", "Export Key"}), FocusedControl());
    Screenshot("a11y-toolbar-focus");
}

// The status line is found by its role and reads what it shows: the open
// vault, or a menu item's help while the item is highlighted.
TEST_F(AccessibilityTest, StatusLineReadsWhatItShows)
{
    AtkObject* window = AccessibleOf(frame);
    const auto statusLines = [window]() {
        std::vector<std::string> names;
        Walk(window, [&names](AtkObject* o) {
            if (atk_object_get_role(o) == ATK_ROLE_STATUSBAR)
                names.push_back(NameOf(o));
        });
        return names;
    };
    EXPECT_EQ(std::vector<std::string>{("Vault: " + VaultDir()).utf8_string()}, statusLines()) << Dump(window);

    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ID_CHECK_VAULT);
    highlight.SetEventObject(frame);
    frame->ProcessWindowEvent(highlight);
    EXPECT_EQ(std::vector<std::string>{"Check every file of the current vault"}, statusLines());
    wxMenuEvent close(wxEVT_MENU_CLOSE, wxID_ANY, frame->FileMenu());
    close.SetEventObject(frame);
    frame->ProcessWindowEvent(close);
    EXPECT_EQ(std::vector<std::string>{("Vault: " + VaultDir()).utf8_string()}, statusLines());
}

// The key dialog: its fields are named by their captions, and the strength
// gauge describes the password as it is typed.
TEST_F(AccessibilityTest, KeyDialogNamesItsFieldsAndReadsTheStrength)
{
    ferKeyDialog dialog(frame->KeyList(), "Create Key", false);
    dialog.CreateControls();
    dialog.Show();
    FocusWindow(&dialog);
    AtkObject* root = AccessibleOf(&dialog);
    ExpectNamed(root);

    struct Field { wxWindow* control; Announced announced; const char* label; };
    const Field fields[] = {
        {dialog.FindWindow(ID_KEY_NAME), {"text", "Key Name"}, "Key Name:"},
        {dialog.TypeChoice(), {"combo box", "Key Type"}, "Key Type:"},
        {dialog.PasswordField(), {"password text", "Password"}, "Password:"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.label);
        ASSERT_NE(f.control, nullptr);
        f.control->SetFocus();
        Settle();
        EXPECT_EQ(f.announced, FocusedControl()) << Dump(root);
        AtkObject* focused = ControlOf(FocusWatch::Focused());
        EXPECT_EQ(std::vector<std::string>{std::string("label \"") + f.label + "\""},
                  Related(focused, ATK_RELATION_LABELLED_BY));
    }

    // Typed for real into the password field: the gauge's description is the
    // word the strength line shows.
    AtkObject* gauge = AccessibleOf(dialog.StrengthGauge());
    EXPECT_EQ("progress bar", RoleOf(gauge));
    EXPECT_EQ("Strength", NameOf(gauge));
    EXPECT_STREQ("Too Short", atk_object_get_description(gauge));
    dialog.PasswordField()->SetFocus();
    Settle();
    std::set<std::string> words;
    std::string typed;
    for (const char* more : {"a", "bc12", "Zq!9", "-correct-horse-battery"}) {
        SCOPED_TRACE(more);
        const std::string command = std::string("xdotool type --delay 10 -- '") + more + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
        typed += more;
        for (int i = 0; i < 50 && dialog.PasswordField()->GetValue().utf8_string() != typed; ++i)
            Settle();
        ASSERT_EQ(typed, dialog.PasswordField()->GetValue().utf8_string());
        const wxString word = fx::StrengthWord(fx::PasswordStrength(wxString::FromUTF8(typed)));
        EXPECT_EQ(word.utf8_string(), atk_object_get_description(gauge));
        EXPECT_EQ(("Strength: " + word).utf8_string(), dialog.StrengthLabel()->GetLabel().utf8_string());
        words.insert(word.utf8_string());
    }
    // The passwords above rate differently: the description moved with them.
    EXPECT_GE(words.size(), 3u);
    Screenshot("a11y-key-dialog");

    // A generated key: full marks.
    dialog.TypeChoice()->SetSelection(1);
    wxCommandEvent chosen(wxEVT_CHOICE, ID_KEY_TYPE);
    chosen.SetEventObject(dialog.TypeChoice());
    dialog.TypeChoice()->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(fx::StrengthWord(100).utf8_string(), atk_object_get_description(gauge));
    dialog.Hide();
}

// A progress window's bar is named by the window's line and gives its value.
TEST_F(AccessibilityTest, ProgressBarsAreNamedByTheirLineAndGiveTheirValue)
{
    const auto barOf = [](wxProgressDialog* dialog) -> AtkObject* {
        for (wxWindow* child : dialog->GetChildren())
            if (dynamic_cast<wxGauge*>(child))
                return AccessibleOf(child);
        return nullptr;
    };
    const auto valueOf = [](AtkObject* bar) {
        double at = 0;
        gchar* text = nullptr;
        atk_value_get_value_and_text(ATK_VALUE(bar), &at, &text);
        g_free(text);
        return at;
    };

    ProgressWindow one(frame, "Encrypting", "Encrypting notes.txt");
    one.Begin(1000);
    ASSERT_NE(one.Dialog(), nullptr);
    one.Update(500);
    AtkObject* bar = barOf(one.Dialog());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ("progress bar", RoleOf(bar));
    EXPECT_EQ("Encrypting notes.txt", NameOf(bar));
    // The line itself is read too.
    int lines = 0;
    Walk(AccessibleOf(one.Dialog()), [&lines](AtkObject* o) {
        lines += RoleOf(o) == "label" && NameOf(o) == "Encrypting notes.txt";
    });
    EXPECT_EQ(1, lines);
    ASSERT_TRUE(ATK_IS_VALUE(bar));
    EXPECT_NEAR(0.5, valueOf(bar), 0.01);
    ExpectNamed(AccessibleOf(one.Dialog()));
    one.End();

    // A batch: the bar follows the line from file to file.
    const uint64_t big = 64u << 20;  // more than a step: each line shows at once
    BatchProgress batch(frame, "Encrypting", 2 * big + 2);
    ASSERT_TRUE(batch.StartFile("Encrypting 1 of 2: a.txt", big));
    bar = barOf(batch.Dialog());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ("Encrypting 1 of 2: a.txt", NameOf(bar));
    batch.Update(big);
    batch.FinishFile();
    ASSERT_TRUE(batch.StartFile("Encrypting 2 of 2: b.txt", big));
    EXPECT_EQ("Encrypting 2 of 2: b.txt", NameOf(bar));
    EXPECT_NEAR(0.5, valueOf(bar), 0.01);
    ExpectNamed(AccessibleOf(batch.Dialog()));
    batch.Close();
}

// The same window used with the keyboard alone.
class KeyboardTest : public AccessibilityTest {
protected:
    ferKey* Keys() const { return frame->KeyList(); }
    ferList* Files() const { return frame->FileList(); }
    using AccessibilityTest::Keys;

    void SelectKey(const wxString& name) { ASSERT_TRUE(Keys()->SetStringSelection(name)); }
    void SelectFile(const wxString& name)
    {
        Files()->UnselectAll();
        ASSERT_GE(Files()->FindRow(name), 0);
        Files()->SelectRow(Files()->FindRow(name));
    }
    void FocusOn(wxWindow* control)
    {
        control->SetFocus();
        Settle();
    }
};

// A dialog of this title, cancelled.  With the message of a message box.
ExpectDialog<wxDialog> Titled(const wxString& title, const wxString& message = wxString())
{
    return ExpectDialog<wxDialog>(
        [title, message](wxDialog* dlg) {
            // A file or folder chooser's title is its message.
            wxString shown = dlg->GetTitle();
            if (auto* files = dynamic_cast<wxFileDialog*>(dlg))
                shown = files->GetMessage();
            if (auto* folders = dynamic_cast<wxDirDialog*>(dlg))
                shown = folders->GetMessage();
            EXPECT_EQ(title.utf8_string(), shown.utf8_string());
            if (auto* box = dynamic_cast<wxMessageDialog*>(dlg)) {
                EXPECT_EQ(message.utf8_string(), box->GetMessage().utf8_string());
            }
            return wxID_CANCEL;
        },
        "dialog \"" + title + "\"");
}

// Every command of the toolbar, the key list and the buttons is in a menu:
// reached by its shortcut and by the menus' mnemonics, each exactly once.
TEST_F(KeyboardTest, EveryCommandIsReachedFromTheKeyboard)
{
    FocusWindow(frame);
    const wxString exportPicker = fx::Title(fx::Label::PickKeyExport);
    const wxString addPicker = fx::Title(fx::Label::PickAddFile);
    const wxString decryptPicker = "Where do you want to store the unencrypted file";
    const wxString folderPicker = fx::Title(fx::Label::PickAddFolder);
    const fx::Outcome deleteFile = fx::Describe(fx::Question::DeleteFile, "notes.txt");
    struct Case {
        const char* keys;
        wxString title;
        wxString message;
    };
    const Case cases[] = {
        {"ctrl+n", "Create Key", ""},
        {"alt+k c", "Create Key", ""},
        {"alt+k e", "Edit Key", ""},
        {"Return", "Edit Key", ""},  // in the key list, as a double-click
        {"ctrl+e", exportPicker, ""},
        {"alt+k x", exportPicker, ""},
        {"alt+k d", "Delete Key?", fx::DeleteKeyQuestion("Work", 0).text},
        {"ctrl+o", addPicker, ""},
        {"ctrl+shift+o", folderPicker, ""},
        {"alt+v o", folderPicker, ""},
        {"alt+f p", "Protect Keychain", ""},
        {"ctrl+d", decryptPicker, ""},
        {"alt+v d", decryptPicker, ""},
    };
    // From either list, and from a control that takes no keys of its own.
    for (wxWindow* focus : {static_cast<wxWindow*>(Keys()), static_cast<wxWindow*>(Files()),
                            frame->Panel()->FindWindow(ID_ADD_FILE)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(focus->GetName().utf8_string() + " " + c.keys);
            if (std::string(c.keys) == "Return" && focus != Keys())
                continue;  // the file list's Return decrypts, a button's presses it
            SelectKey("Work");
            SelectFile("notes.txt");
            FocusOn(focus);
            FX_TEST_DIALOG(Keys(c.keys), Titled(c.title, c.message));
        }
    }
    // Vault › Delete File from the file list.
    FocusOn(Files());
    FX_TEST_DIALOG(Keys("alt+v l"), Titled(deleteFile.caption, deleteFile.question));
}

// Delete and Backspace delete what the focused list has selected, each
// asked once; from any other control Delete goes to the selected files.
TEST_F(KeyboardTest, DeleteAsksAboutWhatTheFocusedListSelects)
{
    FocusWindow(frame);
    const fx::KeyMessage deleteKey = fx::DeleteKeyQuestion("Work", 0);
    const fx::Outcome deleteFile = fx::Describe(fx::Question::DeleteFile, "notes.txt");
    struct Case {
        wxWindow* focus;
        const char* keys;
        bool key;  // the key's question, else the file's
    };
    const Case cases[] = {
        {Keys(), "Delete", true},
        {Keys(), "BackSpace", true},
        {Files(), "Delete", false},
        {Files(), "BackSpace", false},
        {frame->VaultChoice(), "Delete", false},
        {frame->Panel()->FindWindow(ID_ADD_FILE), "Delete", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->GetName().utf8_string() + " " + c.keys);
        SelectKey("Work");
        SelectFile("notes.txt");
        FocusOn(c.focus);
        if (c.key) {
            FX_TEST_DIALOG(Keys(c.keys), ExpectCautious(deleteKey.caption, deleteKey.text, wxID_NO));
        } else {
            FX_TEST_DIALOG(Keys(c.keys), ExpectCautious(deleteFile.caption, deleteFile.question, wxID_NO));
        }
    }
    EXPECT_EQ(2u, Keys()->GetCount());
    EXPECT_EQ(2, Files()->RowCount());
}

// F6 and Shift+F6 move between the window's regions: the toolbar, the
// vault and key row, the file list, the buttons.
TEST_F(KeyboardTest, F6MovesBetweenTheRegions)
{
    FocusWindow(frame);
    struct Walk {
        const char* keys;
        std::vector<Announced> stops;
    };
    const Walk walks[] = {
        {"F6",
         {{"table", "File List"},
          {"push button", "Add File\u2026"},
          {"push button", "Home Page"},
          {"combo box", "Vault Folders"},
          {"table", "File List"}}},
        {"shift+F6",
         {{"combo box", "Vault Folders"},
          {"push button", "Home Page"},
          {"push button", "Add File\u2026"},
          {"table", "File List"}}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.keys);
        for (size_t step = 0; step < walk.stops.size(); ++step) {
            Keys(walk.keys);
            EXPECT_EQ(walk.stops[step], FocusedControl()) << "after " << step + 1 << " presses";
        }
    }
    // From the second control of a region, the next region still.
    FocusOn(frame->Panel()->FindWindow(ID_DECRYPT_FILE));
    Keys("F6");
    EXPECT_EQ((Announced{"push button", "Home Page"}), FocusedControl());
}

// A key made with Create Key, or the first of a dropped key file, becomes
// the selected key, and stays so when the list takes the focus.
TEST_F(KeyboardTest, NewKeysBecomeTheSelectedKey)
{
    FocusWindow(frame);
    SelectKey("Work");
    const auto fill = [](ferKeyDialog* dlg) {
        dynamic_cast<wxTextCtrl*>(dlg->FindWindow(ID_KEY_NAME))->ChangeValue("Travel");
        dlg->TypeChoice()->SetSelection(1);
        EXPECT_TRUE(dlg->TransferDataFromWindow());
        return wxID_OK;
    };
    FX_TEST_DIALOG(Keys("ctrl+n"), ExpectDialog<ferKeyDialog>(fill, "Create Key"));
    EXPECT_EQ("Travel", Keys()->SelectedName());
    FocusOn(Files());
    FocusOn(Keys());
    EXPECT_EQ("Travel", Keys()->SelectedName());

    const wxString keyFile = Temp("keys.ini");
    ASSERT_TRUE(fx::KeyStore::Export(fx::KeyRecord{"Zeta", 0, "zeta password"}, keyFile));
    auto* drop = dynamic_cast<FileDrop*>(Keys()->GetDropTarget());
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->OnDropFiles(0, 0, wxArrayString(1, &keyFile)));
    Settle();
    EXPECT_EQ("Zeta", Keys()->SelectedName());
    EXPECT_EQ(4u, Keys()->GetCount());
}

} // namespace
