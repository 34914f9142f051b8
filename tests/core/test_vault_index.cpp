// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "core/config/Keychain.h"
#include "core/config/SharedConfig.h"
#include "core/vault/VaultIndex.h"
#include "core/vault/VaultListing.h"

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

// An index that another program wrote oddly is read as the toolkit reads
// it: an entry written twice shows its later key, a group header in other
// letter case or written twice is the same group, lines the toolkit skips
// are skipped, and other groups' entries are not the vault's.
TEST_F(VaultIndexTest, OddIndexesReadAsTheToolkitReadsThem)
{
    const std::string cases[] = {
        "[FileManager]\na.txt=Work\nA.TXT=Family\n",
        "[filemanager]\na.txt=Work\n",
        "[FileManager]\na.txt=Work\n[Other]\nb.txt=Family\n[FileManager]\nc.txt=Family\n",
        "[FileManager]\nno equals sign\na.txt=Work\n",
        "[Other]\na.txt=Family\n[FileManager/Sub]\nb.txt=Work\n",
        "a.txt=Family\n[FileManager]\nb\\ c.txt=\"  Work\"\n",
    };
    const wxString probes[] = {"a.txt", "A.txt", "b.txt", "b c.txt", "c.txt"};
    for (const std::string& text : cases) {
        WriteBytes(Conf(), text);
        const fx::VaultIndex index(tmp.Path());
        // The toolkit warns of, or asserts on, what it reads in its own way.
        wxLogNull quiet;
        const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
        const std::unique_ptr<wxFileConfig> cfg = fx::ParseConfig(wxString::FromUTF8(text.c_str()));
        wxSetAssertHandler(previous);
        for (const wxString& name : probes)
            EXPECT_EQ(fx::ReadVerbatim(cfg.get(), "/FileManager/" + name, "Unknown"), index.KeyFor(name))
                << name << " in\n" << text;
    }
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

// The file is what the toolkit writes for the same changes, whatever the
// file held before (foreign lines, other groups) and whatever the names;
// only the blank lines, which the toolkit drops, stay.
TEST_F(VaultIndexTest, WritesWhatTheToolkitWrites)
{
    const wxString umlaut = wxString::FromUTF8("\xC3\xA9t\xC3\xA9.txt");
    struct Step {
        wxString name, key;  // empty key: forget
    };
    const std::vector<Step> steps = {
        {"notes.txt", "Work"},
        {"My Doc [1] = a;b#c.pdf", "Family"},
        {umlaut, "Work"},
        {"NOTES.TXT", "Family"},          // the same entry: names match without case
        {"back\\slash \"q\".txt", "Work"},
        {"notes.txt", "Family"},          // unchanged: the line stays as it was
        {"quoted.txt", "\"Quoted\" key"}, // a value the toolkit quotes
        {"quoted.txt", ""},
        {"trailing .txt", "Work"},        // a name the toolkit trims
        {"trailing .txt", ""},
        {"missing.txt", ""},
        {"notes.txt", ""},
        {"My Doc [1] = a;b#c.pdf", ""},
        {umlaut, ""},
        {"back\\slash \"q\".txt", ""},    // the last entry: the group goes
        {"again.txt", "Work"},
    };
    const std::string starts[] = {
        "",
        "[FileManager]\nold.txt=Work\n",
        "[FileManager]\n" "\xC3\xA9t\xC3\xA9.txt=Family\n",   // written where letters are not escaped
        "; comment\n[FileManager]\nold.txt=Work\n\n[Other]\nx=1\n",
        "[FileManager]\nold.txt = Work\nno-newline.txt=Work",
        "\n\n[FileManager]\n\nold.txt=Work\n\n",
    };
    const auto withoutBlankLines = [](const std::string& text) {
        std::string out;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty())
                out += line + "\n";
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    };
    for (const std::string& start : starts) {
        WriteBytes(Conf(), start);
        std::string expected = start;
        fx::VaultIndex index(tmp.Path());
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            std::unique_ptr<wxFileConfig> cfg = fx::ParseConfig(wxString::FromUTF8(expected.c_str()));
            if (step.key.empty()) {
                cfg->DeleteEntry("/FileManager/" + step.name, true);
                index.Forget(step.name);
            } else {
                cfg->Write("/FileManager/" + step.name, step.key);
                index.Record(step.name, step.key);
            }
            const std::string rendered = fx::ConfigText(*cfg).utf8_str().data();
            // An unchanged file is left as it is.
            if (rendered != fx::ConfigText(*fx::ParseConfig(wxString::FromUTF8(expected.c_str()))).utf8_str().data())
                expected = rendered;
            ASSERT_EQ(withoutBlankLines(expected), withoutBlankLines(ReadBytes(Conf())))
                << "start:\n" << start << "step " << i;
            for (const Step& other : steps)
                EXPECT_EQ(fx::ReadVerbatim(cfg.get(), "/FileManager/" + other.name, "Unknown"), index.KeyFor(other.name))
                    << other.name << ", step " << i;
        }
        // A fresh reading agrees as well.
        fx::VaultIndex reopened(tmp.Path());
        std::unique_ptr<wxFileConfig> cfg = fx::ParseConfig(wxString::FromUTF8(expected.c_str()));
        for (const wxString name : {"again.txt", "old.txt", "x"})
            EXPECT_EQ(fx::ReadVerbatim(cfg.get(), "/FileManager/" + name, "Unknown"), reopened.KeyFor(name)) << name;
    }
}

