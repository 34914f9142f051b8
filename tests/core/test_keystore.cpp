// SPDX-License-Identifier: Apache-2.0
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include "core/config/Keychain.h"
#include "core/keys/KeyStore.h"
#include "support/LogCapture.h"
#include "support/KeychainText.h"
#include "support/TempDir.h"
#include "core/vault/VaultFormat.h"
#include "core/crypto/Crypto.h"
#include "core/crypto/Random.h"
#include "core/config/KeychainKeys.h"

namespace {

// A keychain file in a temporary home, opened the way the program opens it.
class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        // The old values are read before UseHome and the change of folder replace them; TearDown
        // puts these back.
        wxGetEnv("HOME", &oldHome_);
        oldCwd_ = wxGetCwd();
        ASSERT_TRUE(MakeDir(root_ / "work"));
        ASSERT_TRUE(wxSetWorkingDirectory(root_ / "work"));
        UseHome("home");
        // Done last, so that messages logged while setting up don't count in the tests that
        // examine the log.
        LogCapture::Get().Clear();
    }

    void TearDown() override
    {
        // The configuration goes while HOME still points to the temporary home, so nothing done on
        // deletion can concern the real one.
        delete wxConfigBase::Set(nullptr);
        wxSetEnv("HOME", oldHome_);
        wxSetWorkingDirectory(oldCwd_);
    }

    // Switches to another home (another installation); closes the keychain.
    void UseHome(const wxString& name)
    {
        delete wxConfigBase::Set(nullptr);
        home_ = root_ / name;
        // Unlike the fixture in test_keychain.cpp, this one makes the folder in advance, so a test
        // can write its keychain file directly.
        ASSERT_TRUE(MakeDir(home_ + "/Library/Application Support"));
        wxSetEnv("HOME", home_);
    }

    // Follows home_, so after UseHome the same call names the other installation's file.
    wxString KeychainPath() const { return home_ + "/Library/Application Support/Ferrox.conf"; }
    wxString Temp(const wxString& name) const { return root_ / name; }

    // Writes the keychain text (when given), opens it and loads the keys.
    void Open(const std::string& ini = std::string())
    {
        delete wxConfigBase::Set(nullptr);
        // Without a text the file stays as it is, which makes Open() a reload from disk. The tests
        // use that to show that a change was really saved and not only held in memory.
        if (!ini.empty())
            WriteBytes(KeychainPath(), ini);
        fx::InstalledKeychain().Open();
        // Given on every call, as UseHome may have changed the path since the last one.
        store.SetPath(KeychainPath());
        store.Load();
    }

    // The keychain file as it is on disk now.
    static std::unique_ptr<wxFileConfig> OnDisk(const wxString& path)
    {
        // Reads the file with the toolkit alone, apart from both the store and the installed
        // configuration. The flag restricts it to this one file, with no system-wide settings
        // mixed in.
        auto cfg = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                                  wxCONFIG_USE_LOCAL_FILE);
        // Without this a stored $HOME would come back as a path and no longer equal the text in
        // the file.
        cfg->SetExpandEnvVars(false);
        return cfg;
    }

    static std::vector<wxString> Names(const fx::KeyStore& s)
    {
        std::vector<wxString> names;
        for (const fx::KeyRecord& r : s.Records())
            names.push_back(r.name);
        return names;
    }

    fx::KeyStore store;

private:
    TempDir root_;
    wxString home_, oldHome_, oldCwd_;
};

// A generated key's text (32 bytes).
const char kGenText[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// Home, Work and Travel are Key0, Key1 and Key2; the tests below refer to them by these indexes.
// Work is the generated one.
const std::string kThreeKeys = KeychainText().Keys({{"Home", 0, "one"}, {"Work", 1, kGenText}, {"Travel", 0, "three"}});

} // namespace

TEST_F(KeyStoreTest, NamesAndPasswordsComeBackAsTyped)
{
    // The variable must be set for the check to mean something: any expansion would now turn the
    // name into "expanded".
    wxSetEnv("FERROX_TEST_VAR", "expanded");
    Open(KeychainText().Keys({{"$FERROX_TEST_VAR", 0, "$HOME/${FERROX_TEST_VAR}"}, {"Work", 0, "x"}}));
    ASSERT_EQ(2, store.Count());
    EXPECT_EQ("$FERROX_TEST_VAR", store.Records()[0].name);
    EXPECT_EQ("$HOME/${FERROX_TEST_VAR}", store.Records()[0].password);

    // Spaces at both ends and non-ASCII text survive a write and a reload.
    const wxString tricky = wxString::FromUTF8("  caf\xc3\xa9 $HOME \\$x ");
    ASSERT_TRUE(store.Edit(store.Records()[1], {"Work", 0, tricky}).saved);
    Open();
    EXPECT_EQ(tricky, store.FindKey("Work")->password);
}

