// SPDX-License-Identifier: Apache-2.0
// The key list, the key dialog and the key commands in the running program.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "gui/dropFrame.h"
#include "gui/FileDrop.h"
#include "gui/KeyCommands.h"
#include "core/config/Keychain.h"
#include "core/keys/KeyMessages.h"
#include "core/config/KeychainKeys.h"
#include "gui/ferKey.h"
#include "gui/ferKeyDialog.h"
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

namespace {

// Drives the key list, the key dialog and the key commands inside the started program and compares
// what the user sees with what is stored. Start() writes a keychain and only then launches the
// program, so a test's starting keys come from disk. A command, or an event handed straight to the
// list, then runs inside FX_TEST_DIALOG, whose expectations stand in for the user and are met in
// the order listed. Results are checked in up to three places: the sorted lines of the list, the
// records of its store in creation order, and the keychain file parsed anew by Saved(). Tests
// about the dialog alone start with an empty keychain and build a ferKeyDialog themselves.
const std::string kThreeKeys = KeychainText().Keys(
    {{"Zed", 0, "zz"}, {"Alpha", 0, "aa"}, {"Mid", 1, "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY="}});

// Finds a text control by id among the dialog's children. The cast gives null for a missing
// control or one of another type, and callers use the result unchecked, so CreateControls() must
// have run and the id must belong to a text field.
wxTextCtrl* Field(wxWindow* dlg, int id)
{
    return dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
}

// Fills the dialog as a user would and confirms it.
std::function<int(ferKeyDialog*)> Fill(const wxString& name, const wxString& password, int type = 0)
{
    // Captures by copy, because the returned function runs after the references passed to Fill may
    // have ended.
    return [=](ferKeyDialog* dlg) {
        // Neither ChangeValue nor SetSelection sends an event, so the dialog's change handlers do
        // not run here. The values reach the dialog's members only through the
        // TransferDataFromWindow() call below, which a real OK button would make by itself;
        // returning wxID_OK alone would leave the old values in place.
        Field(dlg, ID_KEY_NAME)->ChangeValue(name);
        Field(dlg, ID_KEY_PASSWORD)->ChangeValue(password);
        dlg->TypeChoice()->SetSelection(type);
        EXPECT_TRUE(dlg->TransferDataFromWindow());
        return wxID_OK;
    };
}

int Cancel(ferKeyDialog*)
{
    return wxID_CANCEL;
}

// Reads the lines in display order, so comparing the result with a vector checks the sorting as
// well as the content.
std::vector<wxString> ListLines(const ferKey* keys)
{
    std::vector<wxString> lines;
    for (unsigned i = 0; i < keys->GetCount(); ++i)
        lines.push_back(keys->GetString(i));
    return lines;
}

class KeysTest : public GuiTest {
protected:
    // The keychain file as saved on disk right now.
    std::unique_ptr<wxFileConfig> Saved()
    {
        // The file is parsed once, here. A command run later does not show in an object already
        // returned, so call Saved() again after each change. Tests only read from it, which leaves
        // its destructor nothing to write back.
        auto cfg = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, KeychainPath(),
                                                  wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        // Without this a stored password containing something like $HOME would be read back with
        // the variable's value in its place.
        cfg->SetExpandEnvVars(false);
        return cfg;
    }

    // Can be called more than once in a test to begin again from a known keychain. The ASSERT
    // needs a function returning void, and when it fails it leaves this helper only, not the
    // calling test.
    void Start(const std::string& ini)
    {
        WriteKeychain(ini);
        MakeVault();
        StartProgram();
        ASSERT_NE(nullptr, frame->KeyList());
    }

    // Selecting from code sends no selection event. A name that is not in the list fails here,
    // before a command could act on the wrong key or on none.
    void Select(const wxString& name) { ASSERT_TRUE(frame->KeyList()->SetStringSelection(name)); }

    // Sends the list the event of a double click on the line selected now, so a Select() has to
    // come first. ProcessEvent returns only when the handlers are done, which means the dialogs
    // open and close within this call and FX_TEST_DIALOG can catch them.
    void DoubleClick()
    {
        wxCommandEvent event(wxEVT_LISTBOX_DCLICK, frame->KeyList()->GetId());
        event.SetEventObject(frame->KeyList());
        event.SetInt(frame->KeyList()->GetSelection());
        frame->KeyList()->GetEventHandler()->ProcessEvent(event);
    }

    // Hands a character event straight to the list, past the display and the keyboard focus. The
    // way through a real key press is covered by KeyPressesInTheListReachTheDeleteCommand.
    void Press(int code)
    {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.SetEventObject(frame->KeyList());
        frame->KeyList()->GetEventHandler()->ProcessEvent(event);
    }
};

} // namespace