// Changes noted in a batch reach the file in one save, with what another
// process saved in the meantime.
TEST_F(VaultIndexTest, ABatchSaveKeepsOtherWriters)
{
    fx::VaultIndex mine(tmp.Path());
    fx::VaultIndex theirs(tmp.Path());
    for (int i = 0; i < 300; ++i)
        mine.Note(wxString::Format("file %03d.txt", i), i % 2 ? "Work" : "Family");
    theirs.Record("theirs.txt", "Work");
    EXPECT_EQ("Family", mine.KeyFor("file 000.txt")) << "noted entries show before they are saved";
    ASSERT_TRUE(mine.Save());
    EXPECT_FALSE(mine.HasPending());
    fx::VaultIndex reopened(tmp.Path());
    EXPECT_EQ("Work", reopened.KeyFor("theirs.txt"));
    EXPECT_EQ("Family", reopened.KeyFor("file 298.txt"));
    EXPECT_EQ("Work", reopened.KeyFor("FILE 299.TXT"));
    EXPECT_EQ("Unknown", reopened.KeyFor("file 300.txt"));
    const std::string text = ReadBytes(Conf());
    EXPECT_EQ(0u, text.find("[FileManager]\ntheirs.txt=Work\nfile\\ 000.txt=Family\n")) << text.substr(0, 80);
}

