#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

#include "support/TempDir.h"
#include "core/vault/VaultIndex.h"

namespace {

class VaultIndexTest : public ::testing::Test {
protected:
    wxString Conf() const { return tmp / "vault.conf"; }
    TempDir tmp;
};

} // namespace

TEST_F(VaultIndexTest, MissingFileReadsUnknownAndIsNotCreated)
{
    {
        fx::VaultIndex index(tmp.Path());
        EXPECT_EQ("Unknown", index.KeyFor("notes.txt"));
    }
    EXPECT_FALSE(wxFileName::FileExists(Conf())) << "reading writes nothing, not even the default";
}

TEST_F(VaultIndexTest, EachChangeIsSavedAtOnce)
{
    fx::VaultIndex index(tmp.Path());
    index.Record("notes.txt", "Work");
    index.Record("budget.xls", "Family");
    EXPECT_EQ("[FileManager]\nnotes.txt=Work\nbudget.xls=Family\n", ReadBytes(Conf()));

    index.Record("notes.txt", "Family");  // overwritten, not added
    EXPECT_EQ("[FileManager]\nnotes.txt=Family\nbudget.xls=Family\n", ReadBytes(Conf()));

    index.Forget("notes.txt");
    EXPECT_EQ("[FileManager]\nbudget.xls=Family\n", ReadBytes(Conf()));
    EXPECT_EQ("Unknown", index.KeyFor("notes.txt"));

    index.Forget("budget.xls");  // the group goes with its last entry
    EXPECT_EQ(std::string::npos, ReadBytes(Conf()).find("FileManager")) << ReadBytes(Conf());
}

// Names and values come back exactly as written, without environment
// expansion, after a fresh open of the file.
TEST_F(VaultIndexTest, SpecialNamesAndValuesRoundTrip)
{
    ::setenv("FERROX_TEST_VAR", "expanded", 1);
    const std::pair<wxString, wxString> entries[] = {
        {"my notes.txt", "Quarterly Reports Q3"},
        {"a=b [1].txt", " leading and trailing "},
        {"$FERROX_TEST_VAR.txt", "$FERROX_TEST_VAR"},
        {wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e.txt"), wxString::FromUTF8("Schl\xC3\xBCssel")},
        {"quote\"d.txt", "back\\slash"},
    };
    {
        fx::VaultIndex index(tmp.Path());
        for (const auto& e : entries)
            index.Record(e.first, e.second);
    }
    fx::VaultIndex reopened(tmp.Path());
    for (const auto& e : entries)
        EXPECT_EQ(e.second, reopened.KeyFor(e.first)) << e.first;
}

TEST_F(VaultIndexTest, ListsPlainVisibleFilesOnly)
{
    for (const char* name : {"a.txt", "vault.conf", ".hidden", ".a.txt.ferrox-123456", "Vault.conf", "b"})
        WriteBytes(tmp / name, "x");
    ASSERT_TRUE(MakeDir(tmp / "sub"));
    ASSERT_EQ(0, ::symlink("a.txt", (tmp / "link").utf8_str()));
    ASSERT_EQ(0, ::symlink("sub", (tmp / "dirlink").utf8_str()));
    ASSERT_EQ(0, ::symlink("missing", (tmp / "dangling").utf8_str()));
    ASSERT_EQ(0, ::mkfifo((tmp / "fifo").utf8_str(), 0600));

    std::vector<wxString> names;
    ASSERT_TRUE(fx::ListVaultFiles(tmp.Path(), &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<wxString>{"Vault.conf", "a.txt", "b", "link"}), names);

    EXPECT_FALSE(fx::ListVaultFiles(tmp / "missing", &names));
    EXPECT_FALSE(fx::ListVaultFiles(tmp / "a.txt", &names));
}