TEST_F(KeysTest, ListShowsTheKeychainSorted)
{
    // The keychain holds Zed, Alpha and Mid as keys 0, 1 and 2, which is deliberately not
    // alphabetical: the list and the store must show different orders. Other tests rely on these
    // numbers when they read the saved file.
    Start(kThreeKeys);
    EXPECT_EQ((std::vector<wxString>{"Alpha", "Mid", "Zed"}), ListLines(frame->KeyList()));
    EXPECT_EQ("listBox", frame->KeyList()->GetName());
    EXPECT_EQ("ferKey", wxString(frame->KeyList()->GetClassInfo()->GetClassName()));
    EXPECT_EQ(3, frame->KeyList()->Store().Count());
    // The store keeps creation order and only the list sorts: Zed is record 0 but the last line. A
    // list index must therefore not be used as a record number.
    EXPECT_EQ("Zed", frame->KeyList()->Store().Records()[0].name);
    EXPECT_EQ("", frame->KeyList()->SelectedName());
}

TEST_F(KeysTest, DialogRatesThePasswordAsItIsTyped)
{
    Start("");
    // The last argument tells creating (false) from editing (true); the name can be typed only
    // when creating.
    ferKeyDialog dlg(frame->KeyList(), "Create Key", false);
    dlg.CreateControls();
    dlg.Show();
    Pump();
    EXPECT_EQ("Strength: Too Short", dlg.StrengthLabel()->GetLabel());
    EXPECT_TRUE(Field(&dlg, ID_KEY_NAME)->IsEnabled());
    EXPECT_EQ(100, dlg.StrengthGauge()->GetRange());

    struct Step { const char* typed; const char* label; int gauge; };
    // Each step adds to what is already typed, so the passwords rated are "a", "aA", "aA1", "aA1!"
    // and "aA1!bB2@". The gauge values belong to the whole text so far, not to the piece added.
    const Step steps[] = {
        {"a", "Strength: Very Weak", 3},
        {"A", "Strength: Very Weak", 10},
        {"1", "Strength: Weak", 24},
        {"!", "Strength: Good", 48},
        {"bB2@", "Strength: Very Strong", 90},
    };
    for (const Step& s : steps) {
        // AppendText sends a text event, as typing does, and that event is what makes the dialog
        // rate the password again.
        dlg.PasswordField()->AppendText(s.typed);
        EXPECT_EQ(s.label, dlg.StrengthLabel()->GetLabel()) << s.typed;
        EXPECT_EQ(s.gauge, dlg.StrengthGauge()->GetValue()) << s.typed;
    }
    Field(&dlg, ID_KEY_NAME)->ChangeValue("Home");
    Screenshot("key-dialog-create");
    // ChangeValue sends no text event, so the dialog is not told of the new text. The rating of 3
    // expected after switching to generated and back thus shows that changing the type rates the
    // field's present content.
    dlg.PasswordField()->ChangeValue("a");

    // Generated: no password field, full marks whatever the field holds.
    auto choose = [&](int type) {
        // SetSelection changes the choice silently; the event built below is what tells the dialog
        // that the type changed.
        dlg.TypeChoice()->SetSelection(type);
        wxCommandEvent event(wxEVT_CHOICE, ID_KEY_TYPE);
        event.SetEventObject(dlg.TypeChoice());
        event.SetInt(type);
        dlg.TypeChoice()->GetEventHandler()->ProcessEvent(event);
        Pump();
    };
    choose(1);
    EXPECT_FALSE(dlg.PasswordField()->IsShown());
    EXPECT_EQ("Strength: Very Strong", dlg.StrengthLabel()->GetLabel());
    EXPECT_EQ(100, dlg.StrengthGauge()->GetValue());
    Screenshot("key-dialog-generated");
    choose(0);
    EXPECT_TRUE(dlg.PasswordField()->IsShown());
    EXPECT_EQ("Strength: Very Weak", dlg.StrengthLabel()->GetLabel());
    EXPECT_EQ(3, dlg.StrengthGauge()->GetValue());
    dlg.Hide();
}