// A save that fails says so and keeps the changes pending, so that a later
// save still records them.  The failures stop root as well: a folder where
// the index file should be, a file where the vault folder was.
TEST_F(VaultIndexTest, AFailedSaveKeepsTheChanges)
{
    const wxString vault = tmp / "vault", aside = tmp / "aside";
    const struct {
        const char* what;
        std::function<void()> block, unblock;
    } cases[] = {
        {"vault.conf is a folder",
         [&] {
             ASSERT_EQ(0, ::rename((vault + "/vault.conf").utf8_str(), aside.utf8_str()));
             ASSERT_TRUE(MakeDir(vault + "/vault.conf"));
         },
         [&] {
             ASSERT_TRUE(wxFileName::Rmdir(vault + "/vault.conf"));
             ASSERT_EQ(0, ::rename(aside.utf8_str(), (vault + "/vault.conf").utf8_str()));
         }},
        {"the vault folder is a file",
         [&] {
             ASSERT_EQ(0, ::rename(vault.utf8_str(), aside.utf8_str()));
             WriteBytes(vault, "x");
         },
         [&] {
             ASSERT_EQ(0, ::unlink(vault.utf8_str()));
             ASSERT_EQ(0, ::rename(aside.utf8_str(), vault.utf8_str()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeDir(vault));
        {
            fx::VaultIndex index(vault);
            index.Record("kept.txt", "Work");
            c.block();
            index.Note("a.txt", "Work");
            index.Note("b.txt", "Family");
            LogCapture::Get().Clear();
            EXPECT_FALSE(index.Save());
            // The warning names the files that lack their entry.
            EXPECT_TRUE(LogCapture::Get().ContainsText(
                "new files are not recorded in it: a.txt, b.txt (the next change of the vault records them)"))
                << LogCapture::Get().Dump();
            EXPECT_TRUE(index.HasPending());
            EXPECT_EQ("Family", index.KeyFor("b.txt"));
            c.unblock();
            EXPECT_TRUE(index.Save());
            EXPECT_FALSE(index.HasPending());
        }
        EXPECT_EQ("[FileManager]\nkept.txt=Work\na.txt=Work\nb.txt=Family\n", ReadBytes(vault + "/vault.conf"));
        ASSERT_TRUE(wxFileName::Rmdir(vault, wxPATH_RMDIR_RECURSIVE));
    }
}

TEST_F(VaultIndexTest, ListsPlainFilesButTemporaries)
{
    for (const char* name : {"a.txt", "vault.conf", ".hidden", ".a.txt.ferrox-123456", ".b.ferrox-host-Ab12Cd",
                             ".syncthing.c.txt.tmp", "Vault.conf", "b"})
        WriteBytes(tmp / name, "x");
    ASSERT_TRUE(MakeDir(tmp / "sub"));
    ASSERT_EQ(0, ::symlink("a.txt", (tmp / "link").utf8_str()));
    ASSERT_EQ(0, ::symlink("sub", (tmp / "dirlink").utf8_str()));
    ASSERT_EQ(0, ::symlink("missing", (tmp / "dangling").utf8_str()));
    ASSERT_EQ(0, ::mkfifo((tmp / "fifo").utf8_str(), 0600));

    std::vector<wxString> names;
    ASSERT_TRUE(fx::ListVaultFiles(tmp.Path(), &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<wxString>{".hidden", "Vault.conf", "a.txt", "b", "link"}), names);

    EXPECT_FALSE(fx::ListVaultFiles(tmp / "missing", &names));
    EXPECT_FALSE(fx::ListVaultFiles(tmp / "a.txt", &names));
}

namespace {

// A vault file's 49-byte header naming `key` (the rest is not read by the listing).
std::string HeaderNaming(const std::string& key)
{
    std::string header(49, 'Z');
    header.replace(0, 17, std::string(17, '\0'));
    header.replace(0, key.size(), key);
    return header;
}

} // namespace

// Listing decides each file's key from its index entry and its header, and
// spots conflict copies; a large vault does this on two threads.  The same
// files give the same rows whether they are alone or among thousands.
TEST_F(VaultIndexTest, ListingShowsTheKeyTheHeaderAgreesWith)
{
    struct Case {
        const char* name;
        const char* entry;   // in vault.conf; null: none
        const char* header;  // the key the header names; null: a file too short for one
        const char* key;     // shown
        const char* conflictOf;
    };
    const std::vector<Case> cases = {
        {"fits.txt", "Work", "Work", "Work", ""},
        {"unindexed.txt", nullptr, "Work", "Work", ""},
        {"stale entry.txt", "Family", "Work", "Work", ""},
        {"foreign.txt", nullptr, "Elsewhere", "Elsewhere (not in keychain)", ""},
        {"plain.md", "Work", "[KeyManager]\nnum", "not a vault file", ""},
        {"!locked", nullptr, "Work", "Work", ""},
        // A key the keychain lacks reads alike with or without the entry.
        {"short.txt", "Family", nullptr, "Family (not in keychain)", ""},
        {"nothing.txt", nullptr, nullptr, "Unknown", ""},
        {"deleted key 1.txt", "Gen", "Gen", "Gen (not in keychain)", ""},
        {"deleted key 2.txt", "Gen", "Gen", "Gen (not in keychain)", ""},
        {"deleted key 3.txt", nullptr, "Gen", "Gen (not in keychain)", ""},
        {"long name.txt", "Quarterly Reports Q3", "Quarterly Report", "Quarterly Reports Q3 (not in keychain)", ""},
        {"renamed key.txt", "Old", "Old", "Old (not in keychain)", ""},
        {"after the renamed.txt", "Work", "Work", "Work", ""},
        {"notes (conflicted copy 2024-01-02 030405).txt", "Work", "Work", "Work", "notes.txt"},
        {"notes.txt", "Work", "Work", "Work", ""},
        {"gone (conflicted copy 2024-01-02 030405).txt", "Work", "Work", "Work", ""},
    };
    const std::vector<fx::KeyRecord> keys = {{"Work", fx::KeyPasswordBased, "pw"}};
    for (const size_t filler : {size_t{0}, size_t{3000}}) {
        SCOPED_TRACE(filler);
        TempDir vault;
        std::string conf = "[FileManager]\n";
        for (const Case& c : cases) {
            WriteBytes(vault / wxString::FromUTF8(c.name), c.header ? HeaderNaming(c.header) + "data" : "short");
            if (c.entry)
                conf += fx::EscapedName(wxString::FromUTF8(c.name)).utf8_string() + "=" + c.entry + "\n";
        }
        // Every third filler file lacks its entry, every fifth has a stale
        // one; every seventh has a key the keychain lacks.
        const auto lacking = [](size_t i) { return i % 7 == 0; };
        for (size_t i = 0; i < filler; ++i) {
            const std::string name = "filler " + std::to_string(i);
            WriteBytes(vault / wxString::FromUTF8(name), HeaderNaming(lacking(i) ? "Gen" : "Work"));
            if (i % 3 != 0)
                conf += fx::EscapedName(wxString::FromUTF8(name)).utf8_string()
                        + (lacking(i) ? "=Gen\n" : i % 5 ? "=Work\n" : "=Family\n");
        }
        WriteBytes(vault / "vault.conf", conf);
        WriteBytes(vault / "vault (conflicted copy 2024-01-02 030405).conf", "[FileManager]\n");

        const fx::VaultIndex index(vault.Path());
        fx::FileListing files;
        ASSERT_TRUE(fx::ListVault(vault.Path(), index, keys, &files));
        ASSERT_EQ(cases.size() + filler, files.size());
        std::map<std::string, const fx::ListedFile*> byName;
        for (const fx::ListedFile& file : files)
            byName[file.name] = &file;
        for (const Case& c : cases) {
            ASSERT_EQ(1u, byName.count(c.name)) << c.name;
            EXPECT_EQ(c.key, byName[c.name]->key) << c.name;
            EXPECT_EQ(c.conflictOf, byName[c.name]->conflictOf) << c.name;
        }
        size_t work = 0;
        for (size_t i = 0; i < filler; ++i)
            work += byName.at("filler " + std::to_string(i))->key == (lacking(i) ? "Gen (not in keychain)" : "Work");
        EXPECT_EQ(filler, work);
    }
}

namespace {

// Collects warnings while it lives.
class Warnings : public wxLog {
public:
    Warnings() : old_(wxLog::SetActiveTarget(this)) {}
    ~Warnings() override { wxLog::SetActiveTarget(old_); }
    std::vector<wxString> said;

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override { said.push_back(msg); }

private:
    wxLog* old_;
};

} // namespace

// Three computers saved at once: the index kept is one computer's, one
// conflict copy holds another's entries, and the third computer's copy had
// the same name and was lost.  A save takes in every copy, writes the key
// each header names where the index has none or another, and leaves alone
// what only looks like a copy.
TEST_F(VaultIndexTest, ASaveHealsTheIndexFromCopiesAndHeaders)
{
    struct Case {
        const char* name;
        const char* entry;   // in vault.conf; null: none
        const char* header;  // null: no header
        bool arrivedLater;   // written after vault.conf
        const char* healed;  // the entry afterwards; null: none
    };
    const Case cases[] = {
        {"a1.bin", "Ann", "Ann", false, "Ann"},
        {"b1.bin", nullptr, "Ben", false, "Ben"},          // in B's copy
        {"c1.bin", nullptr, "Cat", false, "Cat"},          // C's copy was lost
        {"notes.txt", "Ben", "Ann", true, "Ann"},          // Syncthing kept A's file, B's index
        {"kept.txt", "Ben", "Ann", false, "Ann"},          // B's copy says Ann, too
        {"old.txt", "Ben", "Ann", false, "Ben"},           // unchanged since the index: not read
        {"cut.bin", nullptr, "Family Archive 2", false, nullptr},  // cut to 16 bytes: not sure
        {"cut2.bin", "Work", "Family Archive 2", true, nullptr},     // ...the wrong entry goes
        {"plain.md", nullptr, nullptr, false, nullptr},
        {"vault-OLD.conf", nullptr, nullptr, false, nullptr},  // a user's INI file
    };
    std::string conf = "[FileManager]\n";
    for (const Case& c : cases)
        if (c.entry)
            conf += std::string(c.name) + "=" + c.entry + "\n";
    for (const Case& c : cases)
        if (!c.arrivedLater)
            WriteBytes(tmp / c.name, c.header ? HeaderNaming(c.header) + "data" : "[FileManager]\nx.bin=Old\n");
    ::usleep(30000);  // the file system's clock moves on
    WriteBytes(Conf(), conf);
    for (const Case& c : cases)
        if (c.arrivedLater)
            WriteBytes(tmp / c.name, HeaderNaming(c.header) + "data");
    const char* const bCopy = "vault.sync-conflict-20261216-114503-BBBBBBB.conf";
    WriteBytes(tmp / bCopy, "[FileManager]\nb1.bin=Ben\nkept.txt=Ann\na1.bin=Ben\n");
    const char* const dropboxCopy = "vault (Ann (Work)'s conflicted copy 2026-12-16).conf";
    WriteBytes(tmp / dropboxCopy, "[FileManager]\nb1.bin=Other\n");

    std::vector<wxString> listed;
    ASSERT_TRUE(fx::ListVaultFiles(tmp.Path(), &listed));
    for (const char* copy : {bCopy, dropboxCopy})
        EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), copy)) << copy;
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), "vault-OLD.conf"));

    {
        fx::VaultIndex index(tmp.Path());
        index.Record("new.bin", "Ann");
    }
    fx::VaultIndex reread(tmp.Path());
    for (const Case& c : cases)
        EXPECT_EQ(c.healed ? c.healed : "Unknown", reread.KeyFor(c.name)) << c.name;
    for (const char* copy : {bCopy, dropboxCopy})
        EXPECT_FALSE(wxFileName::FileExists(tmp / copy)) << copy << " is merged and goes";
    EXPECT_TRUE(wxFileName::FileExists(tmp / "vault-OLD.conf"));
    // What was there keeps its place; the new entries follow.
    EXPECT_EQ(0u, ReadBytes(Conf()).find("[FileManager]\na1.bin=Ann\nnotes.txt=Ann\nkept.txt=Ann\nold.txt=Ben\n"))
        << ReadBytes(Conf());

    // With the keychain's names, the cut name is completed.
    {
        fx::VaultIndex index(tmp.Path());
        index.KnowKeys({"Family Archive 2026", "Family"});
        index.Record("new.bin", "Ann");
    }
    EXPECT_EQ("Family Archive 2026", fx::VaultIndex(tmp.Path()).KeyFor("cut.bin"));

    // A listing finds old.txt's entry contradicted: the next save reads its header.
    EXPECT_EQ("Ben", fx::VaultIndex(tmp.Path()).KeyFor("old.txt"));
    {
        fx::VaultIndex index(tmp.Path());
        fx::FileListing files;
        ASSERT_TRUE(fx::ListVault(tmp.Path(), index, {}, &files));
        index.Record("new.bin", "Ann");
    }
    EXPECT_EQ("Ann", fx::VaultIndex(tmp.Path()).KeyFor("old.txt"));
}

