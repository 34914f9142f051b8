// SPDX-License-Identifier: Apache-2.0
// The vault registry, opening vaults and the vault commands, through the real
// main window.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "support/GuiFixture.h"

#include "gui/dropFrame.h"
#include "core/config/Keychain.h"
#include "core/config/VaultRegistry.h"
#include "core/config/KeychainKeys.h"
#include "gui/ferList.h"

namespace {

// The box when the vault at `dir` is not there.
wxString Missing(const wxString& dir)
{
    // The expected text comes from the program's own wording function, so tests that use this
    // follow a change of wording. FirstStartWithoutDropboxAsksNothing compares its result with the
    // literal sentence and is the place where the wording itself is pinned.
    return fx::DescribeVaultMissing(fx::Status::CurrentMissing, dir).sentence;
}

// RegistryIni needs this to join paths and names into a std::string. The tests also pass both
// sides of many comparisons through it, so that two UTF-8 byte strings are compared.
std::string Utf8(const wxString& s)
{
    return s.utf8_string();
}

// The keychain text of a registry: vault n gets vaults[n] as path and name.
std::string RegistryIni(int curVault, const std::vector<std::pair<wxString, wxString>>& vaults)
{
    // The count follows from the list, but curVault is written unchecked, so a test can store a
    // number that no vault has. RegistryIni(7, three vaults) gives numVaults=3 and curVault=7,
    // while the valid numbers are 0 to 2.
    std::string ini = "[VaultManager]\nnumVaults=" + std::to_string(vaults.size()) +
                      "\ncurVault=" + std::to_string(curVault) + "\n";
    // Paths and names go in as they are, with no escaping.
    // StoredPathsExpandHandWrittenVariablesAndMendUnescapedOnes relies on this to store
    // "$HOME/mine" as if typed by hand.
    for (size_t n = 0; n < vaults.size(); ++n)
        ini += "[VaultManager/Vault" + std::to_string(n) + "]\npath=" + Utf8(vaults[n].first) +
               "\nname=" + Utf8(vaults[n].second) + "\n";
    return ini;
}

// Field 0 reads "Vault: " and the directory while a vault is open, and "Vault: Not Set" otherwise,
// so the tests use it to tell which directory was really opened.
wxString Status(dropFrame* frame)
{
    return frame->GetStatusBar()->GetStatusText(0);
}

// The labels keep the order of the entries and their duplicates, so a comparison checks the
// sorting as well as the names. An entry's position is not its vault number.
std::vector<wxString> Labels(const wxChoice* choice)
{
    std::vector<wxString> labels;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        labels.push_back(choice->GetString(i));
    return labels;
}

// File name -> key column of every row of the file list.
std::map<wxString, wxString> Rows(const ferList* list)
{
    // The map is ordered by file name, so comparing it says nothing about the order of the rows,
    // and two rows with the same name would count as one.
    std::map<wxString, wxString> rows;
    for (int i = 0; i < list->RowCount(); ++i)
        rows[list->CellText(i, 0)] = list->CellText(i, 1);
    return rows;
}

// Selects an entry of the vault choice as the user does.
void Choose(dropFrame* frame, int entry)
{
    // SetSelection changes the control without sending an event, so the event is built and sent by
    // hand. The selection is set first, so that a handler finds the same entry whether it asks the
    // control or the event.
    wxChoice* choice = frame->VaultChoice();
    choice->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(entry);
    event.SetString(choice->GetString(entry));
    event.SetEventObject(choice);
    // This runs the handlers before it returns, and a command event that the choice does not
    // handle travels up to its parent windows. A box opened by the switch therefore appears inside
    // Choose, which is why such calls stand in FX_TEST_DIALOG.
    choice->ProcessWindowEvent(event);
}

// The search is case-sensitive, as the labels "Alpha" and "alpha" can both occur. With equal
// labels it finds the first, and without a match it returns wxNOT_FOUND, so pass only labels that
// are listed.
int EntryOf(const wxChoice* choice, const wxString& label)
{
    return choice->FindString(label, true);
}

} // namespace

// Fixture for the vault tests. A test prepares folders and keychain text first and then calls
// StartProgram, because the registry it wants to see must be on disk before the window reads it.
class VaultTest : public GuiTest {
protected:
    // Makes a directory under the test folder, with the given plain files.
    wxString Folder(const wxString& name, const std::vector<wxString>& files = {})
    {
        const wxString dir = Temp(name);
        MakeDir(dir);
        // The content is a dummy: these tests look at names and index entries and never decrypt
        // the files.
        for (const wxString& f : files)
            WriteBytes(dir + "/" + f, "x");
        return dir;
    }

    // Reads the file and not the window's memory, so a check in mid-test shows that the value has
    // already been written. The value comes back as stored, with the backslashes of an escaped
    // path still in it.
    wxString Saved(const wxString& key) const { return OnDisk(KeychainPath(), key); }
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(VaultTest, FirstStartCreatesTheDropboxVaultWhenAllowed)
{
    // Only the Dropbox folder exists, not the vault folder in it. That is the state in which the
    // program offers to create the vault.
    MakeDir(Dropbox());
    // The last argument of ExpectQuestion is the answer: with true the folder is created, with
    // false, as in StartUpFailuresOfTheVaultDirectory, it is not.
    FX_TEST_DIALOG(StartProgram(),
                   ExpectQuestion("Create Vault?",
                                  "I would like to create a directory at " + VaultDir() + ".  May I?",
                                  true));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(wxDirExists(VaultDir()));
    EXPECT_EQ(0, frame->FileList()->RowCount());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
    EXPECT_FALSE(frame->VaultMissing());
    EXPECT_EQ((std::vector<wxString>{"DropBox"}), Labels(frame->VaultChoice()));
    EXPECT_EQ(0, frame->VaultChoice()->GetSelection());

    // The registry is on disk at once, not only at exit.
    EXPECT_EQ(Utf8(VaultDir()), Utf8(Saved(fx::VaultPathKey(0))));
    // The test wrote no registry, so the path, name, count and current number read here all come
    // from the start itself.
    EXPECT_EQ("DropBox", Saved(fx::VaultNameKey(0)));
    EXPECT_EQ("1", Saved(fx::kNumVaultsKey));
    EXPECT_EQ("0", Saved(fx::kCurVaultKey));
}

// Neither the Dropbox folder nor a vault is made here, which sets this start apart from the one
// before, where the existing Dropbox folder led to a question.
TEST_F(VaultTest, FirstStartWithoutDropboxAsksNothing)
{
    // It says where it looked and the two ways on.
    EXPECT_EQ(Utf8("Cannot locate the current vault's directory.\n\nIt was looked for at " + VaultDir() +
                   wxString::FromUTF8(".\nTo go on, choose File \u203a Add Vault to pick a folder for your vault, or "
                                      "File \u203a Reset Dropbox Path to pick your Dropbox folder.")),
              Utf8(Missing(VaultDir())));
    // No picker and no box: the window says it where the file list stands.
    StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->VaultMissing());
    EXPECT_EQ("Vault: Not Set", Status(frame));
    // With no vault opened, entry 0 still holds the Dropbox folder itself. It becomes the vault
    // directory only after a successful opening.
    EXPECT_EQ(Utf8(Dropbox()), Utf8(Saved(fx::VaultPathKey(0))));
    // Pending events are handled before the visibility of the list is checked.
    Pump();
    EXPECT_FALSE(frame->FileList()->IsShown());
}