TEST_F(KeysTest, EditDialogStartsFromTheRecord)
{
    Start("");
    struct Case { int type; const char* password; bool fieldShown; const char* label; int gauge; };
    // A generated key gets full marks without regard to its text: four characters are enough for
    // 100 here. The two password-based cases give the same ratings as typing them does in the test
    // above, 90 and 3.
    const Case cases[] = {
        {1, "QUJD", false, "Strength: Very Strong", 100},
        {0, "aA1!bB2@", true, "Strength: Very Strong", 90},
        {0, "a", true, "Strength: Very Weak", 3},
    };
    for (const Case& c : cases) {
        ferKeyDialog dlg(frame->KeyList(), "Edit Key", true);
        // The record's values must be set before CreateControls(), since the controls take their
        // starting content from them.
        dlg.name = "Mid";
        dlg.password = c.password;
        dlg.keyType = c.type;
        dlg.CreateControls();
        dlg.Show();
        Pump();
        EXPECT_FALSE(Field(&dlg, ID_KEY_NAME)->IsEnabled());
        EXPECT_EQ("Mid", Field(&dlg, ID_KEY_NAME)->GetValue());
        EXPECT_EQ(c.type, dlg.TypeChoice()->GetSelection());
        EXPECT_EQ(c.fieldShown, dlg.PasswordField()->IsShown()) << c.password;
        // Holds for the generated case too: the hidden field still carries the key text, so
        // switching the type to password-based has something to show.
        EXPECT_EQ(c.password, dlg.PasswordField()->GetValue());
        EXPECT_EQ(c.label, dlg.StrengthLabel()->GetLabel()) << c.password;
        EXPECT_EQ(c.gauge, dlg.StrengthGauge()->GetValue()) << c.password;
        if (c.type == 1)
            Screenshot("key-dialog-edit-generated");
        dlg.Hide();
    }
}

TEST_F(KeysTest, CreateRefusesTakenAndLongNamesAndAsksAgain)
{
    Start(kThreeKeys);
    // One CreateKey() call goes through all five boxes. A refused name leads to an error box and
    // back to the dialog, until an entry is accepted or the user cancels.
    FX_TEST_DIALOG(frame->Keys()->CreateKey(),
                   ExpectDialog<ferKeyDialog>(Fill("Zed", "typed pw"), "create, name taken"),
                   ExpectError("Not Unqiue", "The Key Name needs to be unique"),
                   ExpectDialog<ferKeyDialog>(
                       [](ferKeyDialog* dlg) {
                           // Shown again with what was typed.
                           EXPECT_EQ("Create Key", dlg->GetTitle());
                           EXPECT_EQ("Zed", dlg->name);
                           EXPECT_EQ("Zed", Field(dlg, ID_KEY_NAME)->GetValue());
                           EXPECT_EQ("typed pw", Field(dlg, ID_KEY_PASSWORD)->GetValue());
                           // 17 characters of one byte each, one more than the 16 bytes allowed.
                           // This length is the first to be refused.
                           Field(dlg, ID_KEY_NAME)->ChangeValue("0123456789abcdefg");
                           EXPECT_TRUE(dlg->TransferDataFromWindow());
                           return wxID_OK;
                       },
                       "create again, name too long"),
                   ExpectError("Name Too Long", "The Key Name can be at most 16 bytes long"),
                   ExpectDialog<ferKeyDialog>(Fill("zed", "typed pw"), "create, other case"));
    // An empty name, or an empty password of a password-based key, is refused
    // and the dialog shows again.
    FX_TEST_DIALOG(frame->Keys()->CreateKey(),
                   ExpectDialog<ferKeyDialog>(Fill("", "x"), "empty name"),
                   ExpectError("Need Name", "The Key Name must not be empty"),
                   ExpectDialog<ferKeyDialog>(Fill("NoPw", ""), "empty password"),
                   ExpectError("Need Password", "A password-based key needs a password"),
                   ExpectDialog<ferKeyDialog>(Cancel, "cancelled"));
    // Cancelling the first dialog ends the command at once, with no error box.
    FX_TEST_DIALOG(frame->Keys()->CreateKey(), ExpectDialog<ferKeyDialog>(Cancel, "cancelled"));

    std::vector<wxString> lines = ListLines(frame->KeyList());
    // Sorted again by the test, so that the check does not depend on how the list orders two names
    // differing only in case. std::sort puts "Zed" before "zed".
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<wxString>{"Alpha", "Mid", "Zed", "zed"}), lines);
    // Saved at once, numbered in creation order.
    auto saved = Saved();
    // Three keys from the start and one created: the refused and cancelled attempts used up no
    // number. The defaults -1 and "?" differ from every value expected, so an entry missing from
    // the file fails the check instead of passing by accident.
    EXPECT_EQ(4, saved->ReadLong(fx::kNumKeysKey, -1));
    EXPECT_EQ("zed", saved->Read(fx::KeyNameKey(3), "?"));
    EXPECT_EQ("typed pw", saved->Read(fx::KeyPasswordKey(3), "?"));
    EXPECT_EQ(0, saved->ReadLong(fx::KeyTypeKey(3), -1));
    EXPECT_EQ("Zed", saved->Read(fx::KeyNameKey(0), "?"));
}