TEST_F(KeyStoreTest, FindKeyIsExactAndTakesTheLowerIndex)
{
    // "Work" stands at index 0 and again at 2, so the password tells which one was found. "work"
    // between them shows that letter case separates names.
    Open(KeychainText().Keys({{"Work", 0, "first"}, {"work", 0, "lower"}, {"Work", 0, "second"}}));
    ASSERT_NE(nullptr, store.FindKey("Work"));
    EXPECT_EQ("first", store.FindKey("Work")->password);
    EXPECT_EQ("lower", store.FindKey("work")->password);
    EXPECT_EQ(nullptr, store.FindKey("WORK"));
    // A beginning of a name is no match here; finding keys by a cut name is left to Candidates.
    EXPECT_EQ(nullptr, store.FindKey("Wor"));
    EXPECT_FALSE(store.IsUnique("Work"));
    EXPECT_TRUE(store.IsUnique("WORK"));
}

TEST_F(KeyStoreTest, RemoveMovesLaterKeysDownAndSaves)
{
    struct Case { int index; std::vector<wxString> left; };
    const Case cases[] = {
        {1, {"Home", "Travel"}},
        {2, {"Home", "Work"}},
        {0, {"Work", "Travel"}},
    };
    for (const Case& c : cases) {
        // Every case starts again from all three keys, since the one before has removed one on
        // disk.
        Open(kThreeKeys);
        ASSERT_TRUE(store.Remove(store.Records()[c.index]).saved);
        EXPECT_EQ(c.left, Names(store));

        // Removing index 1 leaves Home as Key0, moves Travel from Key2 to Key1 and lowers numKeys
        // from 3 to 2. Group Key2 must be gone, or it would still be read as a key.
        auto disk = OnDisk(KeychainPath());
        EXPECT_EQ(2, disk->ReadLong(fx::kNumKeysKey, -1)) << c.index;
        EXPECT_FALSE(disk->HasGroup(fx::KeyGroup(2))) << c.index;
        // All three fields are compared, so a record of which only a part had moved down would be
        // noticed, such as Travel's name with the type of Work.
        for (int i = 0; i < 2; ++i) {
            const fx::KeyRecord& r = store.Records()[i];
            EXPECT_EQ(r.name, disk->Read(fx::KeyNameKey(i), "")) << c.index;
            EXPECT_EQ(r.password, disk->Read(fx::KeyPasswordKey(i), "")) << c.index;
            EXPECT_EQ(r.type, disk->ReadLong(fx::KeyTypeKey(i), -1)) << c.index;
        }
    }
}

TEST_F(KeyStoreTest, AppendedKeySurvivesAKill)
{
    Open(kThreeKeys);
    // The child works on its own copy of the store. The parent's copy keeps three keys, so the
    // fourth can reach it only through the file.
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        (void)store.Append({"Fresh", 0, "secret"});
        raise(SIGKILL);  // no destructors, no exit processing
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Makes sure that the kill ended the child, not the _exit(1) behind it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    Open();
    ASSERT_EQ(4, store.Count());
    EXPECT_EQ("Fresh", store.Records()[3].name);
    EXPECT_EQ("secret", store.Records()[3].password);
}

TEST_F(KeyStoreTest, ImportAddsOnlyNamesNotTaken)
{
    Open(kThreeKeys);
    const wxString file = Temp("keys.ini");
    // Both reasons for a refusal: "Work" is already in the keychain, and the second "Spare" meets
    // the first, which the same import has just taken.
    const std::string text = KeychainText().Keys(
        {{"Spare", 1, kGenText}, {"Work", 0, "other"}, {"Car", 0, "$HOME"}, {"Spare", 0, "again"}});
    WriteBytes(file, text);

    const fx::KeyStore::ImportResult result = store.Import(file);
    EXPECT_EQ((std::vector<wxString>{"Spare", "Car"}), result.added);
    EXPECT_EQ((std::vector<wxString>{"Work", "Spare"}), result.refusedNames);
    ASSERT_EQ(2u, result.refused.size());
    EXPECT_EQ("The Key Name Work is not unique.  Not adding key.", result.refused[0].text);
    EXPECT_EQ(text, ReadBytes(file)) << "the dropped file is never written";

    // Appended after the existing keys, in file order, and already on disk.
    Open();
    EXPECT_EQ((std::vector<wxString>{"Home", "Work", "Travel", "Spare", "Car"}), Names(store));
    EXPECT_EQ(1, store.Records()[3].type);
    EXPECT_EQ(wxString(kGenText), store.Records()[3].password);
    EXPECT_EQ("$HOME", store.Records()[4].password);
    // The keychain's own Work keeps its generated text; the imported "other" has not replaced it.
    EXPECT_EQ(wxString(kGenText), store.FindKey("Work")->password);
}

