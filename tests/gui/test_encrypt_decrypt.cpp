// SPDX-License-Identifier: Apache-2.0
// Encrypting files into the vault and decrypting them out of it through the
// file list, with the messages the user sees.
#include "gui/FileListFixture.h"

#include <climits>
#include <sys/stat.h>
#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "gui/Activity.h"
#include "gui/PickerFolder.h"
#include "gui/ProgressWindow.h"
#include "core/vault/VaultFile.h"

namespace {

// The wording the tests here expect of the folder picker when a file is decrypted. It is handed to
// ExpectDirPicker in one shared form, so a changed question needs changing here only.
const char* kPicker = "Where do you want to store the unencrypted file";

// Installs a hook for the progress windows of one test and removes it after.
class ProgressHook {
public:
    // The hook goes into one static slot of ProgressWindow, not into this object. A lambda that
    // captures test locals by reference must therefore be installed after those locals are
    // declared: destruction runs in reverse, so the slot is emptied before the captured variables
    // die.
    explicit ProgressHook(ProgressWindow::ShownHook hook) { ProgressWindow::SetShownHook(std::move(hook)); }
    // Clears the slot and does not restore an earlier hook, so two of these must not overlap in
    // time: the end of the inner one would also silence the outer one.
    ~ProgressHook() { ProgressWindow::SetShownHook(nullptr); }
};

// A copy of what a progress dialog showed when the hook ran. The tests check it after the
// operation has ended, when the dialog itself can no longer be asked. A range of -1 means that
// none was recorded.
struct SeenProgress {
    wxString title, message;
    int range = -1;
};

// Tells whether a progress dialog is still alive. Callers run Pump() first, because the toolkit
// destroys top-level windows late, once events are processed again.
bool AnyProgressWindow()
{
    // A window that is already marked for deletion can still stand in the toolkit's list. It
    // counts as closed here, as does any top-level window that is not a wxProgressDialog.
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<wxProgressDialog*>(w) && !w->IsBeingDeleted())
            return true;
    return false;
}

} // namespace

