// SPDX-License-Identifier: Apache-2.0
// The window does one thing at a time: a command keeps what it works with
// (its key) whatever the window re-reads meanwhile, re-reads wait until the
// command ends, and while a dialog or a progress window is open a drop or a
// second command does nothing.
#include "gui/FileListFixture.h"

#include <dlfcn.h>

#include <functional>

#include <wx/button.h>
#include <wx/progdlg.h>

#include "core/keys/KeyStore.h"
#include "gui/Activity.h"
#include "gui/FileDrop.h"
#include "gui/ProgressWindow.h"
#include "gui/ferKeyDialog.h"

namespace {

const char* kAddPicker = "What file would you like to add to Vault?";
const char* kOutPicker = "Where do you want to store the unencrypted file";

// The folder a GTK chooser shows now (the folder picker keeps it in its
// widget only; the toolkit has no getter for it before the user confirms).
wxString ChooserFolder(wxDialog* dialog)
{
    using GetFolder = char* (*)(void*);
    using Free = void (*)(void*);
    const auto get = reinterpret_cast<GetFolder>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
    const auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
    if (!get || !release)
        return "<no GTK>";
    char* folder = get(dialog->GetHandle());
    // The chooser takes the folder once it has read it; none is an answer too.
    (void)PumpUntil(
        [&] {
            if (!folder)
                folder = get(dialog->GetHandle());
            return folder != nullptr;
        },
        std::chrono::seconds(1));
    const wxString path = folder ? wxString::FromUTF8(folder) : wxString();
    release(folder);
    return path;
}

class ProgressShown {
public:
    explicit ProgressShown(ProgressWindow::ShownHook hook) { ProgressWindow::SetShownHook(std::move(hook)); }
    ~ProgressShown() { ProgressWindow::SetShownHook(nullptr); }
};

class OneThingTest : public FileListTest {
protected:
    // The add-file button, as a click sends it.
    void ClickAddFile()
    {
        wxCommandEvent click(wxEVT_BUTTON, ID_ADD_FILE);
        click.SetEventObject(frame);
        frame->ProcessWindowEvent(click);
    }

    // Another program adds a key to the keychain, and the window is activated.
    void KeyAddedElsewhereAndWindowActivated(const wxString& name)
    {
        fx::KeyStore other(KeychainPath());
        other.Load();
        EXPECT_TRUE(other.Create(name, fx::KeyPasswordBased, "elsewhere").saved);
        ::Activate(frame);
    }

    bool KeyListed(const wxString& name) const { return frame->KeyList()->FindString(name, true) != wxNOT_FOUND; }

    // A drop on the file list and one on the key list, as the toolkit makes them.
    void DropsAreRefused()
    {
        const wxString file = Source("dropped.txt", "dropped");
        const wxString keyFile = Temp("key.ini");
        WriteBytes(keyFile, KeychainText().Keys({{"Dropped", 0, "pw"}}));
        wxArrayString files, keyFiles;
        files.Add(file);
        keyFiles.Add(keyFile);
        wxDropTarget* onFiles = frame->FileList()->GetDropTarget();
        wxDropTarget* onKeys = frame->KeyList()->GetDropTarget();
        EXPECT_FALSE(dynamic_cast<FileDrop&>(*onFiles).OnDropFiles(0, 0, files));
        EXPECT_FALSE(dynamic_cast<FileDrop&>(*onKeys).OnDropFiles(0, 0, keyFiles));
        // A second command shows nothing (an unexpected dialog fails the test);
        // each key command, with a key selected, would show a dialog.
        for (int id : {ID_CREATE_KEY, ID_EDIT_KEY, ID_EXPORT_KEY, ID_DELETE_KEY, ID_ADD_VAULT_MENU})
            Command(frame, id);
        ++refusedRounds;
    }

    void NothingWasDropped()
    {
        EXPECT_FALSE(wxFileExists(VaultDir() + "/dropped.txt"));
        EXPECT_EQ(-1, list->FindRow("dropped.txt"));
        Pump();
        EXPECT_FALSE(KeyListed("Dropped"));
        EXPECT_EQ("<none>", OnDisk(KeychainPath(), "KeyManager/Key2/name"));
    }

    int refusedRounds = 0;
};

} // namespace

TEST_F(OneThingTest, AKeychainReadDuringTheAddFileProgressKeepsTheChosenKey)
{
    SelectKey("Work");
    const std::string big(2 * 1024000 + 5, 'B');
    const wxString source = Source("big.bin", big);
    bool shown = false;
    ProgressShown hook([&](wxProgressDialog&) {
        // As when the main window is activated again after the file dialog
        // closed: the re-read waits until the file is in the vault.
        shown = true;
        KeyAddedElsewhereAndWindowActivated("Later");
        EXPECT_FALSE(KeyListed("Later"));
        EXPECT_TRUE(Activity::Running());
    });
    FX_TEST_DIALOG(ClickAddFile(), ExpectFilePicker(kAddPicker, source));
    EXPECT_TRUE(shown);
    EXPECT_EQ((RowList{{"big.bin", "Work"}}), Rows());
    EXPECT_EQ("Work", SavedIndexKey("big.bin"));
    EXPECT_EQ(std::string("Work\0", 5), ReadBytes(VaultDir() + "/big.bin").substr(0, 5));
    // The re-read the activation asked for, once the command ended.
    EXPECT_FALSE(Activity::Running());
    Pump();
    EXPECT_TRUE(KeyListed("Later"));
}

