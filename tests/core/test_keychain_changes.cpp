// SPDX-License-Identifier: Apache-2.0
// The keychain as several programs share it: reading never invents, drops or
// changes a key; every change is a transaction that keeps the others' keys.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>

#include "core/crypto/Crypto.h"
#include "core/keys/KeyStore.h"
#include "core/config/KeychainKeys.h"
#include "support/KeychainText.h"
#include "support/TempDir.h"

namespace {

const char kGen[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

std::vector<wxString> Names(const fx::KeyStore& s)
{
    std::vector<wxString> names;
    for (const fx::KeyRecord& r : s.Records())
        names.push_back(r.name);
    return names;
}

// Every name in a folder, hidden ones included.
std::vector<std::string> Entries(const wxString& dir)
{
    std::vector<std::string> names;
    wxDir d(dir);
    wxString name;
    for (bool more = d.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = d.GetNext(&name))
        names.push_back(name.utf8_string());
    std::sort(names.begin(), names.end());
    return names;
}

class KeychainChanges : public ::testing::Test {
protected:
    void SetUp() override { fx::RegisterCrypto(); }
    wxString Path() const { return dir_ / "Ferrox.conf"; }
    TempDir dir_;
};

} // namespace

// Malformed keychains: which keys are listed, and which survive a change.
TEST_F(KeychainChanges, MalformedKeychainsKeepEveryKey)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<wxString> listed;
        std::vector<wxString> afterCreate;  // names in the file after creating "New", in order
    };
    const Case cases[] = {
        {"no key group", KeychainText().Group("General").Entry("sizeX", "1"), {}, {"New"}},
        {"count not a number", KeychainText().NumKeys("abc").Key(0, {"A", 0, "a"}), {"A"}, {"A", "New"}},
        {"empty count", KeychainText().NumKeys("").Key(0, {"A", 0, "a"}), {"A"}, {"A", "New"}},
        {"count too big", KeychainText().NumKeys("2147483648").Key(0, {"A", 0, "a"}), {"A"}, {"A", "New"}},
        {"huge count", KeychainText().NumKeys(99999999).Key(0, {"A", 0, "a"}), {"A"}, {"A", "New"}},
        {"negative count", KeychainText().NumKeys(-2).Key(0, {"A", 0, "a"}), {"A"}, {"A", "New"}},
        {"count without groups", KeychainText().NumKeys(4), {}, {"New"}},
        {"gap in the numbers", KeychainText().NumKeys(3).Key(0, {"A", 0, "a"}).Key(2, {"C", 0, "c"}),
         {"A", "C"}, {"A", "C", "New"}},
        {"numbers out of order", KeychainText().NumKeys(2).Key(10, {"J", 0, "j"}).Key(2, {"B", 0, "b"}),
         {"B", "J"}, {"B", "J", "New"}},
        {"group without a name is kept", KeychainText().NumKeys(2).Key(0, {"A", 0, "a"})
             .Group("KeyManager/Key1").Entry("password", "p"), {"A"}, {"A", "", "New"}},
        {"type 2 stays generated", KeychainText().NumKeys(1).Key(0, {"G", 2, kGen}), {"G"}, {"G", "New"}},
        {"type not a number is password-based", KeychainText().NumKeys(1).Group("KeyManager/Key0")
             .Entry("type", "x").Entry("name", "P").Entry("password", "p"), {"P"}, {"P", "New"}},
        {"bad key text is kept", KeychainText().NumKeys(2).Key(0, {"Bad", 1, "AAAA"}).Key(1, {"A", 0, "a"}),
         {"A"}, {"Bad", "A", "New"}},
        {"long names as left by an import",
         KeychainText().NumKeys(2).Key(0, {"ABCDEFGHIJKLMNOP-one", 0, "1"}).Key(1, {"ABCDEFGHIJKLMNOP-two", 0, "2"}),
         {"ABCDEFGHIJKLMNOP-one", "ABCDEFGHIJKLMNOP-two"}, {"ABCDEFGHIJKLMNOP-one", "ABCDEFGHIJKLMNOP-two", "New"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.text.empty())
            WriteBytes(Path(), c.text);
        fx::KeyStore store(Path());
        ASSERT_TRUE(store.Load());
        EXPECT_EQ(c.listed, Names(store));
        ASSERT_TRUE(store.Create("New", fx::KeyPasswordBased, "pw").saved);

        // The file now: dense groups, numKeys = n, every old record unchanged.
        auto disk = fx::ParseConfig(wxString::FromUTF8(ReadBytes(Path())));
        disk->SetExpandEnvVars(false);
        EXPECT_EQ(static_cast<long>(c.afterCreate.size()), disk->ReadLong(fx::kNumKeysKey, -1));
        for (size_t i = 0; i < c.afterCreate.size(); ++i)
            EXPECT_EQ(c.afterCreate[i], disk->Read(fx::KeyNameKey(int(i)), ""));
        EXPECT_FALSE(disk->HasGroup(fx::KeyGroup(int(c.afterCreate.size()))));
        ::unlink(Path().fn_str());
    }
}