TEST_F(FileListTest, EncryptedFileBecomesRowAndIndexEntryAndDecryptsBack)
{
    struct Case {
        const char* key;
        std::string bytes;
    };
    // The second body is 3005 bytes: 3000 times 0x7f, then five bytes starting with a NUL. The
    // explicit length 5 is needed, since a plain C string would end at that NUL. It shows that
    // contents are handled as bytes, not as text.
    const Case cases[] = {
        {"Work", "Dear diary, today I wrote a test.\n"},
        {"Family", std::string(3000, '\x7f') + std::string("\0tail", 5)},
        {"Work", ""},  // an empty file is a 49-byte vault file
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each round gets a new name, so no question about replacing a file comes up. The counter
        // is already raised when the output folder is named below: file0.dat is decrypted into
        // out1.
        const wxString name = wxString::Format("file%d.dat", n++);
        SelectKey(c.key);
        // Dropping a single file ends without a summary box, so no dialog is expected here. Drops
        // of several files do expect one.
        Drop({Source(name, c.bytes)});

        const wxString vaultFile = VaultDir() + "/" + name;
        const std::string stored = ReadBytes(vaultFile);
        // A vault file is 49 bytes longer than its plaintext: the 34-byte diary line gives 83
        // bytes, the 3005-byte body 3054, the empty file 49. This is an ASSERT because the substr
        // below needs those bytes to be there.
        ASSERT_EQ(49 + c.bytes.size(), stored.size());
        // The first 17 bytes hold the key's name in clear, filled up with NULs: "Work" is followed
        // by 13 of them, "Family" by 11.
        EXPECT_EQ(std::string(c.key) + std::string(17 - strlen(c.key), '\0'), stored.substr(0, 17));
        const int row = list->FindRow(name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(c.key, list->CellText(row, 1));
        EXPECT_EQ(c.key, SavedIndexKey(name));  // saved at once

        const wxString out = Temp(wxString::Format("out%d", n));
        ASSERT_TRUE(MakeDir(out));
        FX_TEST_DIALOG(Activate(row), ExpectDirPicker(kPicker, out),
                       ExpectInfo("Success", "File has been successfully decrypted"));
        EXPECT_EQ(c.bytes, ReadBytes(out + "/" + name));
        // Comparing the whole listing, not just the one file, also shows that decrypting left no
        // temporary file beside its result.
        EXPECT_EQ(std::vector<std::string>{name.utf8_string()}, Listing(out));
    }
    EXPECT_FALSE(Log().ContainsText("error")) << Log().Dump();
}

TEST_F(FileListTest, AddFileRefusalsCreateNothing)
{
    const wxString folder = Temp("folder");
    ASSERT_TRUE(MakeDir(folder));
    const wxString plain = Source("plain.txt", "hello");
    const wxString conf = Source("vault.conf", "[FileManager]\n");
    // Written straight to disk, past the list, so the file is in the vault folder but has no row.
    // That is why the row count can be expected to stay 0 throughout.
    WriteBytes(VaultDir() + "/inside.txt", "already here");
    const wxString missing = Temp("missing.txt");

    struct Case {
        const char* what;
        wxString path, key;
        wxString caption, text;  // empty caption: no message box
        wxString logged;         // empty: nothing logged
        bool noVault = false;    // no vault directory set
    };
    // The order matters in two places. The folder comes with an empty key, so its message shows
    // that the directory check wins over the key check. The case without a vault has to stay last,
    // because the session it closes is not opened again.
    const Case cases[] = {
        {"directory, even without a key", folder, "", "Cannot Process",
         "Cannot encrypt directory, only files", ""},
        {"no key selected", plain, "", "Need Key",
         "You need to select a key before dragging in a file", ""},
        {"a file named vault.conf", conf, "Work", "Cannot Process",
         "Cannot encrypt a file named vault.conf into a vault", ""},
        {"a file of the vault itself", VaultDir() + "/inside.txt", "Work", "Cannot Process",
         "Cannot encrypt a file that is already in the vault", ""},
        {"the same vault file through another path", VaultDir() + "/../Ferrox/inside.txt", "Work",
         "Cannot Process", "Cannot encrypt a file that is already in the vault", ""},
        {"a source that does not exist", missing, "Work", "File Error",
         "Unable to open file: " + missing + ": No such file or directory", ""},
        {"a key name the keychain does not hold", plain, "Nobody", "", "",
         "Could not find key for encrypting"},
        {"no vault directory", plain, "Work", "Cannot Process",
         "No vault is open to encrypt the file into", "", true},
    };
    // Taken after inside.txt was written, so the file belongs to the expected state and anything a
    // refused call adds or removes shows up as a difference.
    const std::vector<std::string> before = Listing(VaultDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().Clear();
        if (c.noVault)
            frame->Session().Close();
        // Without a caption no box is expected, so the call runs bare and the refusal has to show
        // in the log instead. This is the case of a key name that the keychain lacks.
        if (c.caption.empty()) {
            EXPECT_FALSE(list->AddFile(c.path, c.key));
        } else {
            // The EXPECT_FALSE sits inside the macro so that one run checks both the return value
            // and the box.
            FX_TEST_DIALOG(EXPECT_FALSE(list->AddFile(c.path, c.key)), ExpectError(c.caption, c.text));
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(Log().Contains(wxLOG_Error, c.logged)) << Log().Dump();
        }
        EXPECT_EQ(before, Listing(VaultDir()));
        EXPECT_EQ(0, list->RowCount());
    }
    EXPECT_EQ("already here", ReadBytes(VaultDir() + "/inside.txt"));
    EXPECT_EQ("[FileManager]\n", ReadBytes(conf));
    // With no vault directory set, an empty folder joined with "/" and the name would give
    // /plain.txt in the root of the file system. This makes sure that nothing was written there.
    EXPECT_FALSE(wxFileExists("/plain.txt"));
}

// The second AddFile uses other contents and another key, so the row, the index entry, the stored
// key name and the decrypted text can each be told apart from those of the first.
TEST_F(FileListTest, AddingAListedNameAgainRefreshesItsRow)
{
    const wxString notes = Source("notes.txt", "version one");
    ASSERT_TRUE(list->AddFile(notes, "Work"));
    WriteBytes(notes, "version two, longer");
    FX_TEST_DIALOG(ASSERT_TRUE(list->AddFile(notes, "Family")),
                   ExpectCautious("Replace File?",
                                  "The vault already holds a file named notes.txt.  Do you want to replace it?", wxID_YES));

    EXPECT_EQ((RowList{{"notes.txt", "Family"}}), Rows());
    EXPECT_EQ(1u, list->RecordCount());
    EXPECT_EQ("Family", SavedIndexKey("notes.txt"));
    const std::string stored = ReadBytes(VaultDir() + "/notes.txt");
    // The length 7 takes in the NUL after "Family", which proves that the stored name ends there
    // and is not just the beginning of a longer one.
    EXPECT_EQ(std::string("Family\0", 7), stored.substr(0, 7));

    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kPicker, out),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    EXPECT_EQ("version two, longer", ReadBytes(out + "/notes.txt"));
}

