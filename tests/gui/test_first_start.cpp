// SPDX-License-Identifier: Apache-2.0
// A window without a vault says why and how to go on, in the file list's
// place; a second window opens beside the first and encrypts with the keys
// as the keychain holds them now.
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "core/keys/KeyStore.h"
#include "core/vault/Outcome.h"
#include "gui/FileDrop.h"
#include "gui/WindowPlacement.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

namespace {

std::string Utf8(const wxString& s)
{
    return s.utf8_string();
}

wxString Missing(fx::Status said, const wxString& dir)
{
    return fx::DescribeVaultMissing(said, dir).sentence;
}

wxString Status(dropFrame* frame)
{
    return frame->GetStatusBar()->GetStatusText(0);
}

// What a screen reader reads as the control's name.
std::string AccessibleName(wxWindow* window)
{
    AtkObject* object = gtk_widget_get_accessible(GTK_WIDGET(window->GetHandle()));
    const char* name = object ? atk_object_get_name(object) : nullptr;
    return name ? name : "";
}

void Choose(dropFrame* frame, int entry)
{
    wxChoice* choice = frame->VaultChoice();
    choice->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(entry);
    event.SetString(choice->GetString(entry));
    event.SetEventObject(choice);
    choice->ProcessWindowEvent(event);
}

wxString Selected(dropFrame* frame)
{
    return frame->VaultChoice()->GetStringSelection();
}

} // namespace

class FirstStartTest : public GuiTest {
protected:
    // The note stands where the file list stood, and says `text`.
    void ExpectNote(const wxString& text)
    {
        Pump();
        wxStaticText* note = frame->NoVaultNote();
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->IsShownOnScreen());
        EXPECT_FALSE(frame->FileList()->IsShown());
        // Wrapped to its width, but the same words.
        wxString shown = note->GetLabel();
        shown.Replace("\n", " ");
        wxString wanted = text;
        wanted.Replace("\n", " ");
        EXPECT_EQ(Utf8(wanted), Utf8(shown));
        EXPECT_EQ(Utf8(text), AccessibleName(note));
        // It fills the list's room, the window does not shrink around it.
        EXPECT_GE(note->GetSize().y, 5 * frame->FileList()->RowHeight());
        EXPECT_LE(note->GetBestSize().y, note->GetSize().y);
    }
    void ExpectList()
    {
        Pump();
        EXPECT_TRUE(frame->FileList()->IsShownOnScreen());
        EXPECT_FALSE(frame->NoVaultNote()->IsShown());
    }
};

// No Dropbox folder: no box at start, the note says where the vault was
// looked for and the two ways on; either way on brings the list back.
TEST_F(FirstStartTest, WithoutDropboxTheWindowOpensWithTheWayOn)
{
    StartProgram();  // no dialog: an unexpected one fails the test
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->VaultMissing());
    EXPECT_EQ("Vault: Not Set", Status(frame));
    ExpectNote(Missing(fx::Status::CurrentMissing, VaultDir()));
    const wxSize size = frame->GetSize();
    Screenshot("first-start-without-dropbox");

    // File › Reset Dropbox Path with a Dropbox folder picked.
    MakeDir(Temp("Box"));
    FX_TEST_DIALOG(Command(frame, ID_RESET_DROPBOX),
                   ExpectDirPicker("Find and Select Your Dropbox Folder", Temp("Box")),
                   ExpectQuestion("Create Vault?",
                                  "I would like to create a directory at " + Temp("Box/Ferrox") + ".  May I?", true));
    EXPECT_EQ(Utf8("Vault: " + Temp("Box/Ferrox")), Utf8(Status(frame)));
    ExpectList();
    EXPECT_EQ(size, frame->GetSize());
}

TEST_F(FirstStartTest, AddVaultFromTheEmptyStateShowsTheList)
{
    StartProgram();
    ExpectNote(Missing(fx::Status::CurrentMissing, VaultDir()));
    const wxString folder = Temp("mine");
    MakeDir(folder);
    FX_TEST_DIALOG(Command(frame, ID_ADD_VAULT_MENU), ExpectDirPicker("Select a Directory to be a Vault", folder));
    EXPECT_EQ(Utf8("Vault: " + folder), Utf8(Status(frame)));
    EXPECT_EQ("mine", Selected(frame));
    ExpectList();
}

