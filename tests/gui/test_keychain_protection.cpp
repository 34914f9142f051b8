// SPDX-License-Identifier: Apache-2.0
// The protected keychain in the window: Protect Keychain, Change Passphrase,
// Remove Protection, Lock and Unlock Keychain through the File menu and the
// passphrase dialogs, the unlock at start, the window on a locked keychain,
// and Export Key asking for the passphrase again.  The keychain's key is
// derived at a test's cost (FERROX_TEST_SCRYPT_LOG2N); ferroxctl, a real
// process, opens what the window wrote.
#include <cstdlib>
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "core/keys/KeyMessages.h"
#include "core/keys/KeyStore.h"
#include "core/keys/LoginKeyring.h"
#include "core/keys/Protection.h"
#include "gui/FileDrop.h"
#include "gui/PassphraseDialog.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"
#include "gui/ferrox.h"
#include "support/GuiFixture.h"
#include "support/KeychainText.h"
#include "support/KeyringSession.h"
#include "support/Secrets.h"

namespace {

// The first test relies on this wording: "correct horse", its first 13 characters, must fail in
// ferroxctl, "correct horse batterz" must count as a different repeat, and the meter must rate the
// whole as "Strength: Strong". A new value has to keep these three true.
const char kPassphrase[] = "correct horse battery";
// ExpectNoSecretOnDisk looks for this text in the raw keychain file, so it must not occur there
// for some other reason, as part of a key's name would.
const char kWorkPassword[] = "work-password-7";
const char kGeneratedText[] = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=";

// Types into the dialog's fields as a user would (the repeat field, when
// the dialog has one, gets `again`) and presses OK, which must take them.
std::function<int(PassphraseDialog*)> Type(const std::string& passphrase, const std::string& again)
{
    // Captured by copy: the parameters are references, often to a string made from a literal for
    // the call, and the returned function runs later, when the dialog is up.
    return [=](PassphraseDialog* dlg) {
        // SetValue, unlike ChangeValue, sends the text event that typing would send, so handlers
        // that follow the field, such as the strength meter, run. FromUTF8 keeps a non-ASCII
        // passphrase intact whatever the locale.
        dlg->PassphraseField()->SetValue(wxString::FromUTF8(passphrase));
        if (dlg->RepeatField())
            dlg->RepeatField()->SetValue(wxString::FromUTF8(again));
        // The result code below is fixed, so a refused entry shows up through this check alone.
        // Accept returns false for two entries that differ and for empty ones.
        EXPECT_TRUE(dlg->Accept());
        return wxID_OK;
    };
}

// The same text goes into both fields, so this form serves dialogs with a repeat field and those
// without one.
std::function<int(PassphraseDialog*)> Type(const std::string& passphrase)
{
    return Type(passphrase, passphrase);
}

// An unlock try: the dialog shows `problem` (the last try's refusal, or
// nothing on the first), then `passphrase` is typed.
std::function<int(PassphraseDialog*)> Try(const std::string& passphrase, const wxString& problem)
{
    return [=](PassphraseDialog* dlg) {
        EXPECT_EQ("Unlock Keychain", Utf8(dlg->GetTitle()));
        EXPECT_EQ(nullptr, dlg->RepeatField());
        // These checks run before anything is typed and so see what the previous try left behind.
        // With an empty `problem` the line must be hidden and its label empty; after a wrong
        // passphrase it must be shown with exactly that sentence.
        EXPECT_EQ(!problem.empty(), dlg->ProblemLine()->IsShown());
        EXPECT_EQ(Utf8(problem), Utf8(dlg->ProblemLine()->GetLabel()));
        // A wrong passphrase must pass Accept as well: the dialog does not judge it. The refusal
        // comes after the dialog has closed, and the next dialog shows it as its problem.
        return Type(passphrase)(dlg);
    };
}

// Leaves the fields alone and does not call Accept; the result code is all the program gets.
int Cancel(PassphraseDialog*)
{
    return wxID_CANCEL;
}

// The static texts a dialog shows, one a line (each as one line, however wrapped).
std::string Texts(wxWindow* dlg)
{
    std::string all;
    // GetChildren gives direct children, so a text inside a nested panel would not be collected.
    // Hidden texts, such as an unused problem line, are left out.
    for (wxWindow* child : dlg->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->IsShown()) {
            wxString label = text->GetLabel();
            // A wrapped label has line breaks where the core's sentence has spaces. With "a\nb"
            // turned back into "a b", a caller can search for the whole sentence.
            label.Replace("\n", " ");
            all += Utf8(label) + "\n";
        }
    }
    return all;
}

std::string AccessibleName(wxWindow* control)
{
    AtkObject* object = gtk_widget_get_accessible(control->GetHandle());
    const char* name = object ? atk_object_get_name(object) : nullptr;
    // ATK gives null for a control without a name, and a std::string must not be built from null.
    // The empty string makes the comparison in the test fail instead.
    return name ? name : "";
}