// "Replace File?" with Yes and No, No being the default button.
ExpectMessage ExpectReplace(const wxString& text, bool yes)
{
    return ExpectCautious("Replace File?", text, yes ? wxID_YES : wxID_NO);
}

// Gives the permission bits of a file, including setuid, setgid and sticky, without the file type.
// A failed stat gives 0, so a file that is missing fails a comparison with a mode such as 0600
// instead of passing unnoticed.
unsigned ModeOf(const wxString& path)
{
    struct stat st {};
    return ::stat(path.utf8_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each direction is tried with No first and Yes second on the same files, so the No must leave
// everything in place for the Yes that follows.
TEST_F(FileListTest, ReplacingAsksFirstInBothDirections)
{
    const wxString notes = Source("notes.txt", "one");
    ASSERT_TRUE(list->AddFile(notes, "Work"));
    const wxString stored = VaultDir() + "/notes.txt";
    // A mode set by hand, to be found again after the replacement: the new file has to take over
    // the permissions of the one it replaces. The decrypting half does the same with 0640.
    ASSERT_EQ(0, ::chmod(stored.utf8_str(), 0600));
    const std::string first = ReadBytes(stored);
    const wxString intoVault = "The vault already holds a file named notes.txt.  Do you want to replace it?";

    WriteBytes(notes, "two");
    FX_TEST_DIALOG(EXPECT_FALSE(list->AddFile(notes, "Family")), ExpectReplace(intoVault, false));
    // After No the stored bytes are compared as a whole, so even encrypting the old contents anew
    // would be noticed. The index must also still name the old key.
    EXPECT_EQ(first, ReadBytes(stored));
    EXPECT_EQ("Work", SavedIndexKey("notes.txt"));
    FX_TEST_DIALOG(EXPECT_TRUE(list->AddFile(notes, "Family")), ExpectReplace(intoVault, true));
    EXPECT_EQ("Family", SavedIndexKey("notes.txt"));
    EXPECT_EQ(0600u, ModeOf(stored));

    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));
    WriteBytes(out + "/notes.txt", "old plaintext");
    ASSERT_EQ(0, ::chmod((out + "/notes.txt").utf8_str(), 0640));
    const wxString outOfVault = out + "/notes.txt already exists.  Do you want to replace it?";
    // A No ends the operation quietly: neither a success box nor an error box is expected after
    // the question.
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kPicker, out), ExpectReplace(outOfVault, false));
    EXPECT_EQ("old plaintext", ReadBytes(out + "/notes.txt"));
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kPicker, out), ExpectReplace(outOfVault, true),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    EXPECT_EQ("two", ReadBytes(out + "/notes.txt"));
    EXPECT_EQ(0640u, ModeOf(out + "/notes.txt"));
    EXPECT_EQ(std::vector<std::string>{"notes.txt"}, Listing(out));
}

TEST_F(FileListTest, PlaintextIntoTheDropboxFolderIsAskedFor)
{
    ASSERT_TRUE(list->AddFile(Source("notes.txt", "synced?"), "Work"));
    // A subfolder of the Dropbox folder, not the folder itself, so the check has to recognise
    // places further down too.
    const wxString synced = Dropbox() + "/Shared";
    ASSERT_TRUE(MakeDir(synced));
    const wxString question = synced +
                              " is inside your Dropbox folder, which is copied to your other computers.  "
                              "Do you want to store the unencrypted file there?";
    // No stops before anything is written, which the empty listing confirms. The same steps with
    // Yes then go through to the success box.
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kPicker, synced), ExpectCautious("Synced Folder?", question, wxID_NO));
    EXPECT_TRUE(Listing(synced).empty());
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kPicker, synced), ExpectCautious("Synced Folder?", question, wxID_YES),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    EXPECT_EQ("synced?", ReadBytes(synced + "/notes.txt"));
}