// Key files: which keys an import adds, and what it says about the rest.
TEST_F(KeychainChanges, MalformedKeyFilesAddOnlyUsableKeys)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<wxString> added;
        bool skippedMessage;
        std::vector<wxString> refused;
    };
    const Case cases[] = {
        {"huge count, one group", KeychainText().NumKeys(99999999).Key(0, {"A", 0, "a"}), {"A"}, false, {}},
        {"count without groups", KeychainText().NumKeys(4), {}, false, {}},
        {"groups without count", KeychainText().Key(0, {"A", 0, "a"}).Key(1, {"B", 1, kGen}), {"A", "B"}, false, {}},
        {"no name, bad key text", KeychainText().NumKeys(3).Group("KeyManager/Key0").Entry("password", "p")
             .Key(1, {"Bad", 1, "AAAA"}).Key(2, {"C", 0, "c"}), {"C"}, true, {}},
        {"long name", KeychainText().Keys({{"0123456789abcdefXYZ", 0, "l"}, {"D", 0, "d"}}), {"D"}, false,
         {"0123456789abcdefXYZ"}},
        {"same first 16 bytes as a key present", KeychainText().Keys({{"ExistingLongName", 0, "x"}}), {}, false,
         {"ExistingLongName"}},
        {"not UTF-8 line: the other keys come", KeychainText().NumKeys(2).Key(0, {"E", 0, "e"})
             .Group("KeyManager/Key1").Raw("name=\xff\xfe\npassword=p\n"), {"E"}, true, {}},
    };
    const wxString keyFile = dir_ / "drop.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeychainText().Keys({{"ExistingLongName16bytes!-suffix", 0, "o"}}).WriteTo(Path());
        // The existing long name begins with "ExistingLongName".
        WriteBytes(keyFile, c.file);
        fx::KeyStore store(Path());
        ASSERT_TRUE(store.Load());
        const fx::KeyStore::ImportResult r = store.Import(keyFile);
        EXPECT_EQ(c.added, r.added);
        EXPECT_EQ(c.skippedMessage, !r.skipped.empty()) << r.skipped.text;
        EXPECT_EQ(c.refused, r.refusedNames);
        fx::KeyStore again(Path());
        again.Load();
        EXPECT_EQ(1 + c.added.size(), again.Records().size());
    }
}

TEST_F(KeychainChanges, NotUtf8KeychainIsReadOnly)
{
    const std::string text = KeychainText().Keys({{wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f"), 0,
                                                   wxString::FromUTF8("p\xc3\xa4ss")}})
                                 .Group("General").Raw("note=caf\xe9\n");
    WriteBytes(Path(), text);
    fx::KeyStore store(Path());
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(1, store.Count());
    EXPECT_EQ(wxString::FromUTF8("p\xc3\xa4ss"), store.Records()[0].password);  // not read as Latin-1
    EXPECT_EQ(8, store.BadLine());

    const fx::KeyChange change = store.Create("New", fx::KeyPasswordBased, "pw");
    EXPECT_FALSE(change.saved);
    EXPECT_EQ(fx::ConfigStatus::NotUtf8, change.status);
    EXPECT_TRUE(change.message.text.Contains("line 8")) << change.message.text;
    EXPECT_TRUE(change.message.text.Contains(Path())) << change.message.text;
    EXPECT_EQ(text, ReadBytes(Path()));
    EXPECT_EQ(1, store.Count()) << "a change not saved is not applied in memory";
}

TEST_F(KeychainChanges, FailedSavesLeaveNoTemporaryFile)
{
    // The keychain's path is a directory: the new file cannot replace it.
    ASSERT_TRUE(MakeDir(Path()));
    fx::KeyStore store(Path());
    store.Load();
    const fx::KeyChange change = store.Create("A", fx::KeyPasswordBased, "pw");
    EXPECT_FALSE(change.saved);
    EXPECT_NE(fx::ConfigStatus::Ok, change.status);
    EXPECT_FALSE(change.message.empty());
    EXPECT_EQ(std::vector<std::string>{"Ferrox.conf"}, Entries(dir_.Path()));
    EXPECT_EQ(0, store.Count());
}