// SetValue on a check box changes the tick but sends no event, so the event of a real click is
// built and sent by hand. SetInt carries the new state, which is what IsChecked() reads in a
// handler.
void Toggle(wxCheckBox* box)
{
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue());
    box->GetEventHandler()->ProcessEvent(event);
}

// What a locked keychain answers to a command or a dropped file. Caption and text are taken from
// the core, so a change of wording there needs no change here.
ExpectMessage ExpectLocked()
{
    const fx::KeyMessage locked = fx::KeychainLockedMessage();
    return ExpectError(locked.caption, locked.text);
}

// Each test starts with an unprotected keychain of two keys, Work and Gen. One that needs
// protection calls ProtectBeforeStart and then starts the program, through StartUnlocked if the
// keys should be open. Whether a keychain is unlocked is held for the whole process and asked for
// by path, so the state can outlast a KeyStore object and has to be reset between tests.
class ProtectionTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Must be set before the first passphrase is used. It goes into the process environment,
        // so ferroxctl, started through std::system, inherits it. As the log2 of scrypt's N, 12
        // gives N = 4096.
        wxSetEnv(fx::kTestScryptLog2NVariable, "12");
        MakeVault();
        WriteKeychain(KeychainText().Keys({{"Work", 0, kWorkPassword}, {"Gen", 1, kGeneratedText}}));
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        // The next test starts as a new process would: locked.
        fx::LockKeychain(KeychainPath());
        // Unset so that later tests in the same process do not inherit this cost.
        wxUnsetEnv(fx::kTestScryptLog2NVariable);
    }

    // The keychain protected with `passphrase` by an earlier run: locked in this process.
    void ProtectBeforeStart(const std::string& passphrase)
    {
        // Must run before StartProgram. Protecting a keychain leaves it open in the process that
        // did it, so without the Lock below the program would start on open keys and the unlock
        // dialog the tests wait for would not come. A failed ASSERT in here ends this helper, not
        // the test that called it.
        fx::KeyStore store(KeychainPath());
        ASSERT_TRUE(store.Load());
        ASSERT_TRUE(store.Protect(Secret(passphrase)).saved);
        store.Lock();
        ASSERT_EQ(fx::Protection::Locked, fx::KeychainProtection(KeychainPath()));
    }

    // Starts the program on the protected keychain and unlocks it with the
    // passphrase at the first try.
    void StartUnlocked(const std::string& passphrase)
    {
        // The unlock dialog runs inside StartProgram, before it returns, so the whole start has to
        // be wrapped in the expectation. `frame` can be used once this is through.
        FX_TEST_DIALOG(StartProgram(), ExpectDialog<PassphraseDialog>(Try(passphrase, ""), "unlock at start"));
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(fx::Protection::Unlocked, fx::KeychainProtection(KeychainPath()));
    }

    // The File menu's protection items, as enabled for `state` when the menu opens.
    void ExpectMenuFor(fx::Protection state, dropFrame* window = nullptr)
    {
        // A default argument cannot name the member `frame`, so null stands for it.
        window = window ? window : frame;
        // The items are brought up to date when the menu opens, so the event is sent first.
        // Without it the checks would read the state left by an earlier opening, which may be out
        // of date after another program changed the file.
        wxMenuEvent opened(wxEVT_MENU_OPEN, 0, window->FileMenu());
        opened.SetEventObject(window->FileMenu());
        window->ProcessWindowEvent(opened);
        wxMenuBar* bar = window->GetMenuBar();
        const bool unlocked = state == fx::Protection::Unlocked;
        // None enables Protect alone, Locked enables Unlock alone, and Unlocked enables Change,
        // Remove and Lock. Each item is checked in every state, so one left enabled by mistake
        // fails too.
        EXPECT_EQ(state == fx::Protection::None, bar->IsEnabled(ID_PROTECT_KEYCHAIN));
        EXPECT_EQ(unlocked, bar->IsEnabled(ID_CHANGE_PASSPHRASE));
        EXPECT_EQ(unlocked, bar->IsEnabled(ID_REMOVE_PROTECTION));
        EXPECT_EQ(unlocked, bar->IsEnabled(ID_LOCK_KEYCHAIN));
        EXPECT_EQ(state == fx::Protection::Locked, bar->IsEnabled(ID_UNLOCK_KEYCHAIN));
    }

    // The keychain file holds neither key's secret as text.
    void ExpectNoSecretOnDisk()
    {
        // Searches the raw bytes, so a secret would be found under whatever entry it was written.
        // This catches secrets stored as they are, not ones stored in another encoding.
        const std::string text = ReadBytes(KeychainPath());
        EXPECT_EQ(std::string::npos, text.find(kWorkPassword)) << text;
        EXPECT_EQ(std::string::npos, text.find(kGeneratedText)) << text;
        EXPECT_NE(std::string::npos, text.find("[Protection]")) << text;
        // The plain key list must be empty, not just cleared of passwords. The same entry reads 2
        // again once the protection is removed.
        EXPECT_EQ("0", Utf8(OnDisk(KeychainPath(), "KeyManager/numKeys")));
    }

    // The window's keys with their secrets, as this process reads them.
    void ExpectKeysUsable(dropFrame* window = nullptr)
    {
        window = window ? window : frame;
        const auto work = window->KeyList()->FindKey("Work");
        const auto gen = window->KeyList()->FindKey("Gen");
        // Stops here if a key is missing, since both are dereferenced below. Finding them proves
        // little by itself: a locked keychain still finds its keys, with empty passwords, so the
        // password comparisons are what show it is open.
        ASSERT_TRUE(work && gen);
        EXPECT_EQ(kWorkPassword, Utf8(work->password));
        EXPECT_EQ(kGeneratedText, Utf8(gen->password));
    }

    // Drops a file on the file list, as the user would, with the key selected.
    bool DropFile(const wxString& path, const wxString& key)
    {
        // The drop uses the selected key, so the selection has to come first.
        frame->KeyList()->SelectKey(key);
        wxArrayString dropped;
        dropped.push_back(path);
        // Calls the drop target directly, without a real drag. The result tells whether the drop
        // was taken; on a locked keychain it is false and a message is shown.
        return dynamic_cast<FileDrop*>(frame->FileList()->GetDropTarget())->OnDropFiles(0, 0, dropped);
    }

    // ferroxctl decrypts the vault's file `name` with the keychain on disk,
    // unlocked by `passphrase` from a file (none: the login keyring's, with
    // nothing on its standard input); the plaintext, or "<failed>".
    std::string DecryptWithCtl(const std::string& name, const std::string* passphrase)
    {
        const wxString out = Temp("out"), secret = Temp("passphrase.txt");
        // Empties the output folder, because a test may decrypt the same name twice. A plaintext
        // left by an earlier call must not pass for the result of this one.
        wxFileName::Rmdir(out, wxPATH_RMDIR_RECURSIVE);
        MakeDir(out);
        std::string option;
        if (passphrase) {
            WriteBytes(secret, *passphrase + "\n");
            option = " --passphrase-file '" + Utf8(secret) + "'";
        }
        // The single quotes keep spaces in paths together, so neither a path nor `name` may
        // contain a single quote. With its input from /dev/null ferroxctl cannot wait for someone
        // to type a passphrase, and with its output dropped the exit status decides.
        const std::string cmd = std::string(FERROXCTL_PATH) + " --keychain '" + Utf8(KeychainPath()) + "'" + option +
                                " decrypt --vault '" + Utf8(VaultDir()) + "' --out '" + Utf8(out) + "' '" + name +
                                "' </dev/null >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return "<failed>";
        return ReadBytes(out + "/" + wxString::FromUTF8(name));
    }
    // For a passphrase given as text. A plain nullptr picks the pointer overload, because a
    // pointer conversion ranks above building a string.
    std::string DecryptWithCtl(const std::string& name, const std::string& passphrase)
    {
        return DecryptWithCtl(name, &passphrase);
    }
};

} // namespace