// Two starts in one test folder: the Dropbox folder made for the first is still there for the
// second, and the first window must be closed before the second start.
TEST_F(VaultTest, StartUpFailuresOfTheVaultDirectory)
{
    // Refusing to create the vault, or a file in the way of it.
    {
        MakeDir(Dropbox());
        FX_TEST_DIALOG(StartProgram(),
                       ExpectQuestion("Create Vault?",
                                      "I would like to create a directory at " + VaultDir() +
                                          ".  May I?",
                                      false));
        EXPECT_FALSE(wxDirExists(VaultDir()));
        EXPECT_EQ("Vault: Not Set", Status(frame));
        CloseProgram();
    }
    {
        // A plain file now has the name the vault folder needs. The path is still no directory, so
        // the question comes again, but after Yes the creation fails with "File exists".
        WriteBytes(VaultDir(), "not a directory");
        FX_TEST_DIALOG(StartProgram(),
                       ExpectQuestion("Create Vault?",
                                      "I would like to create a directory at " + VaultDir() +
                                          ".  May I?",
                                      true),
                       ExpectError("Could Not Create Directory",
                                   "Could not create the directory " + VaultDir() + ": File exists"));
        EXPECT_TRUE(frame->VaultMissing());
        // The reason is in the box; the toolkit's own log says nothing more.
        EXPECT_FALSE(Log().ContainsText("couldn't be created")) << Utf8(Log().Dump());
        // A failed opening stores nothing as the vault's path.
        EXPECT_EQ(Utf8(Dropbox()), Utf8(Saved(fx::VaultPathKey(0))));
    }
}

// The remembered vaultDir exists, but the current vault is number 1, whose folder does not. The
// start must report that folder and not quietly open the remembered one in its place.
TEST_F(VaultTest, RememberedDropboxDirectoryStillReportsTheMissingPath)
{
    const wxString gone = Temp("gone");
    const wxString remembered = Folder("Box/Ferrox");
    WriteKeychain("[General]\nvaultDir=" + Utf8(remembered) + "\n" +
                  RegistryIni(1, {{Dropbox(), "DropBox"}, {gone, "gone"}}));
    FX_TEST_DIALOG(StartProgram(),
                   ExpectError("Directory Does Not Exist", "The directory " + gone + " does not exist."));
    EXPECT_TRUE(frame->VaultMissing());
    // The failed opening leaves the stored path as it was, so the vault can be opened again once
    // its folder is back.
    EXPECT_EQ(Utf8(gone), Utf8(Saved(fx::VaultPathKey(1))));
}

// Five names lie in the folder and three become rows: vault.conf and the subfolder are left out,
// while the file starting with a dot is listed.
TEST_F(VaultTest, VaultListsOnlyItsPlainVisibleFilesWithIndexedKeys)
{
    MakeVault();
    WriteBytes(VaultDir() + "/a.txt", "x");
    WriteBytes(VaultDir() + "/b.txt", "x");
    WriteBytes(VaultDir() + "/.hidden", "x");
    WriteBytes(VaultDir() + "/vault.conf", "[FileManager]\nb.txt=Work\n");
    MakeDir(VaultDir() + "/sub");
    StartProgram();
    ASSERT_NE(frame, nullptr);
    // A file without an index entry shows "Unknown". The index gives b.txt the key Work, but the
    // keychain has no such key, hence the added remark.
    const std::map<wxString, wxString> expected = {{".hidden", "Unknown"}, {"a.txt", "Unknown"}, {"b.txt", "Work (not in keychain)"}};
    EXPECT_EQ(expected, Rows(frame->FileList()));
    EXPECT_EQ(VaultDir(), frame->FileList()->VaultDir());
    // Each row must lead back to a real file: the record's path is built by the list and then
    // checked on disk.
    for (int i = 0; i < frame->FileList()->RowCount(); ++i) {
        const FileRecord* record = frame->FileList()->RecordAt(i);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(wxFileExists(frame->FileList()->PathOf(*record))) << record->fileName;
    }
    // The first successful opening turns the Dropbox folder into the vault directory.
    EXPECT_EQ(Utf8(VaultDir()), Utf8(Saved(fx::VaultPathKey(0))));
}