TEST_F(KeysTest, GeneratedKeysGetFreshKeyText)
{
    Start("");
    // The password given to Fill must not end up in the record, as the type is 1, generated.
    for (const char* name : {"G1", "G2"})
        FX_TEST_DIALOG(frame->Keys()->CreateKey(),
                       ExpectDialog<ferKeyDialog>(Fill(name, "ignored", 1), name));
    const auto& keys = frame->KeyList()->Store().Records();
    ASSERT_EQ(2u, keys.size());
    for (const fx::KeyRecord& k : keys) {
        EXPECT_EQ(1, k.type);
        // The key's 32 bytes in base64: ten groups of three bytes give 40 characters, and the two
        // bytes left over give four more, the last of them a single "=". That makes 44 characters,
        // and is why "==" at the end would be wrong.
        ASSERT_EQ(44u, k.password.length()) << k.password;
        EXPECT_TRUE(k.password.EndsWith("=") && !k.password.EndsWith("=="));
        EXPECT_TRUE(k.password.find_first_not_of(
                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                    wxString::npos);
    }
    // Two keys made one after the other in the same run must differ, so the text cannot be a
    // constant or depend on the type alone.
    EXPECT_NE(keys[0].password, keys[1].password);
    EXPECT_EQ(keys[1].password, Saved()->Read(fx::KeyPasswordKey(1), "?"));
}

TEST_F(KeysTest, EditChangesPasswordAndType)
{
    Start(kThreeKeys);
    // A copy of the text, because the record it comes from is edited further down and the copy is
    // what later results are compared with.
    const wxString midText = frame->KeyList()->Store().FindKey("Mid")->password;

    // A new password: same name, same number.
    Select("Zed");
    FX_TEST_DIALOG(DoubleClick(), ExpectDialog<ferKeyDialog>(
                                      [](ferKeyDialog* dlg) {
                                          EXPECT_EQ("Edit Key", dlg->GetTitle());
                                          EXPECT_FALSE(Field(dlg, ID_KEY_NAME)->IsEnabled());
                                          EXPECT_EQ("zz", Field(dlg, ID_KEY_PASSWORD)->GetValue());
                                          // Fill returns a function, which is called here on the
                                          // dialog after the checks. ChangeValue writes to the
                                          // disabled name field as well, so the name passed must
                                          // be the key's own.
                                          return Fill("Zed", "new pw")(dlg);
                                      },
                                      "edit Zed"),
                   ExpectCautious("Change Key?", fx::ChangeKeyQuestion("Zed", 0).text, wxID_YES));
    EXPECT_EQ("new pw", Saved()->Read(fx::KeyPasswordKey(0), "?"));
    EXPECT_EQ("Zed", Saved()->Read(fx::KeyNameKey(0), "?"));

    // Password-based to generated: a new random key text, not the old password.
    Select("Alpha");
    // The password stays "aa" and only the type changes, yet the question is asked: the key gets a
    // new random text and with it other bytes.
    FX_TEST_DIALOG(DoubleClick(), ExpectDialog<ferKeyDialog>(Fill("Alpha", "aa", 1), "edit Alpha"),
                   ExpectCautious("Change Key?", fx::ChangeKeyQuestion("Alpha", 0).text, wxID_YES));
    // Looked up after the edit, not before, so that the pointer refers to the store as it is now.
    const fx::KeyRecord* alpha = frame->KeyList()->Store().FindKey("Alpha");
    EXPECT_EQ(1, alpha->type);
    EXPECT_EQ(44u, alpha->password.length());
    EXPECT_EQ(alpha->password, Saved()->Read(fx::KeyPasswordKey(1), "?"));

    // Generated stays generated: its key text is kept.
    Select("Mid");
    // No question is expected here. The text typed for a generated key is dropped and the key text
    // stays, so the key itself does not change.
    FX_TEST_DIALOG(DoubleClick(), ExpectDialog<ferKeyDialog>(Fill("Mid", "typed", 1), "edit Mid"));
    EXPECT_EQ(midText, frame->KeyList()->Store().FindKey("Mid")->password);

    // Generated to password-based: the key text becomes the password.
    FX_TEST_DIALOG(DoubleClick(),
                   ExpectDialog<ferKeyDialog>(
                       [&](ferKeyDialog* dlg) {
                           // The key text is offered, not the "typed" of the edit before. Mid is
                           // still selected from that edit, which is why no Select() is needed in
                           // between.
                           EXPECT_EQ(midText, Field(dlg, ID_KEY_PASSWORD)->GetValue());
                           return Fill("Mid", midText, 0)(dlg);
                       },
                       "edit Mid to password"),
                   ExpectCautious("Change Key?", fx::ChangeKeyQuestion("Mid", 0).text, wxID_YES));
    // The type went from 1 to 0 while the text stayed the same. Saving either without the other
    // would make a different key of it.
    EXPECT_EQ(0, Saved()->ReadLong(fx::KeyTypeKey(2), -1));
    EXPECT_EQ(midText, Saved()->Read(fx::KeyPasswordKey(2), "?"));

    // Cancelled: nothing changes.
    FX_TEST_DIALOG(DoubleClick(), ExpectDialog<ferKeyDialog>(Cancel, "cancel"));
    EXPECT_EQ((std::vector<wxString>{"Alpha", "Mid", "Zed"}), ListLines(frame->KeyList()));
    EXPECT_EQ(3, Saved()->ReadLong(fx::kNumKeysKey, -1));
}

TEST_F(KeysTest, DeleteAsksAndCompactsTheKeychain)
{
    // Only Yes deletes; No is the default, and Escape or the close box keep the key.
    struct Case { const char* what; int answer; bool deleted; };
    // Yes has to come last: the two cases before it need Alpha to be there still, and the checks
    // after the loop describe the keychain without it.
    const Case cases[] = {
        {"No", wxID_NO, false},
        {"Escape or close box", wxID_CANCEL, false},
        {"Yes", wxID_YES, true},
    };
    Start(kThreeKeys);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select("Alpha");  // stored as Key1
        FX_TEST_DIALOG(Press(WXK_DELETE),
                       ExpectCautious("Delete Key?", fx::DeleteKeyQuestion("Alpha", 0).text, c.answer));
        EXPECT_EQ(c.deleted ? 2u : 3u, frame->KeyList()->GetCount());
        EXPECT_EQ(c.deleted ? 2 : 3, Saved()->ReadLong(fx::kNumKeysKey, -1));
    }
    EXPECT_EQ((std::vector<wxString>{"Mid", "Zed"}), ListLines(frame->KeyList()));
    auto saved = Saved();
    EXPECT_EQ("Zed", saved->Read(fx::KeyNameKey(0), "?"));
    // Mid was key 2 and moves down into the place Alpha left. Its type must move along with its
    // name, and the old group 2 must go, so that no copy of the key remains under a number beyond
    // the count.
    EXPECT_EQ("Mid", saved->Read(fx::KeyNameKey(1), "?"));
    EXPECT_EQ(1, saved->ReadLong(fx::KeyTypeKey(1), -1));
    EXPECT_FALSE(saved->HasGroup(fx::KeyGroup(2)));

    // Nothing selected: nothing asked.
    frame->KeyList()->SetSelection(wxNOT_FOUND);
    Press(WXK_DELETE);
    EXPECT_EQ(2u, frame->KeyList()->GetCount());
}

