// SPDX-License-Identifier: Apache-2.0
// The index by path: a file in a folder of the vault, "Photos/2024/a.jpg",
// is the entry "a.jpg" of the group "FileManager/Photos/2024".  What the
// toolkit writes for the same paths, what a reader that knows only
// "FileManager" sees, hostile paths, and the healing of entries in folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/sstream.h>

#include "support/TempDir.h"
#include "core/config/Keychain.h"
#include "core/config/SharedConfig.h"
#include "core/vault/VaultIndex.h"

namespace {

class VaultIndexPathTest : public ::testing::Test {
protected:
    wxString Conf() const { return tmp / "vault.conf"; }
    TempDir tmp;
};

// The top-level entries as a reader that knows only "/FileManager" lists
// them (an older version of the program): the toolkit's own enumeration.
std::vector<wxString> TopLevelEntries(const std::string& text)
{
    wxStringInputStream in(wxString::FromUTF8(text.c_str()));
    wxFileConfig cfg(in);
    cfg.SetPath("/FileManager");
    std::vector<wxString> names;
    wxString name;
    long cookie = 0;
    for (bool more = cfg.GetFirstEntry(name, cookie); more; more = cfg.GetNextEntry(name, cookie))
        names.push_back(name);
    return names;
}

// A vault file's header naming `key`.
std::string HeaderNaming(const std::string& key)
{
    std::string header(49, 'Z');
    header.replace(0, 17, std::string(17, '\0'));
    header.replace(0, key.size(), key);
    return header;
}

} // namespace

// Each step changes the index and, beside it, the toolkit's own reading of
// the same file: both must hold the same entries, in the same form.
TEST_F(VaultIndexPathTest, PathsAreEntriesOfTheirFoldersGroupsAsTheToolkitWritesThem)
{
    struct Step {
        wxString path, key;  // empty key: forget
    };
    const std::vector<Step> steps = {
        {"top.txt", "Family"},
        {"Photos/2024/a.jpg", "Work"},
        {"Photos/b.jpg", "Work"},
        {"My Photos [1]/x = y.jpg", "Family"},  // a folder and a name the toolkit escapes
        {"PHOTOS/2024/A.JPG", "Family"},        // the same entry: names match without case
        {"Photos/2024/a.jpg", ""},
        {"Photos/b.jpg", ""},                    // the last of its group: the group goes
        {"My Photos [1]/x = y.jpg", ""},
    };
    std::string expected;
    fx::VaultIndex index(tmp.Path());
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::unique_ptr<wxFileConfig> cfg = fx::ParseConfig(wxString::FromUTF8(expected.c_str()));
        if (step.key.empty()) {
            cfg->DeleteEntry("/FileManager/" + step.path, true);
            index.Forget(step.path);
        } else {
            cfg->Write("/FileManager/" + step.path, step.key);
            index.Record(step.path, step.key);
        }
        const std::string text = ReadBytes(Conf());
        // The toolkit reads what this index wrote as it reads its own file.
        std::unique_ptr<wxFileConfig> read = fx::ParseConfig(wxString::FromUTF8(text.c_str()));
        for (const Step& other : steps)
            EXPECT_EQ(fx::ReadVerbatim(cfg.get(), "/FileManager/" + other.path, "Unknown"),
                      fx::ReadVerbatim(read.get(), "/FileManager/" + other.path, "Unknown"))
                << other.path << ", step " << i << ":\n" << text;
        expected = fx::ConfigText(*cfg).utf8_string();
        // A fresh reading agrees with the one that wrote.
        const fx::VaultIndex reopened(tmp.Path());
        for (const Step& other : steps)
            EXPECT_EQ(index.KeyFor(other.path), reopened.KeyFor(other.path)) << other.path << ", step " << i;
        EXPECT_EQ(std::vector<wxString>{"top.txt"}, TopLevelEntries(text)) << "step " << i << ":\n" << text;
    }
    // Back to a vault without folders: the file is as if it never had any.
    EXPECT_EQ("[FileManager]\ntop.txt=Family\n", ReadBytes(Conf()));
}

TEST_F(VaultIndexPathTest, ARoundTripAndAReaderThatKnowsOnlyFileManager)
{
    {
        fx::VaultIndex index(tmp.Path());
        index.Note("a.txt", "Work");
        index.Note("Photos/2024/a.jpg", "Family");
        index.Note("Photos/2024/b.jpg", "Work");
        index.Note("Photos/c.jpg", "Family");
        index.Note("z.txt", "Family");
        ASSERT_TRUE(index.Save());
    }
    const std::string text = ReadBytes(Conf());
    EXPECT_EQ("[FileManager/Photos/2024]\na.jpg=Family\nb.jpg=Work\n"
              "[FileManager/Photos]\nc.jpg=Family\n"
              "[FileManager]\na.txt=Work\nz.txt=Family\n",
              text);
    EXPECT_EQ((std::vector<wxString>{"a.txt", "z.txt"}), TopLevelEntries(text));

    const fx::VaultIndex index(tmp.Path());
    EXPECT_EQ("Family", index.KeyFor("Photos/2024/a.jpg"));
    EXPECT_EQ("Work", index.KeyFor("photos/2024/B.jpg"));
    EXPECT_EQ("Family", index.KeyFor("Photos/c.jpg"));
    EXPECT_EQ("Work", index.KeyFor("a.txt"));
    EXPECT_EQ("Unknown", index.KeyFor("Photos/a.txt"));
    EXPECT_EQ("Unknown", index.KeyFor("c.jpg"));
    EXPECT_EQ("Unknown", index.KeyFor("2024/a.jpg"));
    EXPECT_FALSE(index.EntryFor("Photos/2024"));
    ASSERT_TRUE(index.EntryForBytes("Photos/2024/b.jpg"));
    EXPECT_EQ("Work", *index.EntryForBytes("Photos/2024/b.jpg"));
}