// An index copy may come before the files it names.  Their entries are
// kept and awaited ("Awaited": name = since when, in seconds) until the file
// comes, or for 30 days; what readers of "FileManager" see is what it always
// held, and an index with nothing awaited is as before, byte for byte.
TEST_F(VaultIndexTest, EntriesOfFilesStillComingAreKeptUntilTheyComeOrAreLongGone)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    const long long day = 24 * 3600;
    WriteBytes(tmp / "here.bin", HeaderNaming("Ann") + "data");
    WriteBytes(Conf(), "[FileManager]\nhere.bin=Ann\nlong gone.bin=Ben\nsoon.bin=Ben\n[Awaited]\nlong\\ gone.bin="
                           + std::to_string(now - 31 * day) + "\nsoon.bin=" + std::to_string(now - 29 * day) + "\n");
    WriteBytes(tmp / "vault.sync-conflict-20261216-114503-CCCCCCC.conf", "[FileManager]\nlate.bin=Cat\nhere.bin=Cat\n");
    {
        fx::VaultIndex index(tmp.Path());
        index.Record("new.bin", "Ann");
    }
    const std::string first = ReadBytes(Conf());
    EXPECT_EQ(0u, first.find("[FileManager]\nhere.bin=Ann\nsoon.bin=Ben\nlate.bin=Cat\nnew.bin=Ann\n[Awaited]\n"
                             "soon.bin=" + std::to_string(now - 29 * day) + "\nlate.bin="))
        << first;
    EXPECT_FALSE(wxFileName::FileExists(tmp / "vault.sync-conflict-20261216-114503-CCCCCCC.conf"));
    EXPECT_EQ("Cat", fx::VaultIndex(tmp.Path()).KeyFor("late.bin"));

    // Still not there: still awaited.  Then both come, one with another key.
    { fx::VaultIndex(tmp.Path()).Record("new.bin", "Ann"); }
    EXPECT_EQ(first, ReadBytes(Conf()));
    WriteBytes(tmp / "late.bin", HeaderNaming("Cat") + "data");
    WriteBytes(tmp / "soon.bin", HeaderNaming("Dan") + "data");
    { fx::VaultIndex(tmp.Path()).Record("new.bin", "Ann"); }
    EXPECT_EQ("[FileManager]\nhere.bin=Ann\nsoon.bin=Dan\nlate.bin=Cat\nnew.bin=Ann\n", ReadBytes(Conf()));
}