// Edits that change a key's 32 bytes ask first; a generated key switched to
// password-based and back keeps its text.
TEST_F(KeysTest, EditRoundTrips)
{
    // A toType below 0 picks the there-and-back path, in which password and answer are not used.
    // sameText says whether the key text must equal the one from before the edit.
    struct Case { const char* what; const char* key; int toType; const char* password; int answer;
                  int type; bool sameText; };
    const Case cases[] = {
        {"generated, there and back", "Mid", -1, nullptr, 0, 1, true},
        {"password change answered No", "Zed", 0, "other", wxID_NO, 0, true},
        {"password change answered Yes", "Zed", 0, "other", wxID_YES, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Started anew for each case, so that a password changed by one case is not the starting
        // point of the next.
        Start(kThreeKeys);
        // Copies the record itself. A pointer into the store would show the edited values and make
        // the comparison below meaningless.
        const fx::KeyRecord before = *frame->KeyList()->Store().FindKey(c.key);
        Select(c.key);
        if (c.toType < 0) {
            FX_TEST_DIALOG(DoubleClick(), ExpectDialog<ferKeyDialog>(
                                              [](ferKeyDialog* dlg) {
                                                  // The handler is called after each selection because
                                                  // SetSelection does not call it. Fill would only set
                                                  // the final type and so never take the dialog
                                                  // through the password-based state in between.
                                                  dlg->TypeChoice()->SetSelection(0);
                                                  wxCommandEvent e(wxEVT_CHOICE, ID_KEY_TYPE);
                                                  dlg->OnKeyTypeChanged(e);
                                                  dlg->TypeChoice()->SetSelection(1);
                                                  dlg->OnKeyTypeChanged(e);
                                                  EXPECT_TRUE(dlg->TransferDataFromWindow());
                                                  return wxID_OK;
                                              },
                                              "there and back"));
        } else {
            FX_TEST_DIALOG(DoubleClick(), ExpectDialog<ferKeyDialog>(Fill(c.key, c.password, c.toType), "edit"),
                           ExpectCautious("Change Key?", fx::ChangeKeyQuestion(c.key, 0).text, c.answer));
        }
        const fx::KeyRecord* after = frame->KeyList()->Store().FindKey(c.key);
        ASSERT_NE(nullptr, after);
        EXPECT_EQ(c.type, after->type);
        EXPECT_EQ(c.sameText, after->password == before.password);
        // Store and file must agree whatever the answer was. Mid is key 2 and Zed key 0; the
        // std::string makes this a comparison of text, where two plain literals would compare
        // addresses. The object from Saved() lives until the end of the whole expression, long
        // enough for the read.
        EXPECT_EQ(after->password, fx::ReadVerbatim(Saved().get(),
                                                    fx::KeyPasswordKey(c.key == std::string("Mid") ? 2 : 0), "?"));
    }
}

// A key file holds the key in the clear: where it would be copied to other
// computers the user is asked first, and the chooser does not open there.
TEST_F(KeysTest, ExportAsksBeforeTheSyncedFolderAndNamesItsFile)
{
    Start(kThreeKeys);
    Select("Mid");
    const wxString synced = Dropbox() + "/keys";
    ASSERT_TRUE(MakeDir(synced));
    // Saves as `path`, and says in which folder the chooser opened.
    const auto saveAs = [](const wxString& path, wxString* openedIn) {
        return ExpectDialog<wxFileDialog>(
            [path, openedIn](wxFileDialog* dlg) {
                *openedIn = dlg->GetDirectory();
                // The directory is read before this line because SetPath also changes the
                // directory the dialog reports.
                dlg->SetPath(path);
                return wxID_OK;
            },
            "save dialog");
    };
    // Names the file with its ".ini", and the export typed as "mid" below must ask the same
    // question. The extension therefore has to be added before the program asks.
    const wxString question = fx::Describe(fx::Status::SyncedKeyFile, synced + "/mid.ini").question;
    wxString openedIn;
    FX_TEST_DIALOG(frame->Keys()->ExportSelected(), saveAs(synced + "/mid.ini", &openedIn),
                   ExpectCautious("Synced Folder?", question, wxID_NO));
    // The question comes before any writing: after No there must be no file at all, not even an
    // empty one.
    EXPECT_FALSE(wxFileExists(synced + "/mid.ini"));
    // Asked and agreed: saved there.  The name without an extension gets ".ini".
    FX_TEST_DIALOG(frame->Keys()->ExportSelected(), saveAs(synced + "/mid", &openedIn),
                   ExpectCautious("Synced Folder?", question, wxID_YES));
    EXPECT_TRUE(wxFileExists(synced + "/mid.ini"));
    EXPECT_FALSE(wxFileExists(synced + "/mid"));
    // The next export does not open in the synced folder, but in the home folder.
    FX_TEST_DIALOG(frame->Keys()->ExportSelected(), saveAs(Temp("mid"), &openedIn));
    // Even after the user agreed to save in the synced folder, it is not kept as the place to
    // start from next time.
    EXPECT_EQ(Home(), openedIn);
    EXPECT_TRUE(wxFileExists(Temp("mid.ini")));
    // A folder outside is remembered; the name with ".ini" added that is
    // there already is replaced only when the user says so.
    FX_TEST_DIALOG(frame->Keys()->ExportSelected(), saveAs(Temp("mid"), &openedIn),
                   ExpectCautious("Replace File?", Temp("mid.ini") + " already exists.  Do you want to replace it?",
                                  wxID_NO));
    // This is the folder the export before saved into, so a folder that is not synced does carry
    // over. The chooser was given "mid", which does not exist; only the name with its extension is
    // taken, hence the program's own question.
    EXPECT_EQ(wxFileName(Temp("mid")).GetPath(), openedIn);
}

TEST_F(KeysTest, ExportWritesTheSelectedKey)
{
    Start(kThreeKeys);
    FX_TEST_DIALOG(frame->Keys()->ExportSelected(),
                   ExpectError("Need Key", "You need to select a key to be exported"));

    const wxString path = Temp("mid.ini");
    Select("Mid");
    FX_TEST_DIALOG(frame->Keys()->ExportSelected(), ExpectFilePicker("Where do you want to store the key", ""));
    EXPECT_FALSE(wxFileExists(path));

    FX_TEST_DIALOG(frame->Keys()->ExportSelected(),
                   ExpectDialog<wxFileDialog>(
                       [&](wxFileDialog* dlg) {
                           EXPECT_EQ("Where do you want to store the key", dlg->GetMessage());
                           EXPECT_EQ("*.ini", dlg->GetWildcard());
                           EXPECT_EQ("filedlg", dlg->GetName());
                           EXPECT_TRUE(dlg->HasFlag(wxFD_SAVE) && dlg->HasFlag(wxFD_OVERWRITE_PROMPT));
                           dlg->SetPath(path);
                           return wxID_OK;
                       },
                       "save dialog"));
    // The exported file is a keychain of its own with one key. Mid is key 2 in the program's
    // keychain but must come out as the first and only one, byte for byte as a file written with
    // that key alone.
    EXPECT_EQ(KeychainText().Keys({{"Mid", 1, "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY="}}).Bytes(),
              ReadBytes(path));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.fn_str(), &st));
    // Only the owner may read or write the file, as the key in it is not encrypted. The mask
    // removes the file type bits, which st_mode holds too.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// Every file of a drop is read; what was not taken is said in one box.