TEST_F(FileListTest, DecryptFailuresReportAndLeaveNoTarget)
{
    // Vault files for the cases, all listed.
    SelectKey("Work");
    Drop({Source("good.txt", "good content")});
    const wxString good = VaultDir() + "/good.txt";

    // Encrypted with a key this keychain no longer holds.
    const fx::KeyRecord gone{"Gone", fx::KeyPasswordBased, "old secret"};
    // Encrypts directly with a key record that is never put into the keychain. AddFile could not
    // make such a file, as it refuses key names the keychain does not hold, so the row has to be
    // appended by hand as well.
    ASSERT_TRUE(fx::EncryptFile(Source("orphan.txt", "orphan"), VaultDir() + "/orphan.txt", &gone, nullptr).ok());
    list->AppendRow("orphan.txt", "Unknown");

    // A flipped ciphertext byte.
    std::string bytes = ReadBytes(good);
    // Changes a single bit of the last byte. The key name at the start of the file stays "Work",
    // so the key is still found and the failure comes from the authentication, not from the key
    // lookup.
    bytes.back() ^= 0x01;
    WriteBytes(VaultDir() + "/altered.txt", bytes);
    list->AppendRow("altered.txt", "Work");

    // 30 bytes are fewer than the 49 that even an empty file takes up in the vault, so the file
    // must be turned down for its length.
    WriteBytes(VaultDir() + "/short.txt", std::string(30, 'x'));
    list->AppendRow("short.txt", "Work");

    // A row with no file behind it, as when the vault file was removed outside the program.
    list->AppendRow("vanished.txt", "Work");

    // A regular file that is offered as the target folder. Opening a path below it fails with "Not
    // a directory", which the expected message carries.
    const wxString notADir = Source("not a directory", "plain file");
    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));

    struct Case {
        const char* what;
        wxString file, dir;
        wxString caption, text;
    };
    const Case cases[] = {
        {"key missing", "orphan.txt", out, "Key Missing",
         "Cannot find key used on this file in your key chain (the file needs a key named \"Gone\")"},
        // EAX cannot tell another secret under the same name from an altered body.
        {"tag mismatch", "altered.txt", out, "Decryption Error",
         "File failed authentication: it does not open with your key named \"Work\" (another key of that name?)"},
        {"short file", "short.txt", out, "File Error",
         VaultDir() + "/short.txt is damaged: it is 30 bytes long, a vault file is at least 49"},
        {"vault file gone", "vanished.txt", out, "File Error",
         "Unable to open file: " + VaultDir() + "/vanished.txt: No such file or directory"},
        {"target directory is a file", "good.txt", notADir, "File Error",
         "Unable to open file: " + notADir + "/good.txt: Not a directory"},
        {"target directory is the vault", "good.txt", VaultDir(), "Cannot Process",
         "Cannot decrypt a file into its own vault"},
    };
    // Kept for the case where the chosen target is the vault itself: there the output name would
    // be the vault file's own name, and writing it would destroy the encrypted original.
    const std::string goodBytes = ReadBytes(good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().Clear();
        // A file of the target's name already in the directory must survive,
        // even when the user agreed to replace it.
        if (c.dir == out) {
            WriteBytes(out + "/" + c.file, "keep me");
            FX_TEST_DIALOG(Activate(list->FindRow(c.file)), ExpectDirPicker(kPicker, c.dir),
                           ExpectCautious("Replace File?",
                                          out + "/" + c.file + " already exists.  Do you want to replace it?", wxID_YES),
                           ExpectError(c.caption, c.text));
        } else {
            FX_TEST_DIALOG(Activate(list->FindRow(c.file)), ExpectDirPicker(kPicker, c.dir),
                           ExpectError(c.caption, c.text));
        }
        // One failure, one box: no log line beside it.
        EXPECT_FALSE(Log().Contains(wxLOG_Warning, "")) << Log().Dump();
        // Only the cases that decrypt into out put a file there beforehand. It is removed again so
        // that the next case can expect exactly one name in the listing, and the cancelled picker
        // at the end an empty folder.
        if (c.dir == out) {
            EXPECT_EQ("keep me", ReadBytes(out + "/" + c.file));
            EXPECT_EQ(std::vector<std::string>{wxString(c.file).utf8_string()}, Listing(out));
            wxRemoveFile(out + "/" + c.file);
        }
    }
    EXPECT_EQ(goodBytes, ReadBytes(good));
    EXPECT_EQ("plain file", ReadBytes(notADir));

    // A cancelled picker does nothing at all.
    FX_TEST_DIALOG(Activate(list->FindRow("good.txt")), ExpectDirPicker(kPicker, ""));
    EXPECT_TRUE(Listing(out).empty());
}