TEST_F(KeyStoreTest, ImportOfAFileWithoutKeysChangesNothing)
{
    // The last text needs its length of 22 spelled out, because it contains zero bytes and would
    // otherwise end at the first of them.
    const std::string notKeys[] = {
        KeychainText().NumKeys(0),
        KeychainText().Group("Other").Entry("x", "1"),
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[[[=]\n", 22),
    };
    for (const std::string& text : notKeys) {
        Open(kThreeKeys);
        const wxString file = Temp("drop.bin");
        WriteBytes(file, text);
        // Taken after Open, so the comparison covers only what Import does to the file.
        const std::string before = ReadBytes(KeychainPath());
        const fx::KeyStore::ImportResult result = store.Import(file);
        EXPECT_TRUE(result.added.empty());
        EXPECT_TRUE(result.refused.empty());
        EXPECT_EQ(3, store.Count());
        EXPECT_EQ(before, ReadBytes(KeychainPath()));
        EXPECT_EQ(text, ReadBytes(file));
    }
    // Checked once after all three files: a dropped file that holds no keys is passed over without
    // a log entry, binary content included.
    EXPECT_TRUE(LogCapture::Get().Entries().empty()) << LogCapture::Get().Dump().utf8_string();
}

TEST_F(KeyStoreTest, ExportReplacesTheFileAndImportsElsewhere)
{
    wxString generated;
    ASSERT_TRUE(fx::GenerateKeyText(&generated));
    // One password with spaces at both ends, a variable and an umlaut, and one generated key with
    // a non-ASCII name: the parts most easily altered on the way through a file.
    const fx::KeyRecord keys[] = {
        {"Home", 0, wxString::FromUTF8(" pass $HOME w\xc3\xb6rd ")},
        {wxString::FromUTF8("Schl\xc3\xbcssel"), 1, generated},
    };
    const wxString file = Temp("key.ini");
    for (const fx::KeyRecord& key : keys) {
        // An earlier key file, readable by others, with more in it.
        KeychainText().Group("General").Entry("other", "1").NumKeys(2).Group("KeyManager/Key1")
            .Entry("name", "Old").WriteTo(file);
        ::chmod(file.fn_str(), 0644);
        ASSERT_TRUE(fx::KeyStore::Export(key, file));

        struct stat st {};
        ASSERT_EQ(0, ::stat(file.fn_str(), &st));
        // The earlier file had 0644, so the export must not take over the mode of the file it
        // replaces.
        EXPECT_EQ(0600u, st.st_mode & 0777);
        const wxString keyText = wxString::FromUTF8(ReadBytes(file));
        EXPECT_TRUE(keyText.StartsWith(KeychainText().NumKeys(1).Group("KeyManager/Key0").Bytes() + "type="))
            << keyText.utf8_string();
        // Whole lines: a generated key text may hold "Old" by chance.
        EXPECT_FALSE(keyText.Contains("\nname=Old\n") || keyText.Contains("[General]")) << keyText.utf8_string();

        // Another installation takes it over unchanged.
        UseHome("other");
        // The other installation has no keychain file yet, so the imported key can't be refused
        // for a name already taken.
        Open();
        const fx::KeyStore::ImportResult result = store.Import(file);
        ASSERT_EQ(1u, result.added.size());
        // Reloads before comparing, so type and password come from the saved keychain and not from
        // the import's own memory.
        Open();
        const fx::KeyRecord* got = store.FindKey(key.name);
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(key.type, got->type);
        EXPECT_EQ(key.password, got->password);
        ::unlink(KeychainPath().fn_str());
        // Comes after the unlink, since KeychainPath must still name the other installation's file
        // there. With that file gone, the second key meets an empty keychain as well.
        UseHome("home");
    }
}

TEST_F(KeyStoreTest, ExportToAnUnwritablePlaceIsLoggedQuietly)
{
    // The folder is never created, so the file can't be opened for writing.
    const wxString file = Temp("missing-folder/key.ini");
    EXPECT_FALSE(fx::KeyStore::Export({"Home", 0, "secret"}, file));
    EXPECT_FALSE(wxFileExists(file));
    const auto& log = LogCapture::Get();
    EXPECT_TRUE(log.Contains(wxLOG_Info, "Could not save the key file")) << log.Dump().utf8_string();
    for (const LogCapture::Entry& e : log.Entries()) {
        EXPECT_EQ(wxLOG_Info, e.level) << e.text.utf8_string();
        // The message may say what failed but must not give away the password of the key.
        EXPECT_FALSE(e.text.Contains("secret"));
    }
}

TEST_F(KeyStoreTest, StoredNameGivesEveryKeyThatFits)
{
    // Twelve é, two bytes each: a vault file holds the first eight.
    std::string accents;
    // Makes 24 bytes, of which 16 are eight whole characters, so cutting at 16 doesn't split one.
    for (int i = 0; i < 12; ++i)
        accents += "\xc3\xa9";
    const wxString accented = wxString::FromUTF8(accents);
    // Long names as an older version or a hand edit left them.
    Open(KeychainText().Keys({{"Short", 0, "a"}, {"ABCDEFGHIJKLMNOP-one", 0, "b"}, {"ABCDEFGHIJKLMNOP-two", 0, "c"},
                              {"0123456789abcdef-long", 0, "d"}, {"0123456789abcdef", 0, "e"}, {accented, 0, "f"}}));

    struct Case { std::string stored; std::vector<wxString> found; };
    // A stored name of 16 bytes may have been cut, so longer names with that beginning fit too;
    // "Shor", with 4, can't have been and finds nothing. For "0123456789abcdef" the exact name
    // comes first although its index, 4, is higher than the long one's, 3. The empty name gives no
    // key, though every name begins with it.
    const Case cases[] = {
        {"Short", {"Short"}},
        {"Shor", {}},                                                     // not full: exact only
        {"ABCDEFGHIJKLMNOP", {"ABCDEFGHIJKLMNOP-one", "ABCDEFGHIJKLMNOP-two"}},
        {"0123456789abcdef", {"0123456789abcdef", "0123456789abcdef-long"}},  // the exact name first
        {accents.substr(0, 16), {accented}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<wxString> names;
        for (const fx::KeyRecord* r : store.Candidates(c.stored))
            names.push_back(r->name);
        EXPECT_EQ(c.found, names) << c.stored;
    }
}

TEST(KeyNames, FitWhenAtMostSixteenBytesOfUtf8)
{
    struct Case { const char* utf8; bool fits; };
    // The limit is in bytes, not characters: eight é make 16 bytes and fit, while the "!" after
    // them is only the ninth character but the 17th byte.
    const Case cases[] = {
        {"", true},
        {"0123456789abcdef", true},
        {"0123456789abcdefg", false},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true},  // 8 x é
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9!", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fits, fx::KeyNameFits(wxString::FromUTF8(c.utf8))) << c.utf8;
}

TEST(GeneratedKeyText, IsBase64OfThirtyTwoFreshBytes)
{
    fx::RegisterCrypto();
    wxString first, second;
    ASSERT_TRUE(fx::GenerateKeyText(&first));
    ASSERT_TRUE(fx::GenerateKeyText(&second));
    EXPECT_NE(first, second);
    for (const wxString& text : {first, second}) {
        // 32 bytes are ten groups of three, giving 40 characters, and two bytes over, giving three
        // more and one '='. That makes 44, with the only padding at index 43.
        ASSERT_EQ(44u, text.length()) << text;
        EXPECT_EQ('=', text.Last());
        EXPECT_NE('=', text[42]);
        const std::string body = text.Left(43).ToStdString();
        EXPECT_EQ(std::string::npos,
                  body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
            << body;
        unsigned char raw[32];
        // The text must also be accepted by the decoder that type 1 keys go through, not just look
        // like Base64.
        EXPECT_TRUE(fx::DecodeKeyText(text.ToStdString(), raw));
    }
}

TEST(GeneratedKeyText, WithoutTheGeneratorLogsTheError)
{
    fx::RegisterCrypto();
    fx::detail::SetRandomUnavailableForTests(true);
    LogCapture::Get().Clear();
    wxString text = "unchanged";
    // An EXPECT rather than an ASSERT, so that the test goes on after a failure and still switches
    // the generator back on in the next line; otherwise later tests in this process would run
    // without it.
    EXPECT_FALSE(fx::GenerateKeyText(&text));
    fx::detail::SetRandomUnavailableForTests(false);
    // On failure the caller's text is left alone, so no partial key can be taken for a real one.
    EXPECT_EQ("unchanged", text);
    EXPECT_TRUE(LogCapture::Get().Contains(wxLOG_Error, "Error setting up PRNG, err = "))
        << LogCapture::Get().Dump().utf8_string();
}