TEST_F(ProtectionTest, ProtectThroughTheMenuSealsEveryKeyAndAMismatchStaysInTheDialog)
{
    ASSERT_NE(StartProgram(), nullptr);
    ExpectMenuFor(fx::Protection::None);

    // Cancelled: nothing changes.
    const std::string before = ReadBytes(KeychainPath());
    // The file is compared byte for byte, so even a rewrite with the same keys but another layout
    // would fail.
    FX_TEST_DIALOG(Command(frame, ID_PROTECT_KEYCHAIN), ExpectDialog<PassphraseDialog>(Cancel, "protect, cancelled"));
    EXPECT_EQ(before, ReadBytes(KeychainPath()));

    // One dialog goes through every step here: a refused Accept leaves it open and usable, so the
    // handler can go on to the next entry and end with a good one.
    FX_TEST_DIALOG(
        Command(frame, ID_PROTECT_KEYCHAIN),
        ExpectDialog<PassphraseDialog>(
            [](PassphraseDialog* dlg) {
                EXPECT_EQ("Protect Keychain", Utf8(dlg->GetTitle()));
                EXPECT_NE(std::string::npos, Texts(dlg).find(Utf8(fx::ForgetPassphraseWarning()))) << Texts(dlg);
                EXPECT_EQ(Utf8(fx::RememberInKeyringLabel()), Utf8(dlg->RememberBox()->GetLabel()));
                EXPECT_FALSE(dlg->Remember());
                // The key dialog's meter rates what is typed.
                EXPECT_NE(nullptr, dlg->Meter());
                // The gauge is read after each entry, so it has to follow the text at once; the
                // test compares two values and does not fix either number.
                dlg->PassphraseField()->SetValue("a");
                const int weak = dlg->Meter()->Gauge()->GetValue();
                dlg->PassphraseField()->SetValue(kPassphrase);
                EXPECT_GT(dlg->Meter()->Gauge()->GetValue(), weak);
                EXPECT_EQ("Strength: Strong", Utf8(dlg->Meter()->Line()->GetLabel()));
                // Show passphrase shows both fields' text, and hides it again.
                EXPECT_FALSE(dlg->TextShown());
                Toggle(dlg->ShowToggle());
                EXPECT_TRUE(dlg->TextShown());
                Toggle(dlg->ShowToggle());
                EXPECT_FALSE(dlg->TextShown());
                // Two entries that differ, or none: the core's sentence, and the dialog stays.
                dlg->RepeatField()->SetValue("correct horse batterz");
                // The first field still holds kPassphrase from the meter check, so the two entries
                // differ in the last letter alone, "battery" against "batterz".
                EXPECT_FALSE(dlg->Accept());
                EXPECT_TRUE(dlg->ProblemLine()->IsShown());
                EXPECT_EQ(Utf8(fx::PassphrasesDifferText()), Utf8(dlg->ProblemLine()->GetLabel()));
                // A refusal must not clear what was typed.
                EXPECT_EQ(kPassphrase, Utf8(dlg->PassphraseField()->GetValue()));
                dlg->PassphraseField()->SetValue("");
                dlg->RepeatField()->SetValue("");
                // Two empty fields agree with each other, so this refusal has to come from the
                // check for emptiness and show its own sentence.
                EXPECT_FALSE(dlg->Accept());
                EXPECT_EQ(Utf8(fx::EmptyPassphraseText()), Utf8(dlg->ProblemLine()->GetLabel()));
                return Type(kPassphrase)(dlg);
            },
            "protect"));

    // The file holds no key's secret; this process has it unlocked, and so has ferroxctl with the passphrase.
    ExpectNoSecretOnDisk();
    EXPECT_EQ(fx::Protection::Unlocked, frame->KeyList()->Store().State());
    ExpectKeysUsable();
    ExpectMenuFor(fx::Protection::Unlocked);
    const wxString plain = Temp("letter.txt");
    WriteBytes(plain, "dear vault");
    EXPECT_TRUE(DropFile(plain, "Work"));
    Pump();
    EXPECT_EQ("dear vault", DecryptWithCtl("letter.txt", kPassphrase));
    // The beginning of the right passphrase is not enough. The file, the vault and the name are
    // those of the line above, so the passphrase makes the difference.
    EXPECT_EQ("<failed>", DecryptWithCtl("letter.txt", "correct horse"));

    // A second Protect is not offered, and refused when sent all the same.
    FX_TEST_DIALOG(Command(frame, ID_PROTECT_KEYCHAIN),
                   ExpectError(fx::AlreadyProtectedMessage().caption, fx::AlreadyProtectedText()));
}