TEST_F(FileListTest, DecryptButtonDecryptsTheSelectedRowsIntoOneFolder)
{
    SelectKey("Work");
    FX_TEST_DIALOG(Drop({Source("a.txt", "aaa"), Source("b.txt", "bbb"), Source("c.txt", "ccc")}),
                   ExpectInfo("Encrypting Finished", "3 of 3 files encrypted"));
    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));

    // With nothing selected the call must return before it shows a picker.
    SelectRows({});
    list->DecryptSelected();  // no dialog expected

    // One row: the single-file way, with its own "Success" box.
    SelectRows({list->FindRow("b.txt")});
    FX_TEST_DIALOG(list->DecryptSelected(), ExpectDirPicker(kPicker, out),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    EXPECT_EQ(std::vector<std::string>{"b.txt"}, Listing(out));
    EXPECT_EQ("bbb", ReadBytes(out + "/b.txt"));

    // Three rows: one folder, one progress window, the existing b.txt asked
    // about once, one summary box.
    WriteBytes(out + "/b.txt", "changed outside");
    std::vector<SeenProgress> seen;
    // Records one entry for each progress window shown, so the size of seen afterwards tells how
    // many windows the batch used.
    ProgressHook hook([&](wxProgressDialog& dialog) {
        seen.push_back({dialog.GetTitle(), dialog.GetMessage(), dialog.GetRange()});
    });
    SelectRows({0, 1, 2});
    // Rows 0, 1 and 2 are the three files in whatever order they are listed. Just b.txt exists in
    // the folder already, so there is one question, and No to it leaves 2 decrypted and 1 skipped.
    FX_TEST_DIALOG(list->DecryptSelected(), ExpectDirPicker(kPicker, out),
                   ExpectReplaceInBatch(out + "/b.txt already exists.  Do you want to replace it?", wxID_NO),
                   ExpectInfo("Decrypting Finished",
                              "2 of 3 files decrypted\n1 skipped (kept the existing file)"));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt", "c.txt"}), Listing(out));
    EXPECT_EQ("aaa", ReadBytes(out + "/a.txt"));
    EXPECT_EQ("changed outside", ReadBytes(out + "/b.txt"));
    EXPECT_EQ("ccc", ReadBytes(out + "/c.txt"));
    // One window for the whole batch; a window per file would have given three entries.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Decrypting", seen[0].title);
    Pump();
    EXPECT_FALSE(AnyProgressWindow());

    // A folder inside a vault is refused once for the whole batch.
    FX_TEST_DIALOG(list->DecryptSelected(), ExpectDirPicker(kPicker, VaultDir()),
                   ExpectError("Cannot Process", "Cannot decrypt a file into a vault folder: " + VaultDir()));
}

// Presses Cancel of a batch's window the first time `when` holds, from inside its updates.
class UpdateHook {
public:
    // Fills a separate static slot of ProgressWindow for the updates. The same rules hold as for
    // ProgressHook: captured locals must be declared earlier, and the destructor empties the slot
    // without restoring an older hook.
    explicit UpdateHook(ProgressWindow::ShownHook hook) { ProgressWindow::SetUpdateHook(std::move(hook)); }
    ~UpdateHook() { ProgressWindow::SetUpdateHook(nullptr); }
};

