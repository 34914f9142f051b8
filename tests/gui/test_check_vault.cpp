// SPDX-License-Identifier: Apache-2.0
// File › Check Vault: every file of the open vault is verified under one
// progress window, nothing is written, and one box says what was found.
#include "gui/FileListFixture.h"

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "core/vault/VaultFile.h"
#include "gui/Activity.h"
#include "gui/ProgressWindow.h"
#include "gui/VaultOpening.h"

namespace {

// Lets a test look at a batch's window before each of its updates.
class UpdateHook {
public:
    explicit UpdateHook(ProgressWindow::ShownHook hook) { ProgressWindow::SetUpdateHook(std::move(hook)); }
    ~UpdateHook() { ProgressWindow::SetUpdateHook(nullptr); }
};

// Counts the times a file is opened while it lives: every read of the
// keychain opens it.  (The closes are watched too: the kernel folds an
// event into the one before it when both are the same.)
class OpenCount {
public:
    explicit OpenCount(const wxString& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(fd_ < 0 ? -1 : inotify_add_watch(fd_, path.utf8_str(), IN_OPEN | IN_CLOSE))
    {
    }
    ~OpenCount()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return watch_ >= 0; }
    int Take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN)
                    ++opens;
        return opens;
    }

private:
    int fd_;
    int watch_;
};

} // namespace

class CheckVaultTest : public FileListTest {
protected:
    // Encrypts a plain file into the vault through the list.
    void Add(const wxString& name, const std::string& bytes, const wxString& key)
    {
        ASSERT_TRUE(list->AddFile(Source(name, bytes), key)) << name;
    }

    // Opens the vault again, so that the list shows what the test put there.
    void Reopen()
    {
        VaultOpening opening;
        opening.path = VaultDir();
        ASSERT_EQ(VaultDir(), openVault(list, opening));
    }
};

TEST_F(CheckVaultTest, TheSummarySaysWhichFilesAreFineLackTheirKeyOrAreDamaged)
{
    Add("good.txt", "good", "Work");
    Add("damaged.txt", std::string(300, 'd'), "Family");
    // One byte of the ciphertext flipped: the tag no longer matches.
    std::string bytes = ReadBytes(VaultDir() + "/damaged.txt");
    bytes[bytes.size() / 2] ^= 0x01;
    WriteBytes(VaultDir() + "/damaged.txt", bytes);
    // Encrypted with a key this keychain does not hold.
    const fx::KeyRecord stranger{"Stranger", fx::KeyPasswordBased, "not ours"};
    ASSERT_TRUE(fx::EncryptFile(Source("stranger.txt", "s"), VaultDir() + "/stranger.txt", &stranger, nullptr).ok());
    // Cut inside its header; and a sync service's conflict copy of good.txt.
    WriteBytes(VaultDir() + "/short.txt", "Work");
    ASSERT_TRUE(wxCopyFile(VaultDir() + "/good.txt", VaultDir() + "/good (Ann's conflicted copy 2026-12-16).txt"));
    Reopen();
    ASSERT_EQ(5, list->RowCount());
    const std::vector<std::string> before = Listing(VaultDir());

    FX_TEST_DIALOG(Command(frame, ID_CHECK_VAULT),
                   ExpectError("Check Finished", "2 of 5 files are fine\n"
                                                 "1 not checked: its key is not in the keychain"
                                                 " (key needed: \"Stranger\")\n"
                                                 "1 does not open with your key of the name it stores"
                                                 " (another key of that name?):\n"
                                                 "damaged.txt (key \"Family\")\n"
                                                 "1 damaged:\n"
                                                 "short.txt\n"
                                                 "1 conflict copy among them"));
    // Nothing written, in the vault or beside the sources.
    EXPECT_EQ(before, Listing(VaultDir()));
    EXPECT_EQ((std::vector<std::string>{"damaged.txt", "good.txt", "stranger.txt"}),
              Listing(Temp("")));
    EXPECT_EQ(std::vector<std::string>{}, Listing(Work()));
    EXPECT_FALSE(Activity::Running());

    // All fine: the box is information only.
    for (const char* name : {"damaged.txt", "stranger.txt", "short.txt", "good (Ann's conflicted copy 2026-12-16).txt"})
        ASSERT_TRUE(wxRemoveFile(VaultDir() + "/" + name));
    Reopen();
    FX_TEST_DIALOG(Command(frame, ID_CHECK_VAULT), ExpectInfo("Check Finished", "1 of 1 file is fine"));
}

TEST_F(CheckVaultTest, TheKeychainIsReadOnceForTheWholeCheck)
{
    for (int i = 0; i < 20; ++i)
        Add(wxString::Format("file %02d.txt", i), "x", i % 2 ? "Work" : "Family");
    OpenCount opens(KeychainPath());
    ASSERT_TRUE(opens.Ok());
    FX_TEST_DIALOG(Command(frame, ID_CHECK_VAULT), ExpectInfo("Check Finished", "20 of 20 files are fine"));
    EXPECT_EQ(1, opens.Take());
}

TEST_F(CheckVaultTest, CancelStopsInsideAFileAndTheSummarySaysWhatWasNotChecked)
{
    Add("a.txt", "a", "Work");
    Add("big.bin", std::string(2 * 1024000 + 5, 'B'), "Work");
    Add("c.txt", "c", "Work");
    bool pressed = false;
    UpdateHook update([&](wxProgressDialog& dialog) {
        // Inside big.bin, once its line is shown.
        if (!pressed && dialog.GetMessage().Contains("Checking 2 of 3: big.bin")) {
            pressed = true;
            PressCancel(dialog);
        }
    });
    FX_TEST_DIALOG(Command(frame, ID_CHECK_VAULT),
                   ExpectInfo("Check Finished", "1 of 3 files are fine\n2 not checked (cancelled)"));
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(Activity::Running());
}

TEST_F(CheckVaultTest, IsRefusedWithoutAVaultOrWhileAnotherCommandRuns)
{
    CloseVault(list);
    FX_TEST_DIALOG(Command(frame, ID_CHECK_VAULT),
                   ExpectError("Cannot Process", "No vault is open to encrypt the file into"));
    // While another command runs, nothing happens (no box at all).
    const auto other = Activity::Begin();
    ASSERT_TRUE(other);
    Command(frame, ID_CHECK_VAULT);
}
