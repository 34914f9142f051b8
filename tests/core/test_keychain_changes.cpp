// SPDX-License-Identifier: Apache-2.0
// The keychain as several programs share it: reading never invents, drops or
// changes a key; every change is a transaction that keeps the others' keys.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>
#include <wx/dir.h>

#include "core/crypto/Crypto.h"
#include "core/keys/KeyStore.h"
#include "core/config/KeychainKeys.h"
#include "core/config/Keychain.h"
#include "core/config/ConfigDocument.h"
#include "core/config/SharedConfig.h"
#include "core/config/UpdateSetting.h"
#include "core/config/VaultRegistry.h"
#include "core/config/WindowGeometry.h"
#include "support/KeychainText.h"
#include "support/Folder.h"
#include "support/TempDir.h"

namespace {

// Writes keychains by hand into a temporary folder, lets the stores and setting writers change
// them, and then compares the bytes or reads the file again. A KeyStore lists keys as they were
// when it loaded, but each change is made against the file as it is on disk, so two stores on one
// path play two programs. Refused changes must leave both the file and the store's list alone. The
// last two tests need no file and check the rule for new keys and the note on passwords. kGen is
// key text that a generated key is accepted with.
const char kGen[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// Keeps the store's order, so a comparison with an expected list checks the order as well as the
// names.
std::vector<wxString> Names(const fx::KeyStore& s)
{
    std::vector<wxString> names;
    for (const fx::KeyRecord& r : s.Records())
        names.push_back(r.name);
    return names;
}

class KeychainChanges : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so registering must bear being repeated within one
    // process.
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
    // The groups found decide what is listed, and numKeys is not relied on: 4 without groups lists
    // nothing, and -2 with Key0 still lists A. Numbers are compared as numbers, so Key2 comes
    // before Key10, although text order would put it after. A record that cannot be used, for want
    // of a name or with bad key text, is left out of the list but keeps its place in the file.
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
        // The fallback of -1 equals no expected count, so a missing numKeys fails here.
        EXPECT_EQ(static_cast<long>(c.afterCreate.size()), disk->ReadLong(fx::kNumKeysKey, -1));
        for (size_t i = 0; i < c.afterCreate.size(); ++i)
            EXPECT_EQ(c.afterCreate[i], disk->Read(fx::KeyNameKey(int(i)), ""));
        // No group may be left past the last one. In the case with a gap, Key0 and Key2 become
        // Key0 and Key1, New becomes Key2, and Key3 must not exist.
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
    // An import reports in two ways. Records that cannot be used, such as one without a name, with
    // bad key text or with a line that is not UTF-8, are told of in the skipped message. Good keys
    // whose names break the rule for new keys are listed in refusedNames. "ExistingLongName" is
    // exactly 16 bytes, so it is short enough, but it equals the first 16 bytes of the key already
    // present.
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
        // Written anew for each case, so keys imported by the case before are gone.
        KeychainText().Keys({{"ExistingLongName16bytes!-suffix", 0, "o"}}).WriteTo(Path());
        // The existing long name begins with "ExistingLongName".
        WriteBytes(keyFile, c.file);
        fx::KeyStore store(Path());
        ASSERT_TRUE(store.Load());
        const fx::KeyStore::ImportResult r = store.Import(keyFile);
        EXPECT_EQ(c.added, r.added);
        EXPECT_EQ(c.skippedMessage, !r.skipped.empty()) << r.skipped.text;
        EXPECT_EQ(c.refused, r.refusedNames);
        // A second store reads the file itself, which shows that the import reached the disk: the
        // one key already there plus those added, so 1 + 2 = 3 for the file without a count.
        fx::KeyStore again(Path());
        again.Load();
        EXPECT_EQ(1 + c.added.size(), again.Records().size());
    }
}