// A conflict copy of the index far larger than a large vault's index is
// not read (it would hold the folder locked for seconds, in hundreds of
// MiB): it is left where it is and said once.
TEST_F(VaultIndexTest, AnOversizedIndexCopyIsLeftAndSaidOnce)
{
    const char* const copy = "vault.sync-conflict-20261216-114503-DDDDDDD.conf";
    std::string big = "[FileManager]\nb.bin=Ben\n";
    big += std::string(fx::VaultIndex::kMostCopyBytes, '#');
    big += "\n";
    WriteBytes(tmp / copy, big);
    WriteBytes(tmp / "b.bin", "short");
    Warnings warnings;
    {
        fx::VaultIndex index(tmp.Path());
        index.Record("a.bin", "Ann");
        index.Record("c.bin", "Ann");
    }
    EXPECT_EQ("[FileManager]\na.bin=Ann\nc.bin=Ann\n", ReadBytes(Conf()));
    EXPECT_EQ(big.size(), ReadBytes(tmp / copy).size());
    ASSERT_EQ(1u, warnings.said.size());
    EXPECT_NE(wxNOT_FOUND, warnings.said[0].Find(copy)) << warnings.said[0];
    EXPECT_NE(wxNOT_FOUND, warnings.said[0].Find("larger than 8 MiB")) << warnings.said[0];
}