// The other program is ferroxctl, which changes the file while the window is open. The window is
// not told and has to notice when its menu opens.
TEST_F(ProtectionTest, TheMenuFollowsAnotherProgramsProtectionWhenItOpens)
{
    ASSERT_NE(StartProgram(), nullptr);
    const wxString secret = Temp("passphrase.txt");
    WriteBytes(secret, std::string(kPassphrase) + "\n");
    const auto ctl = [&](const std::string& command) {
        const std::string cmd = std::string(FERROXCTL_PATH) + " --keychain '" + Utf8(KeychainPath()) +
                                "' --passphrase-file '" + Utf8(secret) + "' " + command + " </dev/null >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(0, ctl("keychain protect"));
    // Locked here: this process never had the passphrase.
    ExpectMenuFor(fx::Protection::Locked);
    FX_TEST_DIALOG(Command(frame, ID_UNLOCK_KEYCHAIN), ExpectDialog<PassphraseDialog>(Try(kPassphrase, ""), "unlock"));
    ExpectKeysUsable();
    ExpectMenuFor(fx::Protection::Unlocked);
    // This process still had the keychain unlocked, yet the menu must now show None: what the file
    // says counts for more than what was unlocked earlier.
    ASSERT_EQ(0, ctl("keychain unprotect"));
    ExpectMenuFor(fx::Protection::None);
}

TEST_F(ProtectionTest, PassphraseDialogNamesItsFieldsAndEmptiesThemWhenItCloses)
{
    ASSERT_NE(StartProgram(), nullptr);
    // `names` lists the accessible names in field order; a dialog without a repeat field has one.
    struct Case { PassphraseDialog::Kind kind; std::vector<std::string> names; const char* shot; };
    const Case cases[] = {
        {PassphraseDialog::Kind::New, {"Passphrase", "Repeat passphrase"}, "passphrase-protect-dialog"},
        {PassphraseDialog::Kind::Existing, {"Passphrase"}, "passphrase-unlock-dialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        const bool isNew = c.kind == PassphraseDialog::Kind::New;
        // Built directly and not through a menu command, so whatever is typed changes no keychain.
        // Trim takes off white space at the end of the prompt.
        PassphraseDialog dlg(frame, c.kind, isNew ? "Protect Keychain" : "Unlock Keychain",
                             isNew ? fx::ForgetPassphraseWarning() : fx::PassphrasePrompt(KeychainPath()).Trim());
        std::vector<std::string> names = {AccessibleName(dlg.PassphraseField())};
        if (dlg.RepeatField())
            names.push_back(AccessibleName(dlg.RepeatField()));
        EXPECT_EQ(c.names, names);
        EXPECT_EQ(isNew, dlg.RememberBox() != nullptr);
        EXPECT_EQ(Utf8(fx::ShowPassphraseLabel()), Utf8(dlg.ShowToggle()->GetLabel()));

        // As it looks, typed into (and for an unlock, after a wrong try).
        dlg.Show();
        dlg.PassphraseField()->SetValue("Tr0ub4dor&3 staple");
        if (dlg.RepeatField())
            dlg.RepeatField()->SetValue("Tr0ub4dor&3 staple");
        else
            dlg.SetProblem(fx::WrongPassphraseText());
        Screenshot(c.shot);
        dlg.Hide();

        // The typed text is 11 characters but 12 bytes, as the a-umlaut takes two in UTF-8.
        // Passphrase() must give these exact bytes, since they are what a passphrase read from a
        // file consists of.
        FX_TEST_DIALOG(EXPECT_EQ(wxID_OK, dlg.ShowModal()),
                       ExpectDialog<PassphraseDialog>(Type("p\xc3\xa4ss phrase"), "typed"));
        EXPECT_EQ("p\xc3\xa4ss phrase", dlg.Passphrase().bytes);
        // The dialog object still exists here, so its fields can be read after closing. They must
        // be empty while Passphrase() still holds the text: the dialog has taken it out of the
        // controls.
        EXPECT_EQ("", Utf8(dlg.PassphraseField()->GetValue()));
        if (dlg.RepeatField()) {
            EXPECT_EQ("", Utf8(dlg.RepeatField()->GetValue()));
        }
    }
}

TEST_F(ProtectionTest, UnlockAtStartOpensTheKeysForFilesAndFerroxctl)
{
    ProtectBeforeStart(kPassphrase);
    StartUnlocked(kPassphrase);
    ExpectKeysUsable();
    ExpectMenuFor(fx::Protection::Unlocked);

    const wxString plain = Temp("report.txt");
    WriteBytes(plain, "quarterly numbers");
    // Uses the generated key; the other tests that drop a file use Work.
    EXPECT_TRUE(DropFile(plain, "Gen"));
    Pump();
    ASSERT_TRUE(wxFileExists(VaultDir() + "/report.txt"));
    EXPECT_EQ("quarterly numbers", DecryptWithCtl("report.txt", kPassphrase));
    // Adding the file changed no secret on disk.
    ExpectNoSecretOnDisk();
}

TEST_F(ProtectionTest, AnUnlockedKeychainStaysUnlockedWhenMovedToTheProgramFolder)
{
    ProtectBeforeStart(kPassphrase);
    StartUnlocked(kPassphrase);
    const wxString moved = Work() + "/Ferrox.conf";
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN),
                   ExpectQuestion("Are You Sure?",
                                  "Moving the Keychain file moves the entire theFerrox config to the same folder as "
                                  "theFerrox program.\nAre you sure you want to do this?",
                                  true));
    ASSERT_EQ(moved, TheApp()->Keychain().Path());
    // The unlocked state has to follow the file to its new path. Otherwise the keys would be
    // locked by the move and the passphrase needed again.
    EXPECT_EQ(fx::Protection::Unlocked, fx::KeychainProtection(moved));
    ExpectKeysUsable();
    ExpectMenuFor(fx::Protection::Unlocked);
    // TearDown locks the keychain at KeychainPath(), and this one is now elsewhere. Left open, it
    // would carry its state into a later test.
    fx::LockKeychain(moved);
}