TEST_F(VaultIndexPathTest, HostilePathsAreRefused)
{
    const std::string start = "[FileManager]\na.txt=Work\n[FileManager/Photos]\nb.jpg=Work\n";
    WriteBytes(Conf(), start);
    const char* const hostile[] = {
        "/etc/passwd", "../a.txt", "Photos/../a.txt", "Photos/./b.jpg", "./a.txt", "Photos//b.jpg",
        "Photos/",     "/Photos/b.jpg", "",          "..",            ".",       "Photos/!b.jpg",
        "Photos /b.jpg", "Photos/b.jpg ", "Pho\ntos/b.jpg",
    };
    for (const char* path : hostile) {
        SCOPED_TRACE(path);
        const wxString p = wxString::FromUTF8(path);
        EXPECT_FALSE(fx::IndexCanHoldPath(p));
        fx::VaultIndex index(tmp.Path());
        EXPECT_FALSE(index.EntryFor(p));
        index.Record(p, "Evil");
        index.Forget(p);
        EXPECT_EQ(start, ReadBytes(Conf()));
    }
    for (const char* path : {"a.txt", "Photos/b.jpg", "Photos/2024/c d.jpg", "caf\xc3\xa9/x"})
        EXPECT_TRUE(fx::IndexCanHoldPath(wxString::FromUTF8(path))) << path;
}

// The healing a save does applies by path: entries a conflict copy holds
// for files in folders, files awaited in folders, and headers of files in
// folders that contradict their entries.
TEST_F(VaultIndexPathTest, ASaveHealsEntriesOfFilesInFolders)
{
    ASSERT_TRUE(MakeDir(tmp / "Photos"));
    ASSERT_TRUE(MakeDir(tmp / "Photos/2024"));
    TempDir outside;
    WriteBytes(tmp / "Photos/2024/a.jpg", HeaderNaming("Ann") + "data");  // in the copy
    WriteBytes(tmp / "Photos/b.jpg", HeaderNaming("Ben") + "data");       // no entry at all
    WriteBytes(outside / "x.jpg", HeaderNaming("Cat") + "data");
    ASSERT_EQ(0, ::symlink(outside.Path().utf8_str(), (tmp / "linked").utf8_str()));  // never walked through
    ::usleep(30000);  // the file system's clock moves on
    WriteBytes(Conf(), "[FileManager]\ntop.txt=Work\n[FileManager/Photos]\nold.jpg=Ben\nc.jpg=Ben\n");
    ::usleep(30000);
    // Changed since the index was written, with another key: its header decides.
    WriteBytes(tmp / "Photos/c.jpg", HeaderNaming("Dan") + "data");
    const char* const copy = "vault.sync-conflict-20261216-114503-BBBBBBB.conf";
    // What a copy names through a link is neither read nor taken in.
    WriteBytes(tmp / copy, "[FileManager/Photos/2024]\na.jpg=Ann\nlate.jpg=Eve\n[FileManager/linked]\nx.jpg=Eve\n");
    {
        fx::VaultIndex index(tmp.Path());
        index.Record("new.txt", "Work");
    }
    EXPECT_FALSE(wxFileName::FileExists(tmp / copy)) << "merged, and gone";
    const fx::VaultIndex reread(tmp.Path());
    EXPECT_EQ("Ann", reread.KeyFor("Photos/2024/a.jpg"));
    EXPECT_EQ("Ben", reread.KeyFor("Photos/b.jpg"));
    EXPECT_EQ("Dan", reread.KeyFor("Photos/c.jpg"));
    EXPECT_EQ("Eve", reread.KeyFor("Photos/2024/late.jpg"));
    EXPECT_EQ("Ben", reread.KeyFor("Photos/old.jpg")) << "an entry is not dropped for a file not there";
    EXPECT_EQ("Eve", reread.KeyFor("linked/x.jpg")) << "awaited as the copy says, its header not read through the link";
    const std::string text = ReadBytes(Conf());
    EXPECT_EQ(std::string::npos, text.find("x.jpg=Cat")) << text;
    // The file still coming is awaited in its folder's group; readers of
    // "FileManager" see only the top-level files.
    EXPECT_NE(std::string::npos, text.find("[Awaited/Photos/2024]\nlate.jpg=")) << text;
    EXPECT_EQ((std::vector<wxString>{"new.txt", "top.txt"}), TopLevelEntries(text));

    // It comes: its note goes, and with it its folder's group of "Awaited".
    WriteBytes(tmp / "Photos/2024/late.jpg", HeaderNaming("Eve") + "data");
    { fx::VaultIndex(tmp.Path()).Record("new.txt", "Family"); }
    const std::string after = ReadBytes(Conf());
    EXPECT_EQ(std::string::npos, after.find("[Awaited/Photos")) << after;
    EXPECT_NE(std::string::npos, after.find("[Awaited/linked]\nx.jpg=")) << after;
    EXPECT_EQ("Eve", fx::VaultIndex(tmp.Path()).KeyFor("Photos/2024/late.jpg"));
}
