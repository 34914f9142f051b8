// SPDX-License-Identifier: Apache-2.0
// The key a listed file shows, from its index entry, its header and the
// keychain (ShownKey, a table of cases), and the listing of real folders:
// "no entry" told apart from an entry of a key named "Unknown", names kept
// as the folder holds them.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/TempDir.h"
#include "core/keys/KeyStore.h"
#include "core/vault/VaultIndex.h"
#include "core/vault/VaultListing.h"

namespace {

using fx::HeaderSays;

// A key-name field of 16 bytes: "Quarterly Reports Q3" cut to what a header holds.
constexpr const char kCutField[] = "Quarterly Report";
// 15 bytes and the first byte of a two-byte character.
constexpr const char kCutInCharacter[] = "Reisekosten 202\xC3";

TEST(ShownKey, FromEntryHeaderAndKeychain)
{
    struct Case {
        const char* what;
        std::optional<std::string_view> entry;
        HeaderSays header;
        std::vector<std::string> keychain;
        const char* shown;  // as a list of lines prints it (see PrintableName)
        bool contradicts;   // the header contradicts the entry
    };
    const HeaderSays unreadable = HeaderSays::Unreadable();
    const HeaderSays work = HeaderSays::Names("Work");
    const std::vector<std::string> none;
    const std::vector<std::string> both = {"Work", "Family"};
    const Case cases[] = {
        {"no entry, no header", std::nullopt, unreadable, both, "Unknown", false},
        {"entry, no header", "Work", unreadable, both, "Work", false},
        {"entry the keychain lacks, no header", "Work", unreadable, none, "Work (not in keychain)", false},
        {"entry fits the header", "Work", work, both, "Work", false},
        {"entry fits, keychain lacks it", "Work", work, none, "Work (not in keychain)", false},
        {"no entry: the header's key", std::nullopt, work, both, "Work", false},
        {"no entry, header's key not in keychain", std::nullopt, work, none, "Work (not in keychain)", false},
        {"the header contradicts the entry", "Family", work, both, "Work", true},
        {"contradicted, header's key missing", "Family", work, {"Family"}, "Work (not in keychain)", true},
        {"not a vault file, whatever the entry", "Work", HeaderSays::NotVaultFile(), both, "not a vault file", false},
        {"not a vault file, no entry", std::nullopt, HeaderSays::NotVaultFile(), none, "not a vault file", false},
        // A key named "Unknown" is a key like any other; no entry is none.
        {"entry Unknown, in keychain", "Unknown", unreadable, {"Unknown"}, "Unknown", false},
        {"entry Unknown, not in keychain", "Unknown", unreadable, both, "Unknown (not in keychain)", false},
        {"header Unknown, no entry", std::nullopt, HeaderSays::Names("Unknown"), {"Unknown"}, "Unknown", false},
        {"entry Unknown, header Work", "Unknown", work, {"Unknown", "Work"}, "Work", true},
        {"an empty entry", "", unreadable, both, " (not in keychain)", false},
        // A long name is stored cut to 16 bytes.
        {"long entry fits its cut field", "Quarterly Reports Q3", HeaderSays::Names(kCutField),
         {"Quarterly Reports Q3"}, "Quarterly Reports Q3", false},
        {"long entry, keychain lacks it", "Quarterly Reports Q3", HeaderSays::Names(kCutField), none,
         "Quarterly Reports Q3 (not in keychain)", false},
        {"cut field, one key fits", std::nullopt, HeaderSays::Names(kCutField),
         {"Work", "Quarterly Reports Q3"}, "Quarterly Reports Q3", false},
        {"cut field, several keys fit", std::nullopt, HeaderSays::Names(kCutField),
         {"Quarterly Reports Q3", "Quarterly Reports Q4"}, "Quarterly Report\xE2\x80\xA6", false},
        {"cut field, no key fits", std::nullopt, HeaderSays::Names(kCutField), {"Quarterly", "Work"},
         "Quarterly Report (not in keychain)", false},
        {"a shorter entry is no fit", "Quarterly", HeaderSays::Names(kCutField), {"Quarterly"},
         "Quarterly Report (not in keychain)", true},
        {"field cut inside a character, key fits", std::nullopt, HeaderSays::Names(kCutInCharacter),
         {"Reisekosten 202\xC3\xA4"}, "Reisekosten 202\xC3\xA4", false},
        {"field cut inside a character, no key", std::nullopt, HeaderSays::Names(kCutInCharacter), none,
         "Reisekosten 202 (not in keychain)", false},
        {"UTF-8 name", "B\xC3\xBCro", HeaderSays::Names("B\xC3\xBCro"), {"B\xC3\xBCro"}, "B\xC3\xBCro", false},
        // Control characters come from the index alone (a header naming one
        // is no vault file's); a list of lines shows them as escapes.
        {"entry with a line break", "Work\nEvil", unreadable, both, "Work\\nEvil (not in keychain)", false},
        {"entry with a line break, in keychain", "Work\nEvil", unreadable, {"Work\nEvil"}, "Work\\nEvil", false},
        {"entry with an escape, contradicted", "Work\x1b[2J", work, both, "Work", true},
        {"entry with a backslash", "back\\slash", unreadable, {"back\\slash"}, "back\\\\slash", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = fx::ShownKey(c.entry, c.header, c.keychain);
        EXPECT_EQ(c.shown, fx::PrintableName(wxString::FromUTF8(shown.data(), shown.size())).utf8_string());
        EXPECT_EQ(c.contradicts, fx::EntryContradictsHeader(c.entry, c.header));
    }
}

TEST(ShownKey, AConflictCopySaysWhichFileItCopies)
{
    EXPECT_EQ("conflict copy of notes.txt", fx::ConflictCopyText("notes.txt"));
    EXPECT_EQ("Work (conflict copy of 50%s.txt)", fx::KeyCellText("Work", "50%s.txt"));
    EXPECT_EQ("Work", fx::KeyCellText("Work", ""));
}

// A vault file's 49-byte header naming `key` (the listing reads no further).
std::string HeaderNaming(const std::string& key)
{
    std::string header(49, 'Z');
    header.replace(0, 17, std::string(17, '\0'));
    header.replace(0, key.size(), key);
    return header;
}

// A file whose name is bytes that need not be text.
void WriteNamed(const wxString& dir, const std::string& name, const std::string& bytes)
{
    std::ofstream(dir.utf8_string() + "/" + name, std::ios::binary) << bytes;
}

std::vector<fx::KeyRecord> Keychain(const std::vector<const char*>& names)
{
    std::vector<fx::KeyRecord> keys;
    for (const char* name : names)
        keys.push_back({wxString::FromUTF8(name), fx::KeyPasswordBased, "pw"});
    return keys;
}

std::map<std::string, fx::ListedFile> Listed(const wxString& dir, const fx::VaultIndex& index,
                                             const std::vector<fx::KeyRecord>& keys)
{
    fx::FileListing files;
    EXPECT_TRUE(fx::ListVault(dir, index, keys, &files));
    std::map<std::string, fx::ListedFile> byName;
    for (const fx::ListedFile& file : files)
        byName.emplace(file.name, file);
    EXPECT_EQ(files.size(), byName.size()) << "a file listed twice";
    return byName;
}

// The index's entry "Unknown" is a key of that name, not the lack of an
// entry: without such a key in the keychain it is marked as missing, and
// one that its header contradicts is corrected by the next save.
TEST(Listing, AnEntryNamedUnknownIsAKeyLikeAnyOther)
{
    TempDir vault;
    WriteBytes(vault / "short.txt", "short");
    WriteBytes(vault / "no entry.txt", "short");
    WriteBytes(vault / "header Work.txt", HeaderNaming("Work") + "data");
    WriteBytes(vault / "header Unknown.txt", HeaderNaming("Unknown") + "data");
    ::usleep(30000);  // the index is newer than the files: a save reads no header by itself
    WriteBytes(vault / "vault.conf",
               "[FileManager]\nshort.txt=Unknown\nheader\\ Work.txt=Unknown\nheader\\ Unknown.txt=Unknown\n");

    struct Keys {
        std::vector<const char*> keychain;
        std::map<std::string, std::string> shown;
    };
    const Keys keychains[] = {
        {{"Work", "Unknown"},
         {{"short.txt", "Unknown"}, {"no entry.txt", "Unknown"}, {"header Work.txt", "Work"},
          {"header Unknown.txt", "Unknown"}}},
        {{"Work"},
         {{"short.txt", "Unknown (not in keychain)"}, {"no entry.txt", "Unknown"}, {"header Work.txt", "Work"},
          {"header Unknown.txt", "Unknown (not in keychain)"}}},
    };
    for (const Keys& k : keychains) {
        SCOPED_TRACE(k.keychain.size());
        const fx::VaultIndex index(vault.Path());
        std::map<std::string, std::string> shown;
        for (const auto& [name, file] : Listed(vault.Path(), index, Keychain(k.keychain)))
            shown[name] = file.key;
        EXPECT_EQ(k.shown, shown);
    }

    {
        fx::VaultIndex index(vault.Path());
        Listed(vault.Path(), index, Keychain({"Work"}));  // what it tells the index counts here
        index.Record("new.txt", "Work");
    }
    const fx::VaultIndex reread(vault.Path());
    EXPECT_EQ(std::optional<wxString>("Work"), reread.EntryFor("header Work.txt"));
    EXPECT_EQ(std::optional<wxString>("Unknown"), reread.EntryFor("short.txt"));
    EXPECT_EQ(std::optional<wxString>("Unknown"), reread.EntryFor("header Unknown.txt"));
    EXPECT_EQ(std::nullopt, reread.EntryFor("no entry.txt"));
}

// Names and keys are listed as the folder and the index hold them, in
// UTF-8; a name that is no UTF-8 cannot be addressed again and is left out,
// as are the index and its sync copies.  A conflict copy names its original
// when that file is there.  Among thousands of files (helper threads read
// the headers) the rows are the same.
TEST(Listing, NamesAreListedAsTheFolderHoldsThem)
{
    for (const size_t filler : {size_t{0}, size_t{5000}}) {
        SCOPED_TRACE(filler);
        TempDir vault;
        const std::string buero = "B\xC3\xBCro";
        const std::string notes = "Notizen \xE2\x80\x94 \xC3\xA4\xC3\xB6\xC3\xBC.txt";
        const std::string copy = "Notizen \xE2\x80\x94 \xC3\xA4\xC3\xB6\xC3\xBC (conflicted copy 2024-01-02 030405).txt";
        WriteNamed(vault.Path(), notes, HeaderNaming(buero) + "data");
        WriteNamed(vault.Path(), copy, HeaderNaming(buero) + "data");
        WriteNamed(vault.Path(), "\xE6\x97\xA5\xE8\xA8\x98.txt", "short");
        WriteNamed(vault.Path(), "latin1 \xE4.txt", HeaderNaming("Work") + "data");
        WriteNamed(vault.Path(), "vault (conflicted copy 2024-01-02 030405).conf", "[FileManager]\n");
        std::string conf = "[FileManager]\n\xE6\x97\xA5\xE8\xA8\x98.txt=" + buero + "\n";
        for (size_t i = 0; i < filler; ++i) {
            const std::string name = "filler " + std::to_string(i);
            WriteNamed(vault.Path(), name, HeaderNaming(i % 2 ? "Work" : buero));
            if (i % 3)
                conf += "filler\\ " + std::to_string(i) + "=Work\n";
        }
        WriteNamed(vault.Path(), "vault.conf", conf);

        const fx::VaultIndex index(vault.Path());
        const auto listed = Listed(vault.Path(), index, Keychain({"Work", "B\xC3\xBCro"}));
        ASSERT_EQ(3 + filler, listed.size());
        ASSERT_EQ(1u, listed.count(notes));
        EXPECT_EQ(buero, listed.at(notes).key);
        EXPECT_EQ("", listed.at(notes).conflictOf);
        ASSERT_EQ(1u, listed.count(copy));
        EXPECT_EQ(buero, listed.at(copy).key);
        EXPECT_EQ(notes, listed.at(copy).conflictOf);
        ASSERT_EQ(1u, listed.count("\xE6\x97\xA5\xE8\xA8\x98.txt"));
        EXPECT_EQ(buero, listed.at("\xE6\x97\xA5\xE8\xA8\x98.txt").key);
        size_t right = 0;
        for (size_t i = 0; i < filler; ++i)
            right += listed.at("filler " + std::to_string(i)).key == (i % 2 ? "Work" : buero);
        EXPECT_EQ(filler, right);
    }
}

// A listing is added to what the caller holds; a folder that cannot be
// read says why.
TEST(Listing, AppendsToTheListingAndSaysWhyAFolderCannotBeRead)
{
    TempDir vault;
    WriteBytes(vault / "a.txt", HeaderNaming("Work") + "data");
    fx::FileListing files{{"before", "Work", ""}};
    const fx::VaultIndex index(vault.Path());
    ASSERT_TRUE(fx::ListVault(vault.Path(), index, Keychain({"Work"}), &files));
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ("before", files[0].name);
    EXPECT_EQ("a.txt", files[1].name);
    EXPECT_EQ("Work", files[1].key);

    errno = 0;
    EXPECT_FALSE(fx::ListVault(vault / "missing", fx::VaultIndex(vault / "missing"), {}, &files));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(2u, files.size());
}

} // namespace