// A batch saves every second: the pass over every file's entry runs on an
// index's first save and then at most every 10 s, but what a conflict copy
// of the index names is checked against its header on every save.
TEST_F(VaultIndexTest, LaterSavesOfABatchCheckWhatCopiesName)
{
    WriteBytes(tmp / "kept.txt", HeaderNaming("Ann") + "data");
    WriteBytes(tmp / "quiet.txt", HeaderNaming("Ann") + "data");
    ::usleep(30000);
    WriteBytes(Conf(), "[FileManager]\nkept.txt=Ben\nquiet.txt=Ben\n");
    fx::VaultIndex index(tmp.Path());
    index.Record("a.bin", "Ann");  // the pass: both files older than the index
    EXPECT_EQ("Ben", fx::VaultIndex(tmp.Path()).KeyFor("kept.txt"));
    WriteBytes(tmp / "vault.sync-conflict-20261216-114503-EEEEEEE.conf", "[FileManager]\nkept.txt=Ann\n");
    WriteBytes(tmp / "unindexed.txt", HeaderNaming("Cat") + "data");
    index.Record("b.bin", "Ann");
    EXPECT_EQ("[FileManager]\nkept.txt=Ann\nquiet.txt=Ben\na.bin=Ann\nb.bin=Ann\n", ReadBytes(Conf()));
    // The next object's first save takes the new file in.
    fx::VaultIndex(tmp.Path()).Record("c.bin", "Ann");
    EXPECT_EQ("Cat", fx::VaultIndex(tmp.Path()).KeyFor("unindexed.txt"));
}
