// SPDX-License-Identifier: Apache-2.0
// The window's vault session on real folders: opening, reopening, closing,
// and what a failure leaves open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/filefn.h>

#include "core/vault/VaultSession.h"
#include "support/TempDir.h"

namespace {

// Sorted, because the tests compare whole lists and should not depend on the order in which the
// folder happens to be read. Duplicates would stay visible.
std::vector<std::string> Names(const fx::FileListing& files)
{
    std::vector<std::string> names;
    for (const fx::ListedFile& file : files)
        names.push_back(file.name);
    std::sort(names.begin(), names.end());
    return names;
}

// googletest builds a new fixture for each test, so what one test writes into A or B is not seen
// by the next. The two folders hold differently named files, so a listing shows which folder was
// read.
class VaultSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = tmp / "A";
        b = tmp / "B";
        // A fatal failure here keeps the test body from running against folders that do not exist.
        ASSERT_TRUE(MakeDir(a) && MakeDir(b));
        WriteBytes(a + "/a.txt", "in A");
        WriteBytes(b + "/b.txt", "in B");
    }

    TempDir tmp;
    wxString a, b;
    // Left empty: "Work" in these tests is only a name noted in the index, with no key record
    // behind it.
    const std::vector<fx::KeyRecord> keys;
};

TEST_F(VaultSessionTest, OpenListsTheFolderAndCloseLeavesNoVault)
{
    fx::VaultSession session;
    EXPECT_FALSE(session.OpenPath());
    EXPECT_FALSE(session.View().IsOpen());

    fx::FileListing files;
    ASSERT_TRUE(session.Open(a, keys, &files).ok());
    EXPECT_EQ(std::vector<std::string>{"a.txt"}, Names(files));
    // ASSERT, not EXPECT, since the next line dereferences the path and must not run without one.
    ASSERT_TRUE(session.OpenPath());
    EXPECT_EQ(a, *session.OpenPath());
    EXPECT_NE(nullptr, session.Index());
    EXPECT_EQ(a, session.View().Dir());

    session.Index()->Note("a.txt", "Work");  // pending, not yet written
    session.Close();
    EXPECT_FALSE(session.OpenPath());
    EXPECT_EQ(nullptr, session.Index());
    EXPECT_FALSE(session.View().IsOpen());
    // A separate index object on the same folder finds the note only if Close wrote it to disk.
    EXPECT_EQ("Work", fx::VaultIndex(a).KeyFor("a.txt"));
}

TEST_F(VaultSessionTest, OpeningAnotherVaultClosesTheFirst)
{
    fx::VaultSession session;
    ASSERT_TRUE(session.Open(a, keys, nullptr).ok());
    session.Index()->Note("a.txt", "Work");
    fx::FileListing files;
    ASSERT_TRUE(session.Open(b, keys, &files).ok());
    EXPECT_EQ(std::vector<std::string>{"b.txt"}, Names(files));
    EXPECT_EQ(b, *session.OpenPath());
    // Nothing here closed A or wrote its index explicitly, so opening B must have saved the
    // pending note.
    EXPECT_EQ("Work", fx::VaultIndex(a).KeyFor("a.txt"));
}

TEST_F(VaultSessionTest, AFolderThatCannotBeListedKeepsTheOpenVault)
{
    fx::VaultSession session;
    ASSERT_TRUE(session.Open(a, keys, nullptr).ok());
    const wxString missing = tmp / "missing";
    fx::FileListing files{{"stale", "Unknown", ""}};
    const fx::Outcome failed = session.Open(missing, keys, &files);
    // Compared as int so that a mismatch prints as two plain numbers.
    EXPECT_EQ(static_cast<int>(fx::Status::OpenDirFailed), static_cast<int>(failed.status));
    EXPECT_EQ("Could not open the directory " + missing + ": No such file or directory", failed.sentence);
    EXPECT_EQ(a, *session.OpenPath());
    EXPECT_NE(nullptr, session.Index());
}

TEST_F(VaultSessionTest, FolderFailuresSayTheSystemsReason)
{
    // The folder is read on a thread of its own: its reason must reach here.
    const wxString file = tmp / "plain.txt";
    // The path exists but is a regular file, so the system's reason differs from the one for a
    // missing folder.
    WriteBytes(file, "not a folder");
    fx::VaultSession session;
    EXPECT_EQ("Could not open the directory " + file + ": Not a directory",
              session.Open(file, keys, nullptr).sentence);

    // The parent "gone" does not exist, and creating a vault folder does not create its parents.
    const wxString nested = tmp / "gone/vault";
    const fx::Outcome made = fx::CreateVaultFolder(nested);
    EXPECT_EQ(static_cast<int>(fx::Status::CreateDirFailed), static_cast<int>(made.status));
    EXPECT_EQ("Could not create the directory " + nested + ": No such file or directory", made.sentence);
    EXPECT_TRUE(fx::CreateVaultFolder(tmp / "new").ok());
    EXPECT_TRUE(wxDirExists(tmp / "new"));
}

TEST_F(VaultSessionTest, ReopenWritesTheIndexThenListsTheFolderAgain)
{
    fx::VaultSession session;
    EXPECT_EQ(static_cast<int>(fx::Status::NoVault), static_cast<int>(session.Reopen(keys, nullptr).status));

    ASSERT_TRUE(session.Open(a, keys, nullptr).ok());
    session.Index()->Note("a.txt", "Work");
    // Added after Open, so only a new read of the folder can list it.
    WriteBytes(a + "/new.txt", "arrived");
    fx::FileListing files;
    ASSERT_TRUE(session.Reopen(keys, &files).ok());
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ((std::vector<std::string>{"a.txt", "new.txt"}), Names(files));
    ASSERT_TRUE(session.OpenPath());
    EXPECT_EQ(a, *session.OpenPath());
    // The index read anew holds what was noted before.
    EXPECT_EQ("Work", session.Index()->KeyFor("a.txt"));
    // Nothing pending means the name came from the written index and was not merely carried over
    // in memory.
    EXPECT_FALSE(session.Index()->HasPending());
}

TEST(OutcomeText, PathsKeepTheirPercentSigns)
{
    // If the path were ever used as a printf-style format, %D, %S and %N would be taken as
    // conversions and the text would change.
    const wxString odd = "/home/u/50%Done %S %N";
    struct Case {
        const char* what;
        wxString text;
        wxString expected;
    };
    const Case cases[] = {
        {"a sentence", fx::Describe(fx::Status::PathMissing, odd).sentence, "The directory " + odd + " does not exist."},
        {"a question", fx::Describe(fx::Question::CreateVault, odd).question,
         "I would like to create a directory at " + odd + ".  May I?"},
        {"the status line", fx::StatusLine(odd), "Vault: " + odd},
        {"the status line without a vault", fx::StatusLine(std::nullopt), "Vault: Not Set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected.utf8_string(), c.text.utf8_string());
    }
}

} // namespace