TEST_F(FileListTest, BatchReplaceAnswersHoldForTheRestOfTheBatch)
{
    SelectKey("Work");
    const std::vector<wxString> first = {Source("a.txt", "a1"), Source("b.txt", "b1"), Source("c.txt", "c1")};
    FX_TEST_DIALOG(Drop(first), ExpectInfo("Encrypting Finished", "3 of 3 files encrypted"));

    // a: No; b: "Yes to all", so c is replaced without a question; d and e are new.
    SelectKey("Family");
    // Gives the sources new contents under the same names, "a2" for a.txt and so on, so that the
    // second drop meets three names the vault already holds.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteBytes(Temp(name), std::string(name, 1) + "2");
    const std::vector<wxString> second = {Temp("a.txt"), Temp("b.txt"), Temp("c.txt"), Source("d.txt", "d2"),
                                          Source("e.txt", "e2")};
    const auto question = [](const char* name) {
        return wxString("The vault already holds a file named ") + name + ".  Do you want to replace it?";
    };
    // The answer codes stand for the batch buttons: wxID_HELP is "Yes to all" and wxID_CANCEL,
    // used further down, "No to all". Here a.txt is skipped while b, c, d and e go in, hence 4 of
    // 5. A separate question for c.txt would be a dialog that the test does not expect.
    FX_TEST_DIALOG(Drop(second), ExpectReplaceInBatch(question("a.txt"), wxID_NO),
                   ExpectReplaceInBatch(question("b.txt"), wxID_HELP),
                   ExpectInfo("Encrypting Finished", "4 of 5 files encrypted\n1 skipped (kept the existing file)"));
    // One row per file, sorted once at the end (descending by name).
    EXPECT_EQ((RowList{{"e.txt", "Family"}, {"d.txt", "Family"}, {"c.txt", "Family"}, {"b.txt", "Family"},
                       {"a.txt", "Work"}}),
              Rows());
    EXPECT_EQ("Work", SavedIndexKey("a.txt"));
    EXPECT_EQ("Family", SavedIndexKey("c.txt"));
    EXPECT_EQ("Family", SavedIndexKey("e.txt"));
    // Looks into the vault files themselves, not just at the index: a.txt still begins with the
    // old key's name, c.txt with the new one.
    EXPECT_EQ(std::string("Work\0", 5), ReadBytes(VaultDir() + "/a.txt").substr(0, 5));
    EXPECT_EQ(std::string("Family\0", 7), ReadBytes(VaultDir() + "/c.txt").substr(0, 7));

    // "No to all" (also what Escape gives) keeps every existing file.
    FX_TEST_DIALOG(Drop({Temp("a.txt"), Temp("b.txt"), Source("f.txt", "f")}),
                   ExpectReplaceInBatch(question("a.txt"), wxID_CANCEL),
                   ExpectInfo("Encrypting Finished", "1 of 3 files encrypted\n2 skipped (kept the existing file)"));
    // Of the last three files a.txt is asked about and kept, b.txt is kept without a question, and
    // f.txt is new and goes in all the same: 1 encrypted, 2 skipped.
    EXPECT_EQ("Work", SavedIndexKey("a.txt"));
    EXPECT_EQ("Family", SavedIndexKey("f.txt"));
}

TEST_F(FileListTest, CancelInsideABatchKeepsTheFinishedFilesListedAndIndexed)
{
    SelectKey("Work");
    // 2,048,005 bytes, large enough for progress updates to arrive while the file is still being
    // written. The cancel has to fall into that time.
    const std::string big(2 * 1024000 + 5, 'B');
    const std::vector<wxString> files = {Source("one.txt", "1"), Source("two.txt", "2"), Source("big.bin", big),
                                         Source("four.txt", "4")};
    std::vector<SeenProgress> seen;
    ProgressHook shown([&](wxProgressDialog& dialog) {
        seen.push_back({dialog.GetTitle(), dialog.GetMessage(), dialog.GetRange()});
    });
    // Updates keep coming, so this flag limits the cancel to the first match. It is checked at the
    // end as well: without a match the batch would not have been cancelled midway at all.
    bool pressed = false;
    std::vector<std::string> during;
    UpdateHook update([&](wxProgressDialog& dialog) {
        // Inside big.bin: the hook runs before the line is redrawn, so its
        // line shows from its first piece on.
        if (!pressed && dialog.GetMessage().Contains("big.bin")) {
            pressed = true;
            // The listing is taken before Cancel is pressed, while big.bin is being written,
            // because what lies in the folder at that moment cannot be seen afterwards.
            during = Listing(VaultDir());
            Screenshot("batch_progress");
            PressCancel(dialog);
        }
    });
    // one.txt and two.txt were finished before the cancel. The broken-off big.bin and the
    // untouched four.txt both count as not done, which makes 2 and 2.
    FX_TEST_DIALOG(Drop(files),
                   ExpectInfo("Encrypting Finished", "2 of 4 files encrypted\n2 not done (cancelled)"));
    EXPECT_TRUE(pressed);
    // The file being written had no name in the vault, not even a hidden one.
    for (const std::string& name : during)
        EXPECT_EQ(std::string::npos, name.find("big.bin")) << name;
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Encrypting", seen[0].title);
    // Nothing half-written: the finished files, the index, no temporary.
    EXPECT_EQ((std::vector<std::string>{"one.txt", "two.txt", "vault.conf"}), Listing(VaultDir()));
    EXPECT_EQ((RowList{{"two.txt", "Work"}, {"one.txt", "Work"}}), Rows());
    EXPECT_EQ("Work", SavedIndexKey("one.txt"));
    EXPECT_EQ("Work", SavedIndexKey("two.txt"));
    // "Unknown" is the result expected for a name that has no entry in the saved index.
    EXPECT_EQ("Unknown", SavedIndexKey("big.bin"));
    Pump();
    EXPECT_FALSE(AnyProgressWindow());
    EXPECT_FALSE(Activity::Running());
}