// Keychains with bytes the toolkit cannot hold, or would take in more than
// one way: the keys it reads one way are listed as the toolkit reads them,
// a key a fault touches is not used, and every change is refused with the
// file and line named, the file left byte for byte.
TEST_F(KeychainChanges, KeychainsWithAFaultAreOnlyRead)
{
    const std::string gen = KeychainText().Key(0, {"P", 1, kGen});
    // Where the fault lies decides what is listed. A bad line in General leaves the key P in use,
    // while one inside a key's own group takes that key out and spares the others, so G is listed
    // beside the faulty L. The zero-byte case gives its length of 14, since the text would
    // otherwise end at the NUL.
    const struct {
        const char* what;
        std::string text;
        std::vector<wxString> listed;
        int line;
    } cases[] = {
        {"above U+10FFFF", "[General]\nn=\xf4\x90\x80\x80\n[KeyManager]\n" + gen, {"P"}, 2},
        {"Latin-1 password", "[KeyManager/Key0]\ntype=0\nname=L\npassword=p\xe4ssw\xf6rd\n" + KeychainText().Key(1, {"G", 1, kGen}).Bytes(),
         {"G"}, 4},
        {"UTF-8 keys, Latin-1 elsewhere",
         KeychainText().Keys({{wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f"), 0, wxString::FromUTF8("p\xc3\xa4ss")}})
             .Group("General").Raw("note=caf\xe9\n"),
         {wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f")}, 8},
        {"password with a capital P", "[KeyManager/Key0]\ntype=0\nname=C\nPassword=secret\n", {}, 4},
        {"password twice", "[KeyManager/Key0]\ntype=0\nname=D\npassword=old\npassword=new\n", {}, 5},
        {"a line that is no entry", gen + "not an entry\n", {}, 5},
        {"key group in other letter case", "[KeyManager/key0]\ntype=1\nname=P\npassword=" + std::string(kGen) + "\n", {}, 1},
        {"an empty name", gen + "[General]\n=x\n", {"P"}, 6},
        {"a zero byte", gen + std::string("[General]\nx=\0\n", 14), {"P"}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path(), c.text);
        fx::KeyStore store(Path());
        ASSERT_TRUE(store.Load());
        EXPECT_EQ(c.listed, Names(store));
        EXPECT_EQ(c.line, store.BadLine());
        // What is listed is what the toolkit reads (where it can read the file).
        if (c.text.find('\0') == std::string::npos && fx::StrictUtf8(c.text.data(), c.text.size())) {
            // Only text that is valid UTF-8 and has no zero byte gets here: FromUTF8 gives an
            // empty string for bad bytes, and the comparison would then find no key.
            auto toolkit = fx::ParseConfig(wxString::FromUTF8(c.text.data(), c.text.size()));
            for (const fx::KeyRecord& r : store.Records()) {
                bool found = false;
                // Group numbers are searched, because a key's place in the list need not be its
                // number: G is listed first but stands in Key1. Name and password have to match
                // within the same group.
                for (int i = 0; i < 4 && !found; ++i)
                    found = fx::ReadVerbatim(toolkit.get(), fx::KeyNameKey(i), "") == r.name
                            && fx::ReadVerbatim(toolkit.get(), fx::KeyPasswordKey(i), "") == r.password;
                EXPECT_TRUE(found) << r.name;
            }
        }
        const std::vector<wxString> problems = store.TakeProblems();
        ASSERT_FALSE(problems.empty());
        EXPECT_TRUE(problems[0].Contains(Path()) && problems[0].Contains(wxString::Format("line %d", c.line)))
            << problems[0];

        const fx::KeyChange created = store.Create("New", fx::KeyGenerated, wxString());
        EXPECT_FALSE(created.saved);
        EXPECT_EQ(fx::ConfigStatus::Faulty, created.status);
        EXPECT_TRUE(created.message.text.Contains(Path())) << created.message.text;
        EXPECT_TRUE(created.message.text.Contains(wxString::Format("line %d", c.line))) << created.message.text;
        // Some cases list no key at all, and then there is no record to edit or remove.
        if (!store.Records().empty()) {
            EXPECT_FALSE(store.Remove(store.Records()[0]).saved);
            EXPECT_FALSE(store.Edit(store.Records()[0], {store.Records()[0].name, 0, "x"}).saved);
        }
        WriteBytes(dir_ / "import.ini", KeychainText().Keys({{"Imported", 0, "i"}}));
        EXPECT_FALSE(store.Import(dir_ / "import.ini").change.saved);
        // Compared after all the attempts, so a write by any one of create, remove, edit or import
        // would show.
        EXPECT_EQ(c.text, ReadBytes(Path()));
        EXPECT_EQ(c.listed, Names(store)) << "a change not saved is not applied in memory";
    }
}

// A key without a password is no key: it is listed as a problem, never used
// with an empty password.
TEST_F(KeychainChanges, AKeyWithoutItsPasswordIsNotUsed)
{
    KeychainText().NumKeys(2).Group("KeyManager/Key0").Entry("type", "0").Entry("name", "NoPassword")
        .Key(1, {"Fine", 0, "pw"}).WriteTo(Path());
    fx::KeyStore store(Path());
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(std::vector<wxString>{"Fine"}, Names(store));
    const std::vector<wxString> problems = store.TakeProblems();
    // Exactly one problem is expected, so the good key Fine must not be reported as well.
    ASSERT_EQ(1u, problems.size());
    EXPECT_TRUE(problems[0].Contains("NoPassword (no password)")) << problems[0];
    // It stays in the file through a change.
    ASSERT_TRUE(store.Create("New", fx::KeyGenerated, wxString()).saved);
    // The record keeps its group Key0 and its lines, although the store does not list it.
    EXPECT_NE(std::string::npos, ReadBytes(Path()).find("[KeyManager/Key0]\ntype=0\nname=NoPassword\n"));
}

// Comments and entries the program does not know go through every kind of
// change byte for byte; only the lines of the records changed are new.
TEST_F(KeychainChanges, UnknownLinesSurviveEveryChange)
{
    // These lines must be found in this order after every step. The header of Key0 can be among
    // them because A stays first throughout; the headers of the later keys, the count and the
    // passwords are left out, since the steps touch them.
    const std::vector<std::string> kept = {
        "; written by hand",
        "# another comment",
        "[General]",
        "sizeX=800",
        "custom  =  value with  spaces ",
        "[KeyManager/Key0]",
        "; a note on the first key",
        "colour=blue",
        "[Foreign]",
        "x = \"quoted\"",
        "[Foreign/Sub]",
        "y=1",
    };
    const std::string start =
        "; written by hand\n# another comment\n[General]\nsizeX=800\ncustom  =  value with  spaces \n\n"
        "[KeyManager]\nnumKeys=3\n"
        "[KeyManager/Key0]\n; a note on the first key\ntype=0\nname=A\npassword=a\ncolour=blue\n"
        "[KeyManager/Key1]\ntype=0\nname=B\npassword=b\n"
        "[KeyManager/Key2]\ntype=0\nname=C\npassword=c\n"
        "[Foreign]\nx = \"quoted\"\n[Foreign/Sub]\ny=1\n";
    WriteBytes(Path(), start);
    fx::KeyStore store(Path());
    ASSERT_TRUE(store.Load());
    WriteBytes(dir_ / "import.ini", KeychainText().Keys({{"D", 0, "d"}, {"E", 1, kGen}}));
    // The steps build on one another and must run in this order. New is added last, A gets another
    // password, B goes and leaves its place to C, and D and E follow at the end, which gives A, C,
    // New, D, E.
    const std::function<bool()> steps[] = {
        [&] { return store.Create("New", fx::KeyGenerated, wxString()).saved; },
        [&] { return store.Edit(*store.FindKey("A"), {"A", 0, "changed"}).saved; },
        [&] { return store.Remove(*store.FindKey("B")).saved; },
        [&] { return store.Import(dir_ / "import.ini").change.saved; },
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step());
        const std::string text = ReadBytes(Path());
        size_t at = 0;
        for (const std::string& line : kept) {
            // The search goes on from the end of the line found before, which checks the order
            // too. The newline belongs to the match, so a lost space at the end of the custom line
            // is noticed.
            const size_t found = text.find(line + "\n", at);
            ASSERT_NE(std::string::npos, found) << line << " in\n" << text;
            at = found + line.size();
        }
    }
    EXPECT_EQ((std::vector<wxString>{"A", "C", "New", "D", "E"}), Names(store));
    // A store loaded afresh must agree with the one that made the changes, so memory and file have
    // not drifted apart.
    fx::KeyStore again(Path());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(Names(store), Names(again));
    EXPECT_EQ(wxString("changed"), again.FindKey("A")->password);
    EXPECT_EQ(wxString("c"), again.FindKey("C")->password);
    // Renumbered in place: Key0..Key4 and the count.
    auto disk = fx::ParseConfig(wxString::FromUTF8(ReadBytes(Path())));
    EXPECT_EQ(5, disk->ReadLong(fx::kNumKeysKey, -1));
    // C began as Key2 and moved to Key1 when B was removed.
    EXPECT_EQ("C", disk->Read(fx::KeyNameKey(1), ""));
    EXPECT_EQ("E", disk->Read(fx::KeyNameKey(4), ""));
}

// Every writer of the keychain rewrites only the lines it changes: the
// others keep their bytes, CRLF line ends included, and a changed line keeps
// its line end.
TEST_F(KeychainChanges, EveryWriterKeepsTheLinesItDoesNotChange)
{
    // The numbers beside the lines are the indexes that the cases below use to say which lines
    // change.
    const std::vector<std::string> lines = {
        "; kept as written",      // 0
        "[General]",              // 1
        "sizeX = 640",            // 2
        "sizeY=500",              // 3
        "posX=10",                // 4
        "posY=100",               // 5
        "checkForUpdates=1",      // 6
        "custom  =  spaced  ",    // 7
        "",                       // 8
        "[VaultManager]",         // 9
        "numVaults=2",            // 10
        "curVault=0",             // 11
        "[VaultManager/Vault0]",  // 12
        "path=/home/u/Dropbox",   // 13
        "name=DropBox",           // 14
        "[VaultManager/Vault1]",  // 15
        "path=/v/one",            // 16
        "name=One",               // 17
        "[Foreign]",              // 18
        "x = \"quoted\"",         // 19
    };
    const auto crlf = [](const std::vector<std::string>& text) {
        std::string out;
        for (const std::string& line : text)
            out += line + "\r\n";
        return out;
    };
    // Loads a fresh registry for each change, as a newly started program would. The number 1 means
    // Vault1, whose path "/v/one" the changes pass along with it.
    const auto vault = [this](const std::function<fx::RegistryResult(fx::VaultRegistry&, int*)>& change) {
        fx::VaultRegistry registry(Path());
        if (!registry.Load().ok())
            return false;
        int number = 1;
        return change(registry, &number).ok();
    };
    struct Case {
        const char* what;
        std::function<bool()> write;
        std::vector<std::pair<size_t, std::string>> changed;  // line, its new text
    };
    // Geometry is given as x, y, width and height, and the stored height is 55 less than the one
    // given: 600 becomes sizeY=545. A height of 555 gives the 500 already stored, so that case
    // changes no byte, and even the spaces in "sizeX = 640" stay. A line that does change is
    // written without such spaces. Forgetting the last vault only lowers numVaults; its group
    // stays in the file.
    const Case cases[] = {
        {"window geometry",
         [&] { return fx::StoreWindowGeometry(Path(), {5, 6, 700, 600}).ok(); },
         {{2, "sizeX=700"}, {3, "sizeY=545"}, {4, "posX=5"}, {5, "posY=6"}}},
        {"window geometry as stored", [&] { return fx::StoreWindowGeometry(Path(), {10, 100, 640, 555}).ok(); }, {}},
        {"the window's keychain",
         [&] {
             // Takes the way through the window's installed keychain, where two settings are saved
             // one after the other. The second save must keep the first.
             fx::InstalledKeychain keychain;
             keychain.Install(Path());
             return fx::StoreWindowGeometry(keychain, {10, 100, 641, 555}).ok()
                    && fx::StoreCheckForUpdates(keychain, false).ok();
         },
         {{2, "sizeX=641"}, {6, "checkForUpdates=0"}}},
        {"vault selected", [&] { return vault([](fx::VaultRegistry& r, int* n) { return r.Select(n, "/v/one"); }); },
         {{11, "curVault=1"}}},
        {"vault renamed",
         [&] { return vault([](fx::VaultRegistry& r, int* n) { return r.Rename(n, "/v/one", "Two"); }); },
         {{17, "name=Two"}}},
        {"vault forgotten", [&] { return vault([](fx::VaultRegistry& r, int* n) { return r.Forget(n, "/v/one"); }); },
         {{10, "numVaults=1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path(), crlf(lines));
        ASSERT_TRUE(c.write());
        // The expected file is the starting text with only the named lines replaced, and it is
        // compared whole, so a stray change anywhere fails, be it only in a line end.
        std::vector<std::string> expected = lines;
        for (const auto& change : c.changed)
            expected[change.first] = change.second;
        EXPECT_EQ(crlf(expected), ReadBytes(Path()));
    }
}

TEST_F(KeychainChanges, FailedSavesLeaveNoTemporaryFile)
{
    // The keychain's path is a directory: the new file cannot replace it.
    ASSERT_TRUE(MakeDir(Path()));
    fx::KeyStore store(Path());
    // The result is not checked, because the path is a directory and the refused save is what
    // counts here.
    store.Load();
    const fx::KeyChange change = store.Create("A", fx::KeyPasswordBased, "pw");
    EXPECT_FALSE(change.saved);
    EXPECT_NE(fx::ConfigStatus::Ok, change.status);
    EXPECT_FALSE(change.message.empty());
    // The only name left is the directory itself, so nothing written on the way to the failed save
    // remains beside it.
    EXPECT_EQ(std::vector<std::string>{"Ferrox.conf"}, ListFolder(dir_.Path()));
    // The key that could not be saved must not stay in memory either, or the window would show a
    // key that no file holds.
    EXPECT_EQ(0, store.Count());
}

TEST_F(KeychainChanges, VanishedKeychainIsNotMadeAnew)
{
    KeychainText().Keys({{"A", 0, "a"}}).WriteTo(Path());
    fx::KeyStore store(Path());
    ASSERT_TRUE(store.Load());
    ::unlink(Path().fn_str());
    // The store has loaded a file from this path, so its absence now is reported and not taken for
    // a first start, which would make a keychain holding B alone.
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
    // lstat looks at the link itself, where stat would follow it. Renaming a new file onto the
    // link's path would have put a plain file in its place.
    ASSERT_EQ(0, ::lstat(Path().fn_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Read through the target's own path, which shows that B arrived in the real file.
    fx::KeyStore real(target);
    real.Load();
    EXPECT_EQ((std::vector<wxString>{"A", "B"}), Names(real));
}

// Edits and deletes work on the key as it is on disk, and never on a key
// another program changed meanwhile.
TEST_F(KeychainChanges, EditAndDeleteRefuseAKeyChangedMeanwhile)
{
    KeychainText().Keys({{"A", 0, "a"}, {"B", 0, "b"}}).WriteTo(Path());
    // Both stores load the same state first; everything the other one does afterwards is unknown
    // to the window.
    fx::KeyStore window(Path()), other(Path());
    window.Load();
    other.Load();
    ASSERT_TRUE(other.Edit(other.Records()[0], {"A", 0, "changed"}).saved);
    ASSERT_TRUE(other.Create("C", fx::KeyGenerated, wxString()).saved);

    // The window still holds A with the password "a" while the file says "changed". The record
    // passed in is the one the window read, and the mismatch refuses the edit.
    const fx::KeyChange edit = window.Edit(window.Records()[0], {"A", 0, "mine"});
    EXPECT_FALSE(edit.saved);
    EXPECT_EQ("Key Changed", edit.message.caption);
    // The refused edit must not have brought the window's record up to date, or this removal would
    // delete a key in a state the user has not seen.
    const fx::KeyChange remove = window.Remove(window.Records()[0]);
    EXPECT_FALSE(remove.saved);

    // The key not touched by the other program can be deleted; C stays.
    ASSERT_TRUE(window.Remove(*window.FindKey("B")).saved);
    // The change that went through also takes in the file as it is, so the window now knows C and
    // the other program's password for A.
    EXPECT_EQ((std::vector<wxString>{"A", "C"}), Names(window));
    EXPECT_EQ(wxString("changed"), window.FindKey("A")->password);
}

TEST(KeyRule, OneRuleForNewKeys)
{
    const std::vector<fx::KeyRecord> present = {{"Home", 0, "h"}, {"0123456789abcdef-long", 0, "l"}};
    struct Case { const char* name; int type; const char* password; fx::KeyRefusal refusal; };
    // Names may have up to 16 bytes: "0123456789abcdefg" has 17 and is too long, while
    // "0123456789abcdef" fits but matches the first 16 bytes of a key present. Letter case counts,
    // so "home" may stand beside "Home". An empty password is refused only for a password-based
    // key.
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
        // Every refusal needs a text to show to the user; None has nothing to explain.
        if (c.refusal != fx::KeyRefusal::None) {
            EXPECT_FALSE(fx::RefusalMessage(c.refusal, c.name, false).text.empty());
        }
    }
}

TEST(PasswordNote, OnlyWhenNotEveryCharacterCounts)
{
    struct Case { const char* utf8; const char* note; };
    // As many bytes count as the password has characters, so characters of several bytes push the
    // end out of reach. The word in the third case has 4 characters in 5 bytes: the first 4 bytes
    // hold three letters and half of the last one, which leaves 3 whole characters. Four letters
    // of two bytes each leave 2, and "a" with a three-byte sign leaves 1. Plain ASCII counts in
    // full and gets no note.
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