TEST_F(VaultTest, ChoiceIsSortedByCharacterCodesAfterDropBox)
{
    MakeVault();
    // The vault numbers are 1 beta, 2 Alpha, 3 alpha and 4 Alpha, with 4 current. Sorted by
    // character code, capital "A" (65) comes before "a" (97), which gives the vault order 0, 2, 4,
    // 3, 1. The stored name of vault 0 is not shown: its label is "DropBox".
    WriteKeychain(RegistryIni(4, {{Dropbox(), "ignored"},
                                  {Folder("b"), "beta"},
                                  {Folder("A"), "Alpha"},
                                  {Folder("a"), "alpha"},
                                  {Folder("A2"), "Alpha"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ((std::vector<wxString>{"DropBox", "Alpha", "Alpha", "alpha", "beta"}),
              Labels(frame->VaultChoice()));
    // The second "Alpha" (vault 4) sorts after the first one (vault 2).
    EXPECT_EQ(2, frame->VaultChoice()->GetSelection());
    // The argument is a vault number, not an entry: vault 2 is the first "Alpha" and stands at
    // entry 1.
    frame->selectVaultInChoice(2);
    EXPECT_EQ(1, frame->VaultChoice()->GetSelection());
    // Only the selection moved. The vault that was opened at the start, number 4, is still the
    // open one.
    EXPECT_EQ(Utf8("Vault: " + Temp("A2")), Utf8(Status(frame)));
}

TEST_F(VaultTest, UnknownCurrentVaultSelectsDropBoxAndOpensTheDropboxFolder)
{
    MakeVault();
    // Number 7 is outside the three stored vaults, 0 to 2.
    WriteKeychain(RegistryIni(7, {{Dropbox(), "DropBox"}, {Folder("one"), "one"}, {Folder("two"), "two"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(0, frame->VaultChoice()->GetSelection());
    // The number is kept as it was read, although the choice shows entry 0 and the Dropbox vault
    // is open. Code that uses CurrentVault as an index must therefore check its range.
    EXPECT_EQ(7, frame->CurrentVault());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
}

TEST_F(VaultTest, ChoosingDropBoxAloneOpensVaultZero)
{
    MakeVault();
    // Current number 3 with a single vault: the choice can only show entry 0, so the selected
    // entry and the current number disagree from the start.
    WriteKeychain(RegistryIni(3, {{VaultDir(), "DropBox"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(1u, frame->VaultChoice()->GetCount());
    // Entry 0 is already selected, yet choosing it must count as a change, because the current
    // number is 3 and not 0. Afterwards both the window and the file say 0.
    Choose(frame, 0);
    EXPECT_EQ(0, frame->CurrentVault());
    EXPECT_EQ("0", Saved(fx::kCurVaultKey));
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
}

TEST_F(VaultTest, NamelessVaultsAreUnknown)
{
    MakeVault();
    // Two vaults are counted but neither has a section of its own. Vault 0 is still labelled
    // "DropBox", and vault 1, which has no name entry, becomes "Unknown". A name stored as empty
    // is a different case, covered by the rename test.
    WriteKeychain("[VaultManager]\nnumVaults=2\ncurVault=0\n");
    StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ((std::vector<wxString>{"DropBox", "Unknown"}), Labels(frame->VaultChoice()));
}

// ---------------------------------------------------------------------------
// Switching vaults

TEST_F(VaultTest, SwitchingVaultsKeepsEachIndexAndListsTheNewVault)
{
    const wxString a = Folder("A", {"a.txt"});
    const wxString b = Folder("B", {"b1", "b2"});
    // B has an index for one of its two files, so after the switch its rows show both cases: a
    // recorded key and "Unknown".
    WriteBytes(b + "/vault.conf", "[FileManager]\nb1=Family\n");
    WriteKeychain(RegistryIni(1, {{Dropbox(), "DropBox"}, {a, "A"}, {b, "B"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Utf8("Vault: " + a), Utf8(Status(frame)));

    // An encryption into A records its key.
    frame->Session().Index()->Record("a.txt", "Work");

    Choose(frame, EntryOf(frame->VaultChoice(), "B"));
    EXPECT_EQ(2, frame->CurrentVault());
    EXPECT_EQ("2", Saved(fx::kCurVaultKey));
    EXPECT_EQ(Utf8("Vault: " + b), Utf8(Status(frame)));
    EXPECT_EQ((std::map<wxString, wxString>{{"b1", "Family (not in keychain)"}, {"b2", "Unknown"}}), Rows(frame->FileList()));
    // A's index must be on disk once B is open, or the key name of a.txt would be lost with the
    // switch.
    EXPECT_EQ("Work", OnDisk(a + "/vault.conf", "/FileManager/a.txt"));
    EXPECT_EQ(Utf8(b), Utf8(Saved(fx::VaultPathKey(2))));

    Choose(frame, EntryOf(frame->VaultChoice(), "A"));
    // Back in A the key recorded earlier appears in the row, so the index survived the round trip.
    EXPECT_EQ((std::map<wxString, wxString>{{"a.txt", "Work (not in keychain)"}}), Rows(frame->FileList()));

    // Choosing the current vault again does not reopen it (it would be missing now).
    wxFileName::Rmdir(a, wxPATH_RMDIR_RECURSIVE);
    // The folder is gone from disk, so a second opening would report it missing. The unchanged
    // status and the visible list show that no opening was tried.
    Choose(frame, EntryOf(frame->VaultChoice(), "A"));
    EXPECT_EQ(Utf8("Vault: " + a), Utf8(Status(frame)));
    EXPECT_TRUE(frame->FileList()->IsShown());
}

TEST_F(VaultTest, SwitchingToAMissingVaultHidesTheList)
{
    // The start must succeed with vault 0, so that the list is visible first and its hiding can be
    // put down to the switch.
    MakeVault();
    const wxString gone = Temp("gone");
    WriteKeychain(RegistryIni(0, {{VaultDir(), "DropBox"}, {gone, "gone"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    FX_TEST_DIALOG(Choose(frame, 1), ExpectInfo("Vault Missing", Missing(gone)));
    EXPECT_EQ("Vault: Not Set", Status(frame));
    EXPECT_FALSE(frame->FileList()->IsShown());
    // The missing vault stays registered under its path and can be chosen again later.
    EXPECT_EQ(Utf8(gone), Utf8(Saved(fx::VaultPathKey(1))));

    // Opening a vault shows the list again.
    Choose(frame, 0);
    EXPECT_TRUE(frame->FileList()->IsShown());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
}

// ---------------------------------------------------------------------------
// Add Vault

TEST_F(VaultTest, AddVaultRegistersTheDirectoryUnderItsName)
{
    MakeVault();
    WriteKeychain(RegistryIni(0, {{VaultDir(), "DropBox"}, {Folder("z"), "zeta"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    // The ending matters: the vault's name is taken from the folder without it, so "Project.files"
    // is registered as "Project".
    const wxString project = Folder("Project.files", {"p.bin"});

    // A cancelled picker changes nothing.
    FX_TEST_DIALOG(Command(frame, ID_ADD_VAULT_TOOL), ExpectDialog<wxDirDialog>(
                                                           [&](wxDirDialog* dlg) {
                                                               // The toolbar command is used here and the menu
                                                               // command below; both must open the same picker.
                                                               EXPECT_EQ("Select a Directory to be a Vault",
                                                                         dlg->GetMessage());
                                                               return wxID_CANCEL;
                                                           },
                                                           "Add Vault picker"));
    EXPECT_EQ(2, frame->VaultCount());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));

    // A folder of files without a vault.conf is no vault yet: asked first;
    // No picks again (here: cancelled), Yes takes it.
    const wxString notYet = fx::Describe(fx::Question::NotVaultYet, project).question;
    // After No the picker opens a second time, and the empty path in the last expectation cancels
    // it. The count must then still be 2.
    FX_TEST_DIALOG(Command(frame, ID_ADD_VAULT_MENU),
                   ExpectDirPicker("Select a Directory to be a Vault", project),
                   ExpectCautious("Not a Vault Yet", notYet, wxID_NO),
                   ExpectDirPicker("Select a Directory to be a Vault", ""));
    EXPECT_EQ(2, frame->VaultCount());
    FX_TEST_DIALOG(Command(frame, ID_ADD_VAULT_MENU),
                   ExpectDirPicker("Select a Directory to be a Vault", project),
                   ExpectCautious("Not a Vault Yet", notYet, wxID_YES));
    // The new vault gets the next free number, 2, but stands at entry 1, because "Project" sorts
    // between "DropBox" and "zeta".
    EXPECT_EQ(3, frame->VaultCount());
    EXPECT_EQ(2, frame->CurrentVault());
    EXPECT_EQ((std::vector<wxString>{"DropBox", "Project", "zeta"}), Labels(frame->VaultChoice()));
    EXPECT_EQ(1, frame->VaultChoice()->GetSelection());
    EXPECT_EQ(Utf8("Vault: " + project), Utf8(Status(frame)));
    EXPECT_EQ((std::map<wxString, wxString>{{"p.bin", "Unknown"}}), Rows(frame->FileList()));
    // Path, name, count and current number are already stored while the window is open, so the new
    // vault does not depend on an orderly exit.
    EXPECT_EQ(Utf8(project), Utf8(Saved(fx::VaultPathKey(2))));
    EXPECT_EQ("Project", Saved(fx::VaultNameKey(2)));
    EXPECT_EQ("3", Saved(fx::kNumVaultsKey));
    EXPECT_EQ("2", Saved(fx::kCurVaultKey));
}

TEST_F(VaultTest, AddVaultOnAMissingDirectoryRegistersNothing)
{
    MakeVault();
    // This file gives the open vault a row, so that a list emptied by the failed attempt would be
    // noticed below.
    WriteBytes(VaultDir() + "/old.txt", "x");
    StartProgram();
    ASSERT_NE(frame, nullptr);
    // The picked directory is gone before it is opened: no question, no registration.
    FX_TEST_DIALOG(Command(frame, ID_ADD_VAULT_MENU),
                   ExpectDirPicker("Select a Directory to be a Vault", Temp("vanished")));
    // The folder was never made, so the opening fails before the "Not a Vault Yet" question, and
    // neither the registry nor the choice may grow.
    EXPECT_EQ(1, frame->VaultCount());
    EXPECT_EQ(1u, frame->VaultChoice()->GetCount());
    // The vault that was open stays open.
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
    EXPECT_TRUE(frame->FileList()->IsShown());
    EXPECT_EQ(VaultDir(), frame->FileList()->VaultDir());
    EXPECT_EQ((std::map<wxString, wxString>{{"old.txt", "Unknown"}}), Rows(frame->FileList()));
    EXPECT_EQ("1", Saved(fx::kNumVaultsKey));
}

// Lets this thread's permission checks apply to root as well: drops the
// capabilities that override file modes from the calling thread until Restore
// (capabilities are per thread, so the toolkit's helper threads keep theirs).
class NoPermissionOverride {
public:
    NoPermissionOverride()
    {
        // The process id 0 in the header means the calling thread. The full sets are saved here,
        // before any change, because Restore writes back exactly these; if the call fails, Engage
        // does nothing and returns false.
        ok_ = syscall(SYS_capget, &header_, saved_) == 0;
    }
    // Covers a test that leaves early, as a failed ASSERT does: the thread gets its capabilities
    // back in any case.
    ~NoPermissionOverride() { Restore(); }
    bool Engage()
    {
        if (!ok_)
            return false;
        // Version 3 of the interface splits the 64 capability bits into two structures of 32.
        // CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so both bits lie in the first
        // structure and the mask clears the value 6.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective set is lowered. The permitted set stays, and without it the kernel
        // would not let Restore raise the bits again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        engaged_ = syscall(SYS_capset, &header_, lowered) == 0;
        return engaged_;
    }
    // May be called repeatedly: after the first call, or when Engage never succeeded, engaged_ is
    // false and no system call is made.
    void Restore()
    {
        if (engaged_)
            syscall(SYS_capset, &header_, saved_);
        engaged_ = false;
    }

private:
    // The version constant tells the kernel to expect two data structures, so it and the size of
    // saved_ belong together.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
    bool engaged_ = false;
};

TEST_F(VaultTest, AddVaultOnADirectoryThatCannotBeListedRegistersNothing)
{
    MakeVault();
    WriteBytes(VaultDir() + "/old.txt", "x");
    StartProgram();
    ASSERT_NE(frame, nullptr);
    const wxString locked = Folder("locked", {"secret"});

    // Mode 0 takes away the right to list the folder, but root passes such checks through its
    // capabilities. The class above removes that exception, so the test works for root too.
    ASSERT_EQ(0, ::chmod(locked.fn_str(), 0));
    // Declared outside the dialog callbacks because the first one engages it and the second
    // restores it.
    NoPermissionOverride limit;
    bool reported = false;
    FX_TEST_DIALOG(Command(frame, ID_ADD_VAULT_MENU),
                   ExpectDialog<wxDirDialog>(
                       [&](wxDirDialog* dlg) {
                           EXPECT_EQ("Select a Directory to be a Vault", dlg->GetMessage());
                           // The qualified name bypasses the override in the platform's dialog and
                           // calls the base class, which stores the path. The native picker is not
                           // asked to go to a folder that cannot be read.
                           dlg->wxDirDialogBase::SetPath(locked);
                           // Engaged as late as possible, so that only the opening that follows
                           // runs with fewer rights. Root must succeed here; for another user the
                           // file mode already applies, so a failure does not matter.
                           EXPECT_TRUE(limit.Engage() || ::geteuid() != 0);
                           return wxID_OK;
                       },
                       "vault picker"),
                   ExpectDialog<wxMessageDialog>(
                       [&](wxMessageDialog* dlg) {
                           // The refusal has already happened when this box appears, so the rights
                           // come back before anything else is checked.
                           limit.Restore();
                           reported = true;
                           EXPECT_EQ("Could Not Open Directory", dlg->GetCaption());
                           EXPECT_EQ(Utf8("Could not open the directory " + locked + ": Permission denied"),
                                     Utf8(dlg->GetMessage()));
                           EXPECT_EQ(wxICON_EXCLAMATION, dlg->GetMessageDialogStyle() & wxICON_MASK);
                           return wxID_OK;
                       },
                       "Could Not Open Directory"));
    // Without this check the test could pass without the error ever being reported. The log, the
    // status and the vault count are added to the failure text to show what happened instead.
    ASSERT_TRUE(reported) << Utf8(Log().Dump()) << Utf8(Status(frame)) << frame->VaultCount();
    EXPECT_EQ(1, frame->VaultCount());
    EXPECT_EQ(1u, frame->VaultChoice()->GetCount());
    EXPECT_EQ("1", Saved(fx::kNumVaultsKey));
    // Nothing of the new folder is adopted: the open vault stays open.
    EXPECT_EQ((std::map<wxString, wxString>{{"old.txt", "Unknown"}}), Rows(frame->FileList()));
    // The index of the open vault must survive as well. Without it, keys of later encryptions
    // could not be recorded.
    EXPECT_TRUE(frame->Session().Index());
    EXPECT_EQ(VaultDir(), frame->FileList()->VaultDir());
    EXPECT_TRUE(frame->FileList()->IsShown());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
}

// ---------------------------------------------------------------------------
// Rename Vault

TEST_F(VaultTest, RenameVaultRelabelsInPlaceAndPersistsEvenAnEmptyName)
{
    MakeVault();
    WriteKeychain(RegistryIni(1, {{VaultDir(), "DropBox"}, {Folder("m"), "middle"}, {Folder("z"), "zeta"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    // Entry 1 and vault number 1 coincide here, because the names are already stored in sorted
    // order.
    ASSERT_EQ(1, frame->VaultChoice()->GetSelection());

    // Answers the dialog, which must offer `shown`, with `name`.
    const auto answer = [](const wxString& shown, const wxString& name, int result) {
        // The callback runs after this lambda has returned, so it captures the two names and the
        // result by copy; references to the parameters would dangle.
        return ExpectDialog<wxDialog>(
            [shown, name, result](wxDialog* dlg) -> int {
                EXPECT_EQ("Rename Current Vault", dlg->GetTitle());
                auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", dlg));
                EXPECT_NE(text, nullptr);
                // GoogleTest's ASSERT macros can be used only in functions that return void, so
                // this callback checks with EXPECT and leaves by hand before the null pointer
                // would be used.
                if (!text)
                    return wxID_CANCEL;
                EXPECT_EQ(Utf8(shown), Utf8(text->GetValue()));
                EXPECT_EQ(420, text->GetSize().x);
                text->SetValue(name);
                return result;
            },
            "Rename Current Vault");
    };

    // The field is changed to "ignored" before Cancel, so the test also shows that typed text is
    // dropped.
    FX_TEST_DIALOG(Command(frame, ID_RENAME_VAULT), answer("middle", "ignored", wxID_CANCEL));
    EXPECT_EQ("middle", frame->VaultChoice()->GetString(1));
    EXPECT_EQ("middle", Saved(fx::VaultNameKey(1)));

    // "zzz" would sort last: the label changes where it stands.
    FX_TEST_DIALOG(Command(frame, ID_RENAME_VAULT), answer("middle", "zzz", wxID_OK));
    EXPECT_EQ((std::vector<wxString>{"DropBox", "zzz", "zeta"}), Labels(frame->VaultChoice()));
    EXPECT_EQ("zzz", Saved(fx::VaultNameKey(1)));

    FX_TEST_DIALOG(Command(frame, ID_RENAME_VAULT), answer("zzz", "", wxID_OK));
    // An empty name is accepted and stored as such, not replaced by "Unknown".
    EXPECT_EQ("", Saved(fx::VaultNameKey(1)));
    CloseProgram();

    StartProgram();
    ASSERT_NE(frame, nullptr);
    // The restart sorts the list anew from the stored names. The empty label comes before "zeta",
    // and vault 1 keeps its place.
    EXPECT_EQ((std::vector<wxString>{"DropBox", "", "zeta"}), Labels(frame->VaultChoice()));
}

TEST_F(VaultTest, RenameVaultDialogLayout)
{
    MakeVault();
    StartProgram();
    ASSERT_NE(frame, nullptr);
    FX_TEST_DIALOG(Command(frame, ID_RENAME_VAULT),
                   ExpectDialog<wxDialog>(
                       [this](wxDialog* dlg) -> int {
                           EXPECT_EQ("dialog", dlg->GetName());
                           auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", dlg));
                           EXPECT_NE(text, nullptr);
                           if (text) {
                               EXPECT_EQ("DropBox", text->GetValue());
                           }
                           EXPECT_NE(nullptr, wxWindow::FindWindowByName("staticText", dlg));
                           EXPECT_NE(nullptr, wxWindow::FindWindowByName("staticLine", dlg));
                           auto* ok = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
                           auto* cancel = dlg->FindWindow(wxID_CANCEL);
                           EXPECT_NE(ok, nullptr);
                           EXPECT_NE(cancel, nullptr);
                           // The same rule as in the test above: a failed EXPECT goes on, so both
                           // pointers are checked before they are used.
                           if (ok && cancel) {
                               EXPECT_EQ("&OK", ok->GetLabel());
                               EXPECT_EQ("&Cancel", cancel->GetLabel());
                               // As the default item, OK is what the Enter key triggers.
                               EXPECT_EQ(ok, dlg->GetDefaultItem());
                           }
                           // The dialog is shown by hand just for the picture and hidden again
                           // before the callback gives its answer.
                           dlg->Show();
                           Screenshot("rename_vault");
                           dlg->Hide();
                           return wxID_CANCEL;
                       },
                       "Rename Current Vault"));
    EXPECT_EQ("DropBox", frame->VaultChoice()->GetString(0));
}

// ---------------------------------------------------------------------------
// Forget Vault

TEST_F(VaultTest, ForgetVaultIsRefusedForDropBoxAndAskedOtherwise)
{
    MakeVault();
    WriteKeychain(RegistryIni(0, {{VaultDir(), "DropBox"}, {Folder("one"), "one"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);

    // Vault 0 is refused with an error and no question, so the expected list holds just this one
    // box.
    FX_TEST_DIALOG(Command(frame, ID_FORGET_VAULT),
                   ExpectError("Cannot Forget", "Cannot forget the Dropbox Vault"));
    Choose(frame, 1);
    FX_TEST_DIALOG(Command(frame, ID_FORGET_VAULT),
                   ExpectQuestion("Forget Vault?", "Are you sure you want to forget the current vault?",
                                  false));
    // After No, the count, the current vault and the labels are unchanged, both in the window and
    // in the file.
    EXPECT_EQ(2, frame->VaultCount());
    EXPECT_EQ(1, frame->CurrentVault());
    EXPECT_EQ((std::vector<wxString>{"DropBox", "one"}), Labels(frame->VaultChoice()));
    EXPECT_EQ("2", Saved(fx::kNumVaultsKey));
    EXPECT_EQ("1", Saved(fx::kCurVaultKey));
}

TEST_F(VaultTest, ForgetVaultRefusesACurrentVaultOutsideTheRegistry)
{
    MakeVault();
    // Number 7 names no vault, while the choice shows "DropBox". Forgetting is refused as it is
    // for vault 0, and none of the three stored vaults may be removed in its place.
    WriteKeychain(RegistryIni(7, {{VaultDir(), "DropBox"}, {Folder("one"), "one"}, {Folder("two"), "two"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(0, frame->VaultChoice()->GetSelection());
    FX_TEST_DIALOG(Command(frame, ID_FORGET_VAULT),
                   ExpectError("Cannot Forget", "Cannot forget the Dropbox Vault"));
    EXPECT_EQ(3, frame->VaultCount());
    EXPECT_EQ((std::vector<wxString>{"DropBox", "one", "two"}), Labels(frame->VaultChoice()));
    EXPECT_EQ("3", Saved(fx::kNumVaultsKey));
}

TEST_F(VaultTest, ForgetVaultRenumbersRegistryAndChoiceAlike)
{
    MakeVault();
    // Only d2 contains a file. The folders are told apart below by the status line, which shows
    // the path that was opened.
    const wxString d1 = Folder("d1"), d2 = Folder("d2", {"two.txt"}), d3 = Folder("d3");
    // Labels sort as DropBox, one, three, two: choice order differs from vault order.
    WriteKeychain(RegistryIni(1, {{VaultDir(), "DropBox"}, {d1, "one"}, {d2, "two"}, {d3, "three"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);

    FX_TEST_DIALOG(Command(frame, ID_FORGET_VAULT),
                   ExpectQuestion("Forget Vault?", "Are you sure you want to forget the current vault?",
                                  true));
    EXPECT_EQ(3, frame->VaultCount());
    // Forgetting the current vault makes vault 0 current and opens it.
    EXPECT_EQ(0, frame->CurrentVault());
    EXPECT_EQ((std::vector<wxString>{"DropBox", "three", "two"}), Labels(frame->VaultChoice()));
    EXPECT_EQ(0, frame->VaultChoice()->GetSelection());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
    // Forgetting removes the registry entry only; the folder stays on disk.
    EXPECT_TRUE(wxDirExists(d1));

    // Vault 1 is gone, so d2 moves from 2 to 1 and d3 from 3 to 2. The old section 3 remains in
    // the file with d3's values, but with numVaults=3 the valid numbers end at 2, so it no longer
    // counts.
    const std::vector<std::pair<wxString, wxString>> saved = {
        {fx::kNumVaultsKey, "3"},       {fx::kCurVaultKey, "0"},
        {fx::VaultPathKey(1), d2},      {fx::VaultNameKey(1), "two"},
        {fx::VaultPathKey(2), d3},      {fx::VaultNameKey(2), "three"},
        {fx::VaultPathKey(3), d3},      {fx::VaultNameKey(3), "three"},
    };
    for (const auto& [key, value] : saved)
        EXPECT_EQ(Utf8(value), Utf8(Saved(key))) << key;

    // The entries' vault numbers follow the registry.
    Choose(frame, EntryOf(frame->VaultChoice(), "two"));
    // The choice reads DropBox, three, two: "two" is entry 2 but vault 1, and "three" is entry 1
    // but vault 2. Had the entries kept their old numbers, or had position been taken for number,
    // another folder would open.
    EXPECT_EQ(1, frame->CurrentVault());
    EXPECT_EQ(Utf8("Vault: " + d2), Utf8(Status(frame)));
    Choose(frame, EntryOf(frame->VaultChoice(), "three"));
    EXPECT_EQ(2, frame->CurrentVault());
    EXPECT_EQ(Utf8("Vault: " + d3), Utf8(Status(frame)));
}

TEST_F(VaultTest, ForgetVaultWhenTheDropboxVaultIsMissing)
{
    const wxString d1 = Folder("d1");
    // The folder of vault 0 is never made, so the start works with vault 1, and the trouble
    // appears only when vault 0 has to be opened.
    WriteKeychain(RegistryIni(1, {{Temp("gone/Ferrox"), "DropBox"}, {d1, "one"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    // Two boxes in this order: the question about vault 1, then the report that vault 0, opened in
    // its place, is missing.
    FX_TEST_DIALOG(Command(frame, ID_FORGET_VAULT),
                   ExpectQuestion("Forget Vault?", "Are you sure you want to forget the current vault?",
                                  true),
                   ExpectInfo("Vault Missing", Missing(Temp("gone/Ferrox"))));
    EXPECT_EQ("Vault: Not Set", Status(frame));
    EXPECT_FALSE(frame->FileList()->IsShown());
    // The vault is forgotten even though the opening afterwards failed, which leaves vault 0 as
    // the only entry.
    EXPECT_EQ("1", Saved(fx::kNumVaultsKey));
}

// ---------------------------------------------------------------------------
// Reset Dropbox Path

TEST_F(VaultTest, ResetDropboxPathOpensTheDefaultFolderWithoutAsking)
{
    MakeVault();
    const wxString d1 = Folder("d1");
    // The remembered directory and the path of vault 0 both name folders that do not exist, and
    // vault 1 is open. Only the default folder made above can satisfy the reset.
    WriteKeychain("[General]\nvaultDir=" + Utf8(Temp("old")) + "\n" +
                  RegistryIni(1, {{Temp("elsewhere"), "DropBox"}, {d1, "one"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);

    // Called without FX_TEST_DIALOG, since no question or picker is expected when the default
    // folder exists.
    Command(frame, ID_RESET_DROPBOX);
    EXPECT_EQ(0, frame->CurrentVault());
    EXPECT_EQ(0, frame->VaultChoice()->GetSelection());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));
    EXPECT_EQ(Utf8(VaultDir()), Utf8(Saved(fx::VaultPathKey(0))));
    // Back on the default folder there is nothing to remember, so the old value must be gone. A
    // picked folder is stored here instead, as the next test shows.
    EXPECT_EQ("", Saved(fx::kVaultDirKey));
    // The Dropbox vault is the current vault from now on.
    EXPECT_EQ("0", Saved(fx::kCurVaultKey));
}

TEST_F(VaultTest, ResetDropboxPathWithoutTheDefaultFolderAsksForOne)
{
    const wxString d1 = Folder("d1");
    // The default vault folder is not made in this test, so the reset has to ask for a folder.
    WriteKeychain(RegistryIni(1, {{Temp("elsewhere"), "DropBox"}, {d1, "one"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);

    // Cancelled: nothing is written and the open vault stays open.
    const std::string before = ReadBytes(KeychainPath());
    // The empty path cancels the picker, and the box that follows uses the DropboxMissing wording,
    // not the one for a missing current vault.
    FX_TEST_DIALOG(Command(frame, ID_RESET_DROPBOX),
                   ExpectDirPicker("Find and Select Your Dropbox Folder", ""),
                   ExpectInfo("Vault Missing", fx::DescribeVaultMissing(fx::Status::DropboxMissing, VaultDir()).sentence));
    EXPECT_EQ(Utf8("Vault: " + d1), Utf8(Status(frame)));
    EXPECT_TRUE(frame->FileList()->IsShown());
    EXPECT_EQ(d1, frame->FileList()->VaultDir());
    EXPECT_EQ(1, frame->CurrentVault());
    // The whole file is compared byte for byte, so even a rewrite with the same values in another
    // form would fail.
    EXPECT_EQ(before, ReadBytes(KeychainPath()));

    // Picked: its "Ferrox" folder is created on request and remembered.
    const wxString box = Folder("MyBox");
    const wxString dir = box + "/Ferrox";
    // The user picks the Dropbox folder, not the vault: the program adds "Ferrox" to the path and
    // asks before creating it.
    FX_TEST_DIALOG(Command(frame, ID_RESET_DROPBOX),
                   ExpectDirPicker("Find and Select Your Dropbox Folder", box),
                   ExpectQuestion("Create Vault?",
                                  "I would like to create a directory at " + dir + ".  May I?", true));
    EXPECT_TRUE(wxDirExists(dir));
    EXPECT_EQ(0, frame->CurrentVault());
    EXPECT_EQ(0, frame->VaultChoice()->GetSelection());
    EXPECT_EQ(Utf8("Vault: " + dir), Utf8(Status(frame)));
    EXPECT_EQ(Utf8(dir), Utf8(Saved(fx::VaultPathKey(0))));
    // The same directory is stored twice, as the path of vault 0 and as the remembered vault
    // directory.
    EXPECT_EQ(Utf8(dir), Utf8(Saved(fx::kVaultDirKey)));
    EXPECT_EQ("0", Saved(fx::kCurVaultKey));
}

// ---------------------------------------------------------------------------
// Failed switches, stored paths, other windows

TEST_F(VaultTest, AFailedSwitchLeavesNoVaultOpen)
{
    const wxString a = Folder("A", {"a.txt"});
    const wxString gone = Temp("gone");
    // The source lies outside both vaults, so a copy found in either of them later can only come
    // from AddFile.
    const wxString source = Folder("src", {"plain.txt"}) + "/plain.txt";
    WriteKeychain(RegistryIni(1, {{Dropbox(), "DropBox"}, {a, "A"}, {gone, "gone"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    frame->Session().Index()->Record("a.txt", "Work");

    FX_TEST_DIALOG(Choose(frame, EntryOf(frame->VaultChoice(), "gone")),
                   ExpectInfo("Vault Missing", Missing(gone)));
    // Status, list, choice and vault directory all say so; A's index was written.
    EXPECT_EQ("Vault: Not Set", Status(frame));
    EXPECT_FALSE(frame->FileList()->IsShown());
    EXPECT_EQ(0, frame->FileList()->RowCount());
    // The choice stays on the vault the user asked for, although it could not be opened; it does
    // not jump back to A.
    EXPECT_EQ("gone", frame->VaultChoice()->GetStringSelection());
    EXPECT_EQ("", frame->FileList()->VaultDir());
    // The session holds no index now, so callers must test Index() before using it, as no vault
    // need be open.
    EXPECT_FALSE(frame->Session().Index());
    EXPECT_EQ("Work", OnDisk(a + "/vault.conf", "/FileManager/a.txt"));

    // Adding a file is refused: nothing lands in the vault switched away from.
    FX_TEST_DIALOG(frame->FileList()->AddFile(source, "Work"),
                   ExpectError("Cannot Process", "No vault is open to encrypt the file into"));
    EXPECT_FALSE(wxFileExists(a + "/plain.txt"));
    EXPECT_FALSE(wxFileExists(gone + "/plain.txt"));
}

TEST_F(VaultTest, VaultPathsWithDollarAndPercentSurviveARestart)
{
    MakeVault();
    // "$HOME" in the name looks like a variable and "%" is special in stored paths, so the folder
    // is found again only if both are escaped on writing and restored on reading.
    const wxString odd = Folder("cash$HOME 100%", {"x.bin"});
    WriteBytes(odd + "/vault.conf", "[FileManager]\n");  // a vault already
    StartProgram();
    ASSERT_NE(frame, nullptr);
    FX_TEST_DIALOG(Command(frame, ID_ADD_VAULT_MENU),
                   ExpectDirPicker("Select a Directory to be a Vault", odd));
    // In the file a single backslash stands before "$" and before "%"; the doubled ones here are
    // C++ notation.
    EXPECT_EQ(Utf8(Temp("cash\\$HOME 100\\%")), Utf8(Saved(fx::VaultPathKey(1))));
    CloseProgram();

    StartProgram();
    ASSERT_NE(frame, nullptr);
    // The added vault is still the current one after the restart, and its path is shown without
    // the backslashes.
    EXPECT_EQ(Utf8("Vault: " + odd), Utf8(Status(frame)));
    EXPECT_EQ((std::map<wxString, wxString>{{"x.bin", "Unknown"}}), Rows(frame->FileList()));
}

TEST_F(VaultTest, StoredPathsExpandHandWrittenVariablesAndMendUnescapedOnes)
{
    MakeVault();
    const wxString literal = Folder("pay$HOME");
    MakeDir(Home() + "/mine");
    // Both paths are stored with a bare "$HOME". For vault 1 a folder with exactly that name
    // exists; for vault 2 the folder is found only after the variable is expanded.
    WriteKeychain(RegistryIni(1, {{VaultDir(), "DropBox"}, {literal, "literal"}, {"$HOME/mine", "mine"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);
    // Stored before paths were escaped: opened as written, and stored escaped now.
    EXPECT_EQ(Utf8("Vault: " + literal), Utf8(Status(frame)));
    EXPECT_EQ(Utf8(Temp("pay\\$HOME")), Utf8(Saved(fx::VaultPathKey(1))));

    Choose(frame, EntryOf(frame->VaultChoice(), "mine"));
    EXPECT_EQ(Utf8("Vault: " + Home() + "/mine"), Utf8(Status(frame)));
    // The variable is expanded for opening only. The entry stays as the user wrote it, unlike
    // vault 1, whose path was rewritten with an escape.
    EXPECT_EQ("$HOME/mine", Saved(fx::VaultPathKey(2)));
}

TEST_F(VaultTest, ForgetVaultInAnotherWindowNeverOpensTheWrongVault)
{
    MakeVault();
    const wxString d1 = Folder("d1"), d2 = Folder("d2", {"two.txt"}), d3 = Folder("d3", {"three.txt"});
    // Vaults 0 to 3 are DropBox, one, two and three, and the choice lists them as DropBox, one,
    // three, two.
    WriteKeychain(RegistryIni(0, {{VaultDir(), "DropBox"}, {d1, "one"}, {d2, "two"}, {d3, "three"}}));
    StartProgram();
    ASSERT_NE(frame, nullptr);

    // Another window forgets vault 1: d2 and d3 move down one number.
    fx::VaultRegistry other(KeychainPath());
    ASSERT_TRUE(other.Load().ok());
    int vault = 1;
    // The path is passed with the number, so the call names the vault by both, and a number alone
    // does not decide what is removed.
    ASSERT_TRUE(other.Forget(&vault, d1).ok());

    Choose(frame, EntryOf(frame->VaultChoice(), "three"));
    EXPECT_EQ(Utf8("Vault: " + d3), Utf8(Status(frame)));
    // The window learned "three" as vault 3, but on disk d3 now has number 2. The switch must go
    // by the registry as it is; number 3 would no longer name a vault.
    EXPECT_EQ(2, frame->CurrentVault());
    EXPECT_EQ("2", Saved(fx::kCurVaultKey));
    // The choice now lists the registry as it is.
    EXPECT_EQ((std::vector<wxString>{"DropBox", "three", "two"}), Labels(frame->VaultChoice()));

    // The other window forgets the vault this one shows; switching and
    // forgetting here still act on the vaults chosen.
    other.Load();
    // The numbers are now 1 for d2 and 2 for d3, so this removes the vault that the window has
    // open.
    vault = 2;
    ASSERT_TRUE(other.Forget(&vault, d3).ok());
    // The window's choice still lists "three" and "two" at this point, and choosing "two" must
    // open d2, which kept number 1.
    Choose(frame, EntryOf(frame->VaultChoice(), "two"));
    EXPECT_EQ(Utf8("Vault: " + d2), Utf8(Status(frame)));
    FX_TEST_DIALOG(Command(frame, ID_FORGET_VAULT),
                   ExpectQuestion("Forget Vault?", "Are you sure you want to forget the current vault?",
                                  true));
    // Of the four vaults the other registry removed d1 and d3 and this window d2, so only vault 0
    // is left.
    EXPECT_EQ("1", Saved(fx::kNumVaultsKey));
    EXPECT_EQ((std::vector<wxString>{"DropBox"}), Labels(frame->VaultChoice()));
}