TEST_F(ProtectionTest, ThreeWrongTriesOpenTheWindowOnTheNamesOnlyAndUnlockComesLater)
{
    ProtectBeforeStart(kPassphrase);
    const wxString wrong = fx::WrongPassphraseText();
    FX_TEST_DIALOG(StartProgram(), ExpectDialog<PassphraseDialog>(Try("guess one", ""), "first try"),
                   ExpectDialog<PassphraseDialog>(Try("guess two", wrong), "second try"),
                   ExpectDialog<PassphraseDialog>(Try("guess three", wrong), "third try"),
                   ExpectInfo(fx::KeychainLockedMessage().caption,
                              wrong + "\n\n" + fx::KeychainLockedReadOnlyText()));
    // Three refusals end the asking but not the start: the window opens all the same. The message
    // joins the last refusal and the read-only sentence with a blank line between them.
    ASSERT_NE(frame, nullptr);
    Screenshot("keychain-locked-window");

    // The names show; no secret is there to use.
    EXPECT_NE(wxNOT_FOUND, frame->KeyList()->FindString("Work"));
    EXPECT_NE(wxNOT_FOUND, frame->KeyList()->FindString("Gen"));
    EXPECT_EQ(fx::Protection::Locked, frame->KeyList()->Store().State());
    // A locked key is still found, with an empty password. Code that needs the secret must
    // therefore check the lock and not just whether the key exists.
    EXPECT_EQ("", Utf8(frame->KeyList()->FindKey("Work")->password));
    ExpectMenuFor(fx::Protection::Locked);

    // Every command that needs a key's secret says so, and offers nothing else.
    frame->KeyList()->SelectKey("Work");
    for (int id : {ID_ADD_FILE, ID_DECRYPT_FILE, ID_CHECK_VAULT, ID_EXPORT_KEY, ID_CREATE_KEY, ID_EDIT_KEY,
                   ID_DELETE_KEY}) {
        SCOPED_TRACE(id);
        FX_TEST_DIALOG(Command(frame, id), ExpectLocked());
    }
    const wxString plain = Temp("letter.txt");
    WriteBytes(plain, "dear vault");
    // Dropping a file must be refused like the commands: the drop returns false and nothing
    // reaches the vault.
    FX_TEST_DIALOG(EXPECT_FALSE(DropFile(plain, "Work")), ExpectLocked());
    EXPECT_FALSE(wxFileExists(VaultDir() + "/letter.txt"));
    // Compared after the unlock at the end, because unlocking reads the file and must not write
    // it. The unlock below also starts afresh: its first dialog shows no problem, although three
    // tries failed at start.
    const std::string before = ReadBytes(KeychainPath());

    // File › Unlock Keychain… later: a wrong try says so in the dialog, the right one opens the keys.
    FX_TEST_DIALOG(Command(frame, ID_UNLOCK_KEYCHAIN), ExpectDialog<PassphraseDialog>(Try("guess four", ""), "unlock"),
                   ExpectDialog<PassphraseDialog>(Try(kPassphrase, wrong), "unlock, again"));
    ExpectKeysUsable();
    ExpectMenuFor(fx::Protection::Unlocked);
    EXPECT_EQ(before, ReadBytes(KeychainPath()));
}