TEST_F(KeysTest, DroppedKeyFilesAreEveryOneRead)
{
    Start(kThreeKeys);
    const wxString file = Temp("keys.ini");
    // Zed is taken already and comes with a different password, while New and Beta are free. A
    // clash in the middle of a drop must neither replace the stored key nor stop the keys after
    // it.
    KeychainText()
        .Keys({{"Zed", 0, "other"}, {"New", 1, "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY="}, {"Beta", 0, "bb"}})
        .WriteTo(file);
    const wxString second = Temp("second.ini");
    KeychainText().Keys({{"Second", 0, "ss"}}).WriteTo(second);
    // Key files that hold no key: no key group, or none counted.
    const wxString noGroup = Temp("notes.ini");
    WriteBytes(noGroup, "[General]\nx=1\n");
    const wxString zero = Temp("zero.ini");
    KeychainText().NumKeys(0).WriteTo(zero);
    const auto drop = [this](std::initializer_list<wxString> files) {
        wxArrayString paths;
        for (const wxString& f : files)
            paths.push_back(f);
        // Calls the drop target as the toolkit would after a drag, at position 0, 0. The call
        // returns only after the message box, and its result says whether any key was added.
        return dynamic_cast<FileDrop*>(frame->KeyList()->GetDropTarget())->OnDropFiles(0, 0, paths);
    };
    const auto notUnique = [](const wxString& name) {
        return "The Key Name " + name + " is not unique.  Not adding key.";
    };

    // Both files are read: the second one's key is added too.
    bool added = false;
    FX_TEST_DIALOG(added = drop({file, second}), ExpectError("Not Unqiue", notUnique("Zed")));
    EXPECT_TRUE(added);
    EXPECT_EQ((std::vector<wxString>{"Alpha", "Beta", "Mid", "New", "Second", "Zed"}), ListLines(frame->KeyList()));
    // The first key added is selected, not the last one, which would be Second.
    EXPECT_EQ("New", frame->KeyList()->SelectedName());
    auto saved = Saved();
    // Three keys from the start plus New, Beta and Second. They are numbered 3, 4 and 5 in the
    // order they were read, and the refused Zed leaves no gap.
    EXPECT_EQ(6, saved->ReadLong(fx::kNumKeysKey, -1));
    EXPECT_EQ("New", saved->Read(fx::KeyNameKey(3), "?"));
    EXPECT_EQ(1, saved->ReadLong(fx::KeyTypeKey(3), -1));
    EXPECT_EQ("Beta", saved->Read(fx::KeyNameKey(4), "?"));
    EXPECT_EQ("Second", saved->Read(fx::KeyNameKey(5), "?"));

    // Nothing taken from any file: one box lists each, in the order dropped.
    FX_TEST_DIALOG(added = drop({noGroup, file, second}),
                   ExpectError("No Keys", fx::NoKeysInFileMessage(noGroup).text + "\n" + notUnique("Zed") + "\n" +
                                              notUnique("New") + "\n" + notUnique("Beta") + "\n" +
                                              notUnique("Second")));
    // The same two files as before, but now their own keys from the first drop make every name a
    // duplicate. With nothing added from any file the result is false.
    EXPECT_FALSE(added);
    EXPECT_EQ(6u, frame->KeyList()->GetCount());

    // A file without keys alone says so.
    FX_TEST_DIALOG(added = drop({zero}), ExpectError("No Keys", "No keys found in " + zero));
    EXPECT_FALSE(added);
    EXPECT_EQ(6u, frame->KeyList()->GetCount());
}