TEST_F(KeychainChanges, VanishedKeychainIsNotMadeAnew)
{
    KeychainText().Keys({{"A", 0, "a"}}).WriteTo(Path());
    fx::KeyStore store(Path());
    ASSERT_TRUE(store.Load());
    ::unlink(Path().fn_str());
    const fx::KeyChange change = store.Create("B", fx::KeyPasswordBased, "b");
    EXPECT_EQ(fx::ConfigStatus::Vanished, change.status);
    EXPECT_FALSE(wxFileExists(Path()));
}

TEST_F(KeychainChanges, SymlinkedKeychainIsWrittenThrough)
{
    ASSERT_TRUE(MakeDir(dir_ / "real"));
    const wxString target = dir_ / "real/Ferrox.conf";
    KeychainText().Keys({{"A", 0, "a"}}).WriteTo(target);
    ASSERT_EQ(0, ::symlink(target.fn_str(), Path().fn_str()));
    fx::KeyStore store(Path());
    ASSERT_TRUE(store.Load());
    ASSERT_TRUE(store.Create("B", fx::KeyPasswordBased, "b").saved);
    struct stat st {};
    ASSERT_EQ(0, ::lstat(Path().fn_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    fx::KeyStore real(target);
    real.Load();
    EXPECT_EQ((std::vector<wxString>{"A", "B"}), Names(real));
}

// Edits and deletes work on the key as it is on disk, and never on a key
// another program changed meanwhile.
TEST_F(KeychainChanges, EditAndDeleteRefuseAKeyChangedMeanwhile)
{
    KeychainText().Keys({{"A", 0, "a"}, {"B", 0, "b"}}).WriteTo(Path());
    fx::KeyStore window(Path()), other(Path());
    window.Load();
    other.Load();
    ASSERT_TRUE(other.Edit(other.Records()[0], {"A", 0, "changed"}).saved);
    ASSERT_TRUE(other.Create("C", fx::KeyGenerated, wxString()).saved);

    const fx::KeyChange edit = window.Edit(window.Records()[0], {"A", 0, "mine"});
    EXPECT_FALSE(edit.saved);
    EXPECT_EQ("Key Changed", edit.message.caption);
    const fx::KeyChange remove = window.Remove(window.Records()[0]);
    EXPECT_FALSE(remove.saved);

    // The key not touched by the other program can be deleted; C stays.
    ASSERT_TRUE(window.Remove(*window.FindKey("B")).saved);
    EXPECT_EQ((std::vector<wxString>{"A", "C"}), Names(window));
    EXPECT_EQ(wxString("changed"), window.FindKey("A")->password);
}

TEST(KeyRule, OneRuleForNewKeys)
{
    const std::vector<fx::KeyRecord> present = {{"Home", 0, "h"}, {"0123456789abcdef-long", 0, "l"}};
    struct Case { const char* name; int type; const char* password; fx::KeyRefusal refusal; };
    const Case cases[] = {
        {"Work", 0, "pw", fx::KeyRefusal::None},
        {"home", 0, "pw", fx::KeyRefusal::None},
        {"Gen", 1, "", fx::KeyRefusal::None},  // generated keys ignore the password
        {"", 0, "pw", fx::KeyRefusal::EmptyName},
        {"Home", 0, "pw", fx::KeyRefusal::NotUnique},
        {"0123456789abcdefg", 0, "pw", fx::KeyRefusal::NameTooLong},
        {"0123456789abcdef", 0, "pw", fx::KeyRefusal::SameStart},
        {"Work", 0, "", fx::KeyRefusal::EmptyPassword},
    };
    for (const Case& c : cases) {
        const fx::KeyRecord key{c.name, c.type, c.password};
        EXPECT_EQ(static_cast<int>(c.refusal), static_cast<int>(fx::CheckNewKey(present, key))) << c.name;
        if (c.refusal != fx::KeyRefusal::None) {
            EXPECT_FALSE(fx::RefusalMessage(c.refusal, c.name, false).text.empty());
        }
    }
}

TEST(PasswordNote, OnlyWhenNotEveryCharacterCounts)
{
    struct Case { const char* utf8; const char* note; };
    const Case cases[] = {
        {"plain ascii", ""},
        {"", ""},
        {"caf\xc3\xa9", "Only the first 3 of its 4 characters count"},          // 5 bytes, 4 hashed
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "Only the first 2 of its 4 characters count"},
        {"a\xe2\x82\xac", "Only the first 1 of its 2 characters count"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wxString(c.note), fx::PasswordCountNote(wxString::FromUTF8(c.utf8))) << c.utf8;
}