TEST_F(ProtectionTest, CancelAtStartSaysTheWindowShowsOnlyTheNames)
{
    ProtectBeforeStart(kPassphrase);
    // Cancel ends the asking at the first dialog, with no second try. No passphrase was wrong, so
    // the message is the read-only sentence alone, without the refusal that three wrong tries put
    // before it.
    FX_TEST_DIALOG(StartProgram(), ExpectDialog<PassphraseDialog>(Cancel, "unlock at start, cancelled"),
                   ExpectInfo(fx::KeychainLockedMessage().caption, fx::KeychainLockedReadOnlyText()));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(fx::Protection::Locked, frame->KeyList()->Store().State());
    EXPECT_EQ(2u, frame->KeyList()->GetCount());
}

TEST_F(ProtectionTest, LockForgetsTheKeysInEveryWindowAndUnlockOpensThemInEvery)
{
    ProtectBeforeStart(kPassphrase);
    StartUnlocked(kPassphrase);
    Command(frame, ID_NEW_WINDOW);
    Pump();
    dropFrame* second = nullptr;
    // The new window is not returned by the command, so it is looked for among the open top-level
    // windows as the dropFrame that is not `frame`.
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* other = dynamic_cast<dropFrame*>(window); other && other != frame)
            second = other;
    }
    ASSERT_NE(second, nullptr);
    ExpectKeysUsable(second);

    // Locked from the second window and checked in both, to show that the first one follows
    // without being told by a command of its own. Both lists keep their two names and lose the
    // passwords.
    Command(second, ID_LOCK_KEYCHAIN);
    for (dropFrame* window : {frame, second}) {
        EXPECT_EQ(fx::Protection::Locked, window->KeyList()->Store().State());
        EXPECT_EQ(2u, window->KeyList()->GetCount());
        EXPECT_EQ("", Utf8(window->KeyList()->FindKey("Work")->password));
        ExpectMenuFor(fx::Protection::Locked, window);
    }
    FX_TEST_DIALOG(Command(frame, ID_ADD_FILE), ExpectLocked());

    // One passphrase dialog opens the keys for both windows; the first must not ask again.
    FX_TEST_DIALOG(Command(second, ID_UNLOCK_KEYCHAIN),
                   ExpectDialog<PassphraseDialog>(Try(kPassphrase, ""), "unlock in the second window"));
    ExpectKeysUsable(frame);
    ExpectMenuFor(fx::Protection::Unlocked, frame);

    // Closing one window keeps the keychain unlocked for the other.
    second->Close(true);
    // Closing a top-level window leaves its deletion to the event loop, so the events have to run
    // before the check means anything.
    Pump();
    EXPECT_EQ(fx::Protection::Unlocked, fx::KeychainProtection(KeychainPath()));
    ExpectKeysUsable(frame);
}