// Real key presses through the display, as the user makes them.
TEST_F(KeysTest, KeyPressesInTheListReachTheDeleteCommand)
{
    Start(kThreeKeys);
    frame->Raise();
    Pump();
    // The X input focus on the window (a raise alone may be refused after
    // earlier key presses of the same run).
    const std::string focus = "xdotool search --name '^" + frame->GetTitle().utf8_string() +
                              "$' windowfocus --sync %@ >/dev/null 2>&1";
    // Fails here when xdotool is missing or finds no window of that title, rather than later as a
    // key press that never arrives.
    ASSERT_EQ(0, std::system(focus.c_str())) << focus;
    // The window has the X focus now, but the press goes to the control that has the focus inside
    // it, so the list must be given it as well.
    frame->KeyList()->SetFocus();
    Select("Alpha");
    Pump();
    wxUIActionSimulator keyboard;
    // A press has been handled once its key's release reached the list.
    int released = 0;
    const auto onKeyUp = [&released](wxKeyEvent& event) {
        ++released;
        // Lets the event go on to the list's other handlers; this one only counts.
        event.Skip();
    };
    frame->KeyList()->Bind(wxEVT_KEY_UP, onKeyUp);
    auto pressAndWait = [&](int key) {
        // Remembered before the press, so that a release counted earlier cannot be taken for this
        // one.
        const int before = released;
        keyboard.Char(key);
        EXPECT_TRUE(PumpUntil([&] { return released > before; })) << "key " << key << " never reached the list";
        Settle();
    };
    pressAndWait('q');  // an ordinary key deletes nothing
    EXPECT_EQ(3u, frame->KeyList()->GetCount());
    FX_TEST_DIALOG(pressAndWait(WXK_BACK),
                   ExpectCautious("Delete Key?", fx::DeleteKeyQuestion("Alpha", 0).text, wxID_YES));
    EXPECT_EQ((std::vector<wxString>{"Mid", "Zed"}), ListLines(frame->KeyList()));
    // The handler refers to a local variable of this test, while the list lives on after the test
    // body ends. Unbind finds it only by the same function object that was bound, which is why it
    // has a name.
    frame->KeyList()->Unbind(wxEVT_KEY_UP, onKeyUp);
}