TEST_F(OneThingTest, AKeychainReadDuringADecryptKeepsTheKeysItFound)
{
    SelectKey("Family");
    const std::string big(2 * 1024000 + 5, 'F');
    Drop({Source("big.bin", big)});
    ASSERT_EQ(0, list->FindRow("big.bin"));
    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));
    ProgressShown hook([&](wxProgressDialog&) { KeyAddedElsewhereAndWindowActivated("Later"); });
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kOutPicker, out),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    EXPECT_TRUE(big == ReadBytes(out + "/big.bin"));
    Pump();
    EXPECT_TRUE(KeyListed("Later"));
}

// Each of the program's modal moments, with a drop and a second command
// tried while it is open.
TEST_F(OneThingTest, NothingActsBehindADialogOrAProgressWindow)
{
    SelectKey("Work");
    // Create Key.
    FX_TEST_DIALOG(Command(frame, ID_CREATE_KEY), ExpectDialog<ferKeyDialog>(
                                                      [&](ferKeyDialog*) {
                                                          DropsAreRefused();
                                                          return wxID_CANCEL;
                                                      },
                                                      "Create Key"));
    // Edit Key (a double-click on the key).
    FX_TEST_DIALOG(
        {
            wxCommandEvent click(wxEVT_LISTBOX_DCLICK, frame->KeyList()->GetId());
            click.SetEventObject(frame->KeyList());
            click.SetInt(frame->KeyList()->GetSelection());
            frame->KeyList()->GetEventHandler()->ProcessEvent(click);
        },
        ExpectDialog<ferKeyDialog>(
            [&](ferKeyDialog*) {
                DropsAreRefused();
                return wxID_CANCEL;
            },
            "Edit Key"));
    // The add-file picker.
    FX_TEST_DIALOG(ClickAddFile(), ExpectDialog<wxFileDialog>(
                                       [&](wxFileDialog*) {
                                           DropsAreRefused();
                                           return wxID_CANCEL;
                                       },
                                       kAddPicker));
    // Replace File? and the progress window of a large file.
    const wxString big = Source("big.bin", std::string(2 * 1024000 + 5, 'B'));
    Drop({big});
    {
        ProgressShown hook([&](wxProgressDialog&) { DropsAreRefused(); });
        FX_TEST_DIALOG(Drop({big}), ExpectDialog<wxMessageDialog>(
                                        [&](wxMessageDialog* dlg) {
                                            EXPECT_EQ("Replace File?", dlg->GetCaption());
                                            DropsAreRefused();
                                            return wxID_YES;
                                        },
                                        "Replace File?"));
    }
    EXPECT_EQ(5, refusedRounds);
    NothingWasDropped();
    EXPECT_FALSE(Activity::Running());
    // And once nothing is open, a drop works again.
    Drop({Temp("dropped.txt")});
    EXPECT_TRUE(wxFileExists(VaultDir() + "/dropped.txt"));
}

TEST_F(OneThingTest, PickersStartInTheFolderLastUsedElseHome)
{
    // The working directory is the program's folder: never where a picker starts.
    SelectKey("Work");
    wxString startedIn;
    FX_TEST_DIALOG(ClickAddFile(), ExpectDialog<wxFileDialog>(
                                       [&](wxFileDialog* dlg) {
                                           startedIn = dlg->GetDirectory();
                                           return wxID_CANCEL;
                                       },
                                       kAddPicker));
    EXPECT_EQ(Home(), startedIn);

    const wxString source = Source("a.txt", "a");  // in the test's temp folder, not home
    FX_TEST_DIALOG(ClickAddFile(), ExpectFilePicker(kAddPicker, source));
    ASSERT_EQ(0, list->FindRow("a.txt"));
    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));
    FX_TEST_DIALOG(Activate(0), ExpectDialog<wxDirDialog>(
                                    [&](wxDirDialog* dlg) {
                                        startedIn = ChooserFolder(dlg);
                                        return wxID_CANCEL;
                                    },
                                    kOutPicker));
    EXPECT_EQ(wxFileName(source).GetPath(), startedIn);

    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kOutPicker, out),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    FX_TEST_DIALOG(Command(frame, ID_EXPORT_KEY), ExpectDialog<wxFileDialog>(
                                                      [&](wxFileDialog* dlg) {
                                                          startedIn = dlg->GetDirectory();
                                                          return wxID_CANCEL;
                                                      },
                                                      "Where do you want to store the key"));
    EXPECT_EQ(out, startedIn);
}