TEST_F(ProtectionTest, ChangedPassphraseIsTheOneTheNextStartNeeds)
{
    ProtectBeforeStart(kPassphrase);
    StartUnlocked(kPassphrase);
    const std::string next = "a longer passphrase now";
    // The keychain is already unlocked, so the old passphrase is not asked for: a single dialog
    // takes the new one, twice. Remember is off here because this passphrase was not put into the
    // login keyring.
    FX_TEST_DIALOG(Command(frame, ID_CHANGE_PASSPHRASE),
                   ExpectDialog<PassphraseDialog>(
                       [&](PassphraseDialog* dlg) {
                           EXPECT_EQ("Change Passphrase", Utf8(dlg->GetTitle()));
                           EXPECT_NE(nullptr, dlg->RepeatField());
                           EXPECT_FALSE(dlg->Remember());
                           return Type(next)(dlg);
                       },
                       "change"));
    ExpectNoSecretOnDisk();
    ExpectKeysUsable();
    const wxString plain = Temp("letter.txt");
    WriteBytes(plain, "dear vault");
    EXPECT_TRUE(DropFile(plain, "Work"));
    Pump();
    // Both tries read the same file on disk. The old passphrase failing there shows that the
    // change was written at once and does not wait for the program to close.
    EXPECT_EQ("<failed>", DecryptWithCtl("letter.txt", kPassphrase));
    EXPECT_EQ("dear vault", DecryptWithCtl("letter.txt", next));

    CloseProgram();
    // The test process goes on after CloseProgram, so closing itself has to lock the keychain. If
    // it stayed open, the next start would ask nothing.
    EXPECT_EQ(fx::Protection::Locked, fx::KeychainProtection(KeychainPath()));
    FX_TEST_DIALOG(StartProgram(), ExpectDialog<PassphraseDialog>(Try(kPassphrase, ""), "the old one"),
                   ExpectDialog<PassphraseDialog>(Try(next, fx::WrongPassphraseText()), "the new one"));
    ExpectKeysUsable();
}

TEST_F(ProtectionTest, RemoveProtectionAsksThenGoesBackToThePlainLayout)
{
    ProtectBeforeStart(kPassphrase);
    StartUnlocked(kPassphrase);
    const fx::KeyMessage question = fx::RemoveProtectionQuestion(KeychainPath());

    // No to the question, then a wrong passphrase: still protected.
    FX_TEST_DIALOG(Command(frame, ID_REMOVE_PROTECTION), ExpectCautious(question.caption, question.text, wxID_NO));
    // The passphrase is asked for even though the keychain is unlocked. Unlike an unlock, a wrong
    // one is not asked for again: the command ends with an error and has to be given anew.
    FX_TEST_DIALOG(Command(frame, ID_REMOVE_PROTECTION), ExpectCautious(question.caption, question.text, wxID_YES),
                   ExpectDialog<PassphraseDialog>(Type("not it"), "remove, wrong passphrase"),
                   ExpectError("Keychain Locked", fx::WrongPassphraseText()));
    ExpectNoSecretOnDisk();
    // A wrong passphrase locks nothing.
    ExpectKeysUsable();

    FX_TEST_DIALOG(Command(frame, ID_REMOVE_PROTECTION), ExpectCautious(question.caption, question.text, wxID_YES),
                   ExpectDialog<PassphraseDialog>(
                       [](PassphraseDialog* dlg) {
                           EXPECT_EQ("Remove Protection", Utf8(dlg->GetTitle()));
                           EXPECT_EQ(nullptr, dlg->RepeatField());
                           return Type(kPassphrase)(dlg);
                       },
                       "remove"));
    // The protected layout must be gone completely, with both of its names, and the plain list be
    // back: two keys, Work again as Key0, with its password readable.
    const std::string text = ReadBytes(KeychainPath());
    EXPECT_EQ(std::string::npos, text.find("[Protection]")) << text;
    EXPECT_EQ(std::string::npos, text.find("SealedKeys")) << text;
    EXPECT_EQ("2", Utf8(OnDisk(KeychainPath(), "KeyManager/numKeys")));
    EXPECT_EQ(kWorkPassword, Utf8(OnDisk(KeychainPath(), "KeyManager/Key0/password")));
    EXPECT_EQ(fx::Protection::None, fx::KeychainProtection(KeychainPath()));
    ExpectMenuFor(fx::Protection::None);
    ExpectKeysUsable();
}

TEST_F(ProtectionTest, ExportOfAProtectedKeyAsksThePassphraseAgainUnderTheWarning)
{
    ProtectBeforeStart(kPassphrase);
    StartUnlocked(kPassphrase);
    frame->KeyList()->SelectKey("Work");
    // Returns a handler that keeps its own copy of `typed`, since it runs after this call has
    // returned.
    const auto again = [](const std::string& typed) {
        return [typed](PassphraseDialog* dlg) {
            EXPECT_EQ("Export Key", Utf8(dlg->GetTitle()));
            EXPECT_NE(std::string::npos, Texts(dlg).find(Utf8(fx::ExportInClearWarning()))) << Texts(dlg);
            return Type(typed)(dlg);
        };
    };
    // Cancelled, or a wrong one: refused before the file chooser.
    FX_TEST_DIALOG(Command(frame, ID_EXPORT_KEY), ExpectDialog<PassphraseDialog>(Cancel, "export, cancelled"));
    FX_TEST_DIALOG(Command(frame, ID_EXPORT_KEY), ExpectDialog<PassphraseDialog>(again("not it"), "export, wrong"),
                   ExpectError("Keychain Locked", fx::WrongPassphraseText()));

    const wxString keyFile = Temp("work-key.ini");
    // The passphrase comes first and the file chooser after it.
    FX_TEST_DIALOG(Command(frame, ID_EXPORT_KEY), ExpectDialog<PassphraseDialog>(again(kPassphrase), "export"),
                   ExpectFilePicker("Where do you want to store the key", keyFile));
    // The exported file holds the password in clear, which is what the warning in the dialog is
    // about.
    EXPECT_NE(std::string::npos, ReadBytes(keyFile).find(kWorkPassword)) << ReadBytes(keyFile);
}