// A registered vault whose folder is gone stays the selected one and is
// named, at start-up and when switched to.
TEST_F(FirstStartTest, AMissingRegisteredVaultStaysSelectedAndIsNamed)
{
    MakeVault();
    const wxString gone = Temp("gone");
    const auto keychain = [&](int current) {
        return KeychainText().Registry(2, current).Vault(0, VaultDir(), "DropBox").Vault(1, gone, "gone");
    };
    WriteKeychain(keychain(1));
    StartProgram();
    EXPECT_EQ("gone", Selected(frame));
    EXPECT_EQ(1, frame->CurrentVault());
    ExpectNote(Missing(fx::Status::CurrentMissing, gone));
    Activate(frame);
    Pump();
    EXPECT_EQ("gone", Selected(frame));

    Choose(frame, 0);
    ExpectList();
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(frame)));

    // Switched to, the box says it once; the choice and the note stay on it.
    FX_TEST_DIALOG(Choose(frame, 1), ExpectInfo("Vault Missing", Missing(fx::Status::CurrentMissing, gone)));
    EXPECT_EQ("gone", Selected(frame));
    ExpectNote(Missing(fx::Status::CurrentMissing, gone));
    Screenshot("switched-to-a-missing-vault");
    Activate(frame);
    Pump();
    EXPECT_EQ("gone", Selected(frame));
    EXPECT_EQ(1, frame->CurrentVault());
}

// ---------------------------------------------------------------------------
// A second window

TEST_F(FirstStartTest, NewWindowOpensBesideTheFirstAndEncryptsWithTheKeyAsItIsNow)
{
    MakeVault();
    WriteKeychain(KeychainText().Keys({{"Work", 0, "old password"}}));
    StartProgram();
    frame->SetSize(wxRect(100, 120, 600, 640));
    Pump();
    const wxRect first = frame->GetRect();
    const size_t before = wxTopLevelWindows.GetCount();
    Command(frame, ID_NEW_WINDOW);
    Pump();
    ASSERT_EQ(before + 1, wxTopLevelWindows.GetCount());
    auto* second = dynamic_cast<dropFrame*>(wxTopLevelWindows.GetLast()->GetData());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, frame);
    EXPECT_TRUE(second->IsShown());
    EXPECT_EQ(first.GetPosition() + wxPoint(kNextWindowStep, kNextWindowStep), second->GetPosition());
    EXPECT_EQ(first.GetSize(), second->GetSize());
    EXPECT_EQ(Utf8("Vault: " + VaultDir()), Utf8(Status(second)));

    // At the screen's bottom right it opens up and to the left instead, on the screen.
    const wxRect area = WorkAreaFor(first);
    const wxRect corner(area.GetRight() + 1 - first.width, area.GetBottom() + 1 - first.height, first.width,
                        first.height);
    EXPECT_EQ(wxRect(corner.GetPosition() - wxPoint(kNextWindowStep, kNextWindowStep), corner.GetSize()),
              NextWindowPlace(corner, wxSize(400, 400)));

    second->KeyList()->SelectKey("Work");
    Pump();
    // Another writer of the keychain gives the key a new password meanwhile;
    // the second window is not activated since.
    {
        fx::KeyStore other(KeychainPath());
        other.Load();
        const fx::KeyRecord* work = other.FindKey("Work");
        ASSERT_NE(work, nullptr);
        fx::KeyRecord changed = *work;
        changed.password = "new password";
        ASSERT_TRUE(other.Edit(*work, changed).saved);
    }
    const wxString plain = Temp("letter.txt");
    WriteBytes(plain, "dear vault");
    wxArrayString dropped;
    dropped.push_back(plain);
    EXPECT_TRUE(dynamic_cast<FileDrop*>(second->FileList()->GetDropTarget())->OnDropFiles(0, 0, dropped));
    Pump();
    ASSERT_TRUE(wxFileExists(VaultDir() + "/letter.txt"));

    // ferroxctl decrypts it with the keychain as it is on disk: the new password.
    const wxString out = Temp("out");
    MakeDir(out);
    const std::string cmd = std::string(FERROXCTL_PATH) + " --keychain '" + Utf8(KeychainPath()) +
                            "' decrypt --vault '" + Utf8(VaultDir()) + "' --out '" + Utf8(out) +
                            "' letter.txt >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
    EXPECT_EQ("dear vault", ReadBytes(out + "/letter.txt"));

    // A key another process creates shows in the second window once it is activated.
    const std::string create = std::string(FERROXCTL_PATH) + " --keychain '" + Utf8(KeychainPath()) +
                               "' keys create Fresh --generated >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(create.c_str())) << create;
    EXPECT_EQ(wxNOT_FOUND, second->KeyList()->FindString("Fresh"));
    Activate(second);
    Pump();
    EXPECT_NE(wxNOT_FOUND, second->KeyList()->FindString("Fresh"));

    second->Close(true);
    Pump();
    EXPECT_EQ(before, wxTopLevelWindows.GetCount());
}
