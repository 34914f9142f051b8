// SPDX-License-Identifier: Apache-2.0
// Move Keychain: the per-user keychain goes to the program folder (the
// working directory) and stays in use without a restart.
#include <string>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/choice.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/textctrl.h>

#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include "gui/KeyCommands.h"
#include "gui/dropFrame.h"
#include "gui/ferrox.h"
#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"
#include "gui/ferKey.h"
#include "gui/ferKeyDialog.h"

namespace {

const char* const kAreYouSure =
    "Moving the Keychain file moves the entire theFerrox config to the same folder as theFerrox "
    "program.\nAre you sure you want to do this?";

} // namespace

class MoveKeychainTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        MakeVault();
        MakeDir(Temp("other"));
        WriteKeychain(KeychainText()
                          .Keys({{"Work", 0, "pw"}})
                          .Registry(2, 0)
                          .Vault(0, VaultDir(), "DropBox")
                          .Vault(1, Temp("other"), "other"));
        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_FALSE(TheApp()->keychainMoved);
    }

    wxString Destination() const { return Work() + "/Ferrox.conf"; }

    // The keychain in use still holds the keys and vaults of the start.
    void ExpectSameContents()
    {
        wxFileConfig* cfg = TheApp()->Keychain().Config();
        ASSERT_NE(cfg, nullptr);
        EXPECT_EQ("Work", fx::ReadVerbatim(cfg, fx::KeyNameKey(0), "?"));
        EXPECT_EQ("pw", fx::ReadVerbatim(cfg, fx::KeyPasswordKey(0), "?"));
        EXPECT_EQ(2, cfg->ReadLong(fx::kNumVaultsKey, 0));
        EXPECT_TRUE(frame->KeyList()->FindKey("Work"));
    }

    wxString InUse() const { return TheApp()->Keychain().Config() ? TheApp()->Keychain().Path() : wxString(); }
};

TEST_F(MoveKeychainTest, AnsweringNoLeavesTheKeychainWhereItIs)
{
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN), ExpectQuestion("Are You Sure?", kAreYouSure, false));
    EXPECT_FALSE(TheApp()->keychainMoved);
    EXPECT_EQ(KeychainPath(), InUse());
    EXPECT_TRUE(wxFileExists(KeychainPath()));
    EXPECT_FALSE(wxFileExists(Destination()));
}

TEST_F(MoveKeychainTest, MovedKeychainStaysInUseAndIsChosenAtTheNextStart)
{
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN), ExpectQuestion("Are You Sure?", kAreYouSure, true));
    EXPECT_TRUE(TheApp()->keychainMoved);
    EXPECT_FALSE(wxFileExists(KeychainPath()));
    ASSERT_TRUE(wxFileExists(Destination()));
    EXPECT_EQ(Destination(), InUse());
    ExpectSameContents();
    EXPECT_EQ("Work", OnDisk(Destination(), fx::KeyNameKey(0)));

    // Later changes go to the moved file.
    frame->VaultChoice()->SetSelection(1);
    wxCommandEvent choose(wxEVT_CHOICE, ID_VAULT_CHOICE);
    choose.SetInt(1);
    frame->VaultChoice()->ProcessWindowEvent(choose);
    EXPECT_EQ("1", OnDisk(Destination(), fx::kCurVaultKey));

    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN),
                   ExpectError("Already Moved", "Keychain has already been moved"));

    CloseProgram();
    ASSERT_NE(StartProgram(), nullptr);
    EXPECT_TRUE(TheApp()->keychainMoved);
    EXPECT_EQ(Destination(), InUse());
    EXPECT_EQ(1, frame->CurrentVault());
    EXPECT_EQ(1, frame->VaultChoice()->GetSelection());
}

TEST_F(MoveKeychainTest, AKeychainAlreadyInTheProgramFolderIsRefused)
{
    const std::string other = KeychainText().NumKeys(1).Group("KeyManager/Key0").Entry("name", "Other");
    WriteBytes(Destination(), other);
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN), ExpectQuestion("Are You Sure?", kAreYouSure, true),
                   ExpectError("Could Not Move Keychain",
                               fx::MoveRefusal(fx::MoveResult::DestinationExisted, Work(), wxString())));
    // Nothing is mixed: both files as they were, the per-user one still in use.
    EXPECT_FALSE(TheApp()->keychainMoved);
    EXPECT_EQ(KeychainPath(), InUse());
    EXPECT_EQ(other, ReadBytes(Destination()));
    EXPECT_EQ("Work", OnDisk(KeychainPath(), fx::KeyNameKey(0)));
    EXPECT_TRUE(frame->KeyList()->FindKey("Work"));
    EXPECT_FALSE(frame->KeyList()->FindKey("Other"));
}