// The login keyring: a real gnome-keyring-daemon in a D-Bus session of the
// test's own.  A process already on a desktop's session bus is skipped: the
// test never writes into the user's own keyring.
class KeyringProtectionTest : public ProtectionTest {
protected:
    // Runs once for the whole class. A reason to skip is stored, not acted on here, and SetUp then
    // skips each test with it.
    static void SetUpTestSuite()
    {
        // Looked at before a session is created, so on a desktop's bus none is started and
        // session_ stays null.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            skipReason_ = "a session bus is set (DBUS_SESSION_BUS_ADDRESS): its keyring is not the test's";
            return;
        }
        session_ = new KeyringSession;
        // A session that could not start is kept until TearDownTestSuite, which deletes it.
        // Deleting null, when none was made, does nothing.
        if (!session_->Start())
            skipReason_ = session_->SkipReason();
    }

    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override
    {
        // The base SetUp runs even for a test that is then skipped, because googletest calls
        // TearDown in that case too and it expects a fixture that was set up.
        ProtectionTest::SetUp();
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
    }

    static KeyringSession* session_;
    // Empty means that the session runs and the tests can go ahead.
    static std::string skipReason_;
};

KeyringSession* KeyringProtectionTest::session_ = nullptr;
std::string KeyringProtectionTest::skipReason_;

TEST_F(KeyringProtectionTest, ARememberedPassphraseUnlocksEachStartUntilTheProtectionGoes)
{
    ASSERT_NE(StartProgram(), nullptr);
    FX_TEST_DIALOG(Command(frame, ID_PROTECT_KEYCHAIN), ExpectDialog<PassphraseDialog>(
                                                            [](PassphraseDialog* dlg) {
                                                                // Goes through Toggle so that the box's handler runs
                                                                // as for a click; Remember() must then report the
                                                                // choice.
                                                                Toggle(dlg->RememberBox());
                                                                EXPECT_TRUE(dlg->Remember());
                                                                return Type(kPassphrase)(dlg);
                                                            },
                                                            "protect, remembered"));
    ExpectNoSecretOnDisk();
    EXPECT_TRUE(fx::PassphraseRemembered(KeychainPath()));
    const wxString plain = Temp("letter.txt");
    WriteBytes(plain, "dear vault");
    EXPECT_TRUE(DropFile(plain, "Work"));
    Pump();
    // ferroxctl finds the passphrase in the login keyring too.
    EXPECT_EQ("dear vault", DecryptWithCtl("letter.txt", nullptr));

    // The next start asks nothing.
    CloseProgram();
    // The process itself has forgotten the passphrase, so when the next start opens the keys
    // without a dialog it must have come from the keyring.
    ASSERT_EQ(fx::Protection::Locked, fx::KeychainProtection(KeychainPath()));
    ASSERT_NE(StartProgram(), nullptr);
    ExpectKeysUsable();

    // A changed passphrase is remembered in the old one's place.
    const std::string next = "the second passphrase";
    FX_TEST_DIALOG(Command(frame, ID_CHANGE_PASSPHRASE), ExpectDialog<PassphraseDialog>(
                                                             [&](PassphraseDialog* dlg) {
                                                                 // The box is already ticked because the old
                                                                 // passphrase is remembered. Leaving it so must
                                                                 // replace the stored one, which the lookup below
                                                                 // reads back.
                                                                 EXPECT_TRUE(dlg->Remember());
                                                                 return Type(next)(dlg);
                                                             },
                                                             "change, still remembered"));
    fx::SecretString found;
    ASSERT_TRUE(fx::LookUpPassphrase(KeychainPath(), found).ok());
    EXPECT_EQ(next, found.bytes);
    CloseProgram();
    // Starts without a dialog again, now with the second passphrase. An old one left in the
    // keyring would not open the keys.
    ASSERT_NE(StartProgram(), nullptr);
    ExpectKeysUsable();

    // Without protection nothing is remembered any more.
    const fx::KeyMessage question = fx::RemoveProtectionQuestion(KeychainPath());
    // Being remembered does not spare the question here: removing the protection still wants the
    // passphrase typed.
    FX_TEST_DIALOG(Command(frame, ID_REMOVE_PROTECTION), ExpectCautious(question.caption, question.text, wxID_YES),
                   ExpectDialog<PassphraseDialog>(Type(next), "remove"));
    EXPECT_EQ(fx::Protection::None, fx::KeychainProtection(KeychainPath()));
    // The keyring entry has to go together with the protection, or a passphrase for nothing would
    // stay behind.
    EXPECT_FALSE(fx::PassphraseRemembered(KeychainPath()));
}