// The "Password:" caption goes and comes with its field: a generated key has
// neither, whether the dialog opens on one or the type is switched to it, and
// the rows below move up into the room they leave.
TEST_F(KeysTest, PasswordCaptionGoesWithItsField)
{
    Start("");
    struct Case {
        const char* what;
        int startType;
        std::vector<int> switches;  // the types chosen after opening, in order
    };
    const Case cases[] = {
        {"create, switched to generated and back", 0, {1, 0}},
        {"edit a generated key, switched to password", 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ferKeyDialog dlg(frame->KeyList(), "Key", c.startType == 1);
        dlg.keyType = c.startType;
        // Must be set before CreateControls(), like the type: the dialog has to open with the row
        // already right, without any type event.
        dlg.password = c.startType == 1 ? "QUJD" : "";
        dlg.CreateControls();
        dlg.Show();
        Pump();
        const auto expectRow = [&](bool shown, const wxString& shot) {
            EXPECT_EQ("Password:", dlg.PasswordLabel()->GetLabel());
            EXPECT_EQ(shown, dlg.PasswordField()->IsShown());
            EXPECT_EQ(shown, dlg.PasswordLabel()->IsShown());
            // Nothing is drawn over the room of the hidden row: the strength
            // line sits just below the type when there is no password row.
            const int below = dlg.StrengthLabel()->GetPosition().y;
            // When the row is hidden, the gap between the type and the strength line must be
            // smaller than one choice control is high. With a choice 30 pixels high ending at 100,
            // the strength line has to start above 130, which leaves no room for a password row.
            const int typeBottom = dlg.TypeChoice()->GetRect().GetBottom();
            if (shown)
                EXPECT_GT(below, dlg.PasswordField()->GetRect().GetBottom());
            else
                EXPECT_LT(below - typeBottom, dlg.TypeChoice()->GetSize().y);
            if (!shot.empty())
                Screenshot(shot);
        };
        // An empty name means no screenshot. The opening state is taken only for the generated
        // key, and the switched states below only for the dialog that opened password-based, so
        // the two cases never write the same picture.
        expectRow(c.startType == 0, c.startType == 0 ? wxString() : wxString("key-dialog-generated-no-password"));
        for (int type : c.switches) {
            dlg.TypeChoice()->SetSelection(type);
            wxCommandEvent event(wxEVT_CHOICE, ID_KEY_TYPE);
            event.SetEventObject(dlg.TypeChoice());
            event.SetInt(type);
            dlg.TypeChoice()->GetEventHandler()->ProcessEvent(event);
            Pump();
            const char* shot = type == 1 ? "key-password-row-hidden" : "key-password-row-shown";
            expectRow(type == 0, c.startType == 0 ? wxString(shot) : wxString());
        }
        dlg.Hide();
    }
}