TEST_F(MoveKeychainTest, AFailedMoveKeepsTheKeychainThatDidNotMove)
{
    // A directory of the keychain's name: no keychain there, and nothing can be renamed onto it.
    ASSERT_TRUE(MakeDir(Destination()));
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN),
                   ExpectQuestion("Are You Sure?", kAreYouSure, true),
                   ExpectError("Could Not Move Keychain",
                               "The keychain could not be moved to " + Work() + ". It stays where it was."));
    EXPECT_FALSE(TheApp()->keychainMoved);
    EXPECT_EQ(KeychainPath(), InUse());
    ExpectSameContents();

    // Changes still reach the per-user file, and the next start finds everything.
    frame->VaultChoice()->SetSelection(1);
    wxCommandEvent choose(wxEVT_CHOICE, ID_VAULT_CHOICE);
    choose.SetInt(1);
    frame->VaultChoice()->ProcessWindowEvent(choose);
    EXPECT_EQ("1", OnDisk(KeychainPath(), fx::kCurVaultKey));

    // Not counted as moved: the command asks again.
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN), ExpectQuestion("Are You Sure?", kAreYouSure, false));

    CloseProgram();
    ASSERT_NE(StartProgram(), nullptr);
    EXPECT_FALSE(TheApp()->keychainMoved);
    EXPECT_EQ(2, frame->VaultCount());
    EXPECT_EQ(1, frame->CurrentVault());
}

// Another window of the same program folder moved the keychain, and
// ferroxctl --keychain then made a new per-user file: activated, this window
// uses the moved file, as every later start will, and never the new one.
TEST_F(MoveKeychainTest, AKeychainMovedByAnotherWindowIsFollowed)
{
    ASSERT_EQ(0, std::rename(KeychainPath().fn_str(), Destination().fn_str()));
    WriteBytes(KeychainPath(), KeychainText().Keys({{"Ctl", 0, "ctl pw"}}));
    Activate(frame);
    EXPECT_EQ(Destination(), InUse());
    ExpectSameContents();
    EXPECT_FALSE(frame->KeyList()->FindKey("Ctl"));

    FX_TEST_DIALOG(frame->Keys()->CreateKey(),
                   ExpectDialog<ferKeyDialog>(
                       [](ferKeyDialog* dlg) {
                           dynamic_cast<wxTextCtrl*>(dlg->FindWindow(ID_KEY_NAME))->ChangeValue("Late");
                           dynamic_cast<wxTextCtrl*>(dlg->FindWindow(ID_KEY_PASSWORD))->ChangeValue("late pw");
                           dlg->TypeChoice()->SetSelection(0);
                           EXPECT_TRUE(dlg->TransferDataFromWindow());
                           return wxID_OK;
                       },
                       "Late"));
    EXPECT_EQ("Late", OnDisk(Destination(), fx::KeyNameKey(1)));
    EXPECT_EQ("late pw", OnDisk(Destination(), fx::KeyPasswordKey(1)));
    EXPECT_EQ("1", OnDisk(KeychainPath(), fx::kNumKeysKey));

    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN),
                   ExpectError("Already Moved", "Keychain has already been moved"));
}

// A program folder of another user, or one others may write in, is refused
// before anything is asked, and nothing is written anywhere; given back to
// the user alone, the same folder is offered the move again.
TEST_F(MoveKeychainTest, AFolderOfOthersIsRefusedBeforeAnyQuestion)
{
    struct stat was {};
    ASSERT_EQ(0, ::stat(Work().fn_str(), &was));
    struct Case {
        const char* what;
        mode_t mode;
        bool nobody;  // owned by uid 65534 (only root can give a folder away)
        const char* why;
    };
    const Case cases[] = {
        {"writable by others", 0777, false, "other users may write in the folder"},
        {"writable by the group", 0770, false, "other users may write in the folder"},
        {"another user's", 0755, true, "the folder belongs to another user (nobody)"},
    };
    const std::string before = ReadBytes(KeychainPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.nobody && ::geteuid() != 0)
            continue;
        ASSERT_EQ(0, ::chmod(Work().fn_str(), c.mode));
        if (c.nobody) {
            ASSERT_EQ(0, ::chown(Work().fn_str(), 65534, 65534));
        }
        FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN),
                       ExpectError("Could Not Move Keychain",
                                   "The keychain cannot be moved to " + Work() + ": " + c.why
                                       + ". It stays where it was."));
        ASSERT_EQ(0, ::chown(Work().fn_str(), was.st_uid, was.st_gid));
        ASSERT_EQ(0, ::chmod(Work().fn_str(), was.st_mode & 07777));
        EXPECT_FALSE(TheApp()->keychainMoved);
        EXPECT_EQ(KeychainPath(), InUse());
        EXPECT_FALSE(wxFileExists(Destination()));
        EXPECT_EQ(before, ReadBytes(KeychainPath()));
    }
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN), ExpectQuestion("Are You Sure?", kAreYouSure, false));
}