TEST_F(FileListTest, LargeFilesShowAProgressWindowThatCanCancel)
{
    const std::string big(2 * 1024000 + 5, 'B');
    const wxString source = Source("big.bin", big);
    SelectKey("Family");
    std::vector<SeenProgress> seen;
    // Captured by reference, so the one hook first only records and, once this is set to true
    // further down, also cancels each window as it appears.
    bool cancel = false;
    ProgressHook hook([&](wxProgressDialog& dialog) {
        seen.push_back({dialog.GetTitle(), dialog.GetMessage(), dialog.GetRange()});
        if (cancel)
            PressCancel(dialog);
    });

    // Through and closed again, no message.
    Drop({source});
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Encrypting", seen[0].title);
    EXPECT_EQ("Encrypting File: " + VaultDir() + "/big.bin", seen[0].message);
    // For a file of this size the range is the plain byte count, 2,048,005. Decrypting counts the
    // vault file instead and so comes to 49 more, 2,048,054.
    EXPECT_EQ(static_cast<int>(big.size()), seen[0].range);
    Pump();
    EXPECT_FALSE(AnyProgressWindow());
    ASSERT_EQ(0, list->FindRow("big.bin"));

    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kPicker, out),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("Decrypting", seen[1].title);
    EXPECT_EQ("Decrypting File: " + out + "/big.bin", seen[1].message);
    EXPECT_EQ(static_cast<int>(big.size() + 49), seen[1].range);
    // Compared with == inside EXPECT_TRUE, since a failing EXPECT_EQ would print both strings of
    // two megabytes.
    EXPECT_TRUE(big == ReadBytes(out + "/big.bin"));
    Pump();
    EXPECT_FALSE(AnyProgressWindow());

    // Cancelled: no target, no vault file, no row, no entry, no message.
    cancel = true;
    const wxString out2 = Temp("out2");
    ASSERT_TRUE(MakeDir(out2));
    // Just the picker is expected: a cancel by the user is not an error and brings no box.
    FX_TEST_DIALOG(Activate(0), ExpectDirPicker(kPicker, out2));
    EXPECT_TRUE(Listing(out2).empty());

    const wxString other = Source("other.bin", big);
    Drop({other});
    EXPECT_FALSE(wxFileExists(VaultDir() + "/other.bin"));
    EXPECT_EQ(-1, list->FindRow("other.bin"));
    EXPECT_EQ("Unknown", SavedIndexKey("other.bin"));
    // Four windows in all: encrypting, decrypting, the cancelled decrypting and the cancelled
    // encrypting. This also proves that both cancelled runs got as far as showing one.
    EXPECT_EQ(4u, seen.size());
    Pump();
    EXPECT_FALSE(AnyProgressWindow());
}

TEST_F(FileListTest, ProgressOfFilesOverTwoGiBIsScaledToTheDialog)
{
    // 5,368,721,465 bytes, more than twice what the dialog's int range can hold. The shift is done
    // on a uint64_t because 5 << 30 does not fit in an int.
    const uint64_t size = (uint64_t(5) << 30) + 12345;  // 5 GiB and a bit
    ProgressWindow progress(list, "Encrypting", "Encrypting File: huge");
    progress.Begin(size);
    wxProgressDialog* dialog = progress.Dialog();
    ASSERT_NE(dialog, nullptr);
    const int range = dialog->GetRange();
    // The range has to fit into an int and yet use more than half of it, so the scaling may not be
    // coarser than needed.
    EXPECT_GT(range, INT_MAX / 2);
    EXPECT_LE(range, INT_MAX);

    EXPECT_TRUE(progress.Update(size / 2));
    // Half of the bytes must show as half of the range. The tolerance of 2 allows for rounding in
    // the integer scaling.
    EXPECT_NEAR(range / 2, dialog->GetValue(), 2);
    // A count beyond the announced size, as when a file grows while it is read, must neither
    // cancel nor leave a message in the log, which is checked below.
    EXPECT_TRUE(progress.Update(size + 5000));  // never past the end
    progress.End();
    EXPECT_EQ(nullptr, progress.Dialog());
    EXPECT_TRUE(Log().Entries().empty()) << Log().Dump();
}

// The toolkit's choosers start in a real folder, the home folder unless one
// was picked in before (or a file dialog is given one), and never list the working directory (the program's
// folder) among their places, as GTK does for a working directory other than
// the home folder.
TEST_F(FileListTest, ChoosersStartInARealFolderWithoutTheProgramFolder)
{
    // g_file_get_path returns a new string that the caller has to free, or null for a place
    // without a local path. Null becomes an empty string here, which cannot match the folder it is
    // compared with.
    const auto path = [](GFile* file) {
        char* p = g_file_get_path(file);
        const wxString s = p ? wxString::FromUTF8(p) : wxString();
        g_free(p);
        return s;
    };
    const wxString remembered = Temp("picked");
    ASSERT_TRUE(MakeDir(remembered));
    struct Case {
        const char* what;
        bool folders;        // a folder picker, else a file dialog
        long style;
        // Any text that is not empty only marks that a folder is given; the folder actually passed
        // is the remembered one.
        const char* given;   // the folder the caller gave; "" for none
        bool rememberFirst;  // a folder was picked in before
    };
    const Case cases[] = {
        {"Add File, nothing picked yet", false, wxFD_OPEN | wxFD_MULTIPLE, "", false},
        {"a key file to save", false, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, "", false},
        {"the Dropbox folder", true, wxDD_DEFAULT_STYLE, "", false},
        {"a folder to decrypt into, after a pick", true, wxDD_DEFAULT_STYLE, "", true},
        {"a key file to save where one was saved before", false, wxFD_SAVE, "given", false},
    };
    // A precondition: if the tests ran in the home folder, a chooser that starts in the working
    // directory could not be told from one that starts at home.
    ASSERT_NE(Home(), wxGetCwd());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, since the remembered folder outlives a dialog. Home stands for
        // the state in which nothing was picked yet.
        RememberPickerFolder(c.rememberFirst ? remembered : Home());
        const wxString given = *c.given ? remembered : wxString();
        std::unique_ptr<wxDialog> dialog;
        if (c.folders)
            dialog = std::make_unique<wxDirDialog>(frame, "Pick", given, c.style);
        else
            dialog = std::make_unique<wxFileDialog>(frame, "Pick", given, wxEmptyString, "*", c.style);
        // Has to come before Show(), so that the folder is in place when the chooser appears.
        ASSERT_TRUE(PreparePicker(*dialog));
        dialog->Show();
        // The chooser settles its folder and its list of places while events are processed, so it
        // is asked only after that.
        Pump(10);
        auto* chooser = GTK_FILE_CHOOSER(dialog->GetHandle());
        const wxString expected = c.rememberFirst || *c.given ? remembered : Home();
        gchar* current = gtk_file_chooser_get_current_folder(chooser);
        EXPECT_EQ(expected.utf8_string(), current ? std::string(current) : std::string("(none)"));
        g_free(current);
        // The list and the strings in it belong to the caller. g_slist_free_full below releases
        // both, after the loop has read them.
        GSList* shortcuts = gtk_file_chooser_list_shortcut_folder_uris(chooser);
        for (GSList* s = shortcuts; s; s = s->next) {
            GFile* file = g_file_new_for_uri(static_cast<const char*>(s->data));
            EXPECT_NE(Work().utf8_string(), path(file).utf8_string());
            g_object_unref(file);
        }
        g_slist_free_full(shortcuts, g_free);
        // c is a reference into the array, so the difference of the addresses is the index of the
        // case, 0 to 4, and each screenshot gets its own name.
        Screenshot(wxString::Format("chooser-%d", static_cast<int>(&c - cases)));
        dialog->Hide();
    }
    // Puts the remembered folder back to home, so that a test that runs later does not start from
    // this test's temporary folder.
    RememberPickerFolder(Home());
}
