// SPDX-License-Identifier: Apache-2.0
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/Keychain.h"
#include "core/config/VaultRegistry.h"
#include "core/config/SharedConfig.h"
#include "core/config/KeychainKeys.h"
#include "support/TempDir.h"
#include "support/KeychainText.h"

#include <unistd.h>

#include <wx/filefn.h>
#include <wx/utils.h>

// Each row pairs a folder path with the vault name derived from it. The last dot counts only
// inside the last component and only when something precedes it there: "..x" loses ".x" and
// becomes ".", while ".secret" stays whole. The root has no last component, so its name is empty.
// Both strings pass through FromUTF8, so the non-ASCII row does not depend on the locale.
TEST(VaultNameFromPath, DropsTheExtensionOfTheLastComponent)
{
    struct Case { const char* dir; const char* name; };
    const Case cases[] = {
        {"/home/u/Project.files", "Project"},
        {"/home/u/Project", "Project"},
        {"/home/u/.secret", ".secret"},          // a leading dot is no extension
        {"/home/u/archive.tar.gz", "archive.tar"},  // only the last extension goes
        {"/home/u.d/plain", "plain"},              // dots of parent folders do not count
        {"/home/u/Project.", "Project"},
        {"/home/u/..x", "."},
        {"relative.dir", "relative"},
        {"/", ""},
        {"/home/Ünïcode.vault", "Ünïcode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wxString::FromUTF8(c.name), fx::VaultNameFromPath(wxString::FromUTF8(c.dir))) << c.dir;
}

// Removing vault 1 of 4 copies vault 2 onto 1 and vault 3 onto 2. Slot 3 is not cleared, so "/v3"
// and "n3" then appear twice; a reader has to stop at the vault count to avoid the leftover.
TEST(CompactVaults, MovesLaterVaultsDownAndLeavesTheLastBehind)
{
    fx::ConfigDocument doc;
    for (int i = 0; i < 4; ++i) {
        doc.WriteKey(fx::VaultPathKey(i), wxString::Format("/v%d", i));
        doc.WriteKey(fx::VaultNameKey(i), wxString::Format("n%d", i));
    }
    // The arguments are the number of the vault that goes and the count before it goes.
    fx::CompactVaults(doc, 1, 4);

    const char* paths[] = {"/v0", "/v2", "/v3", "/v3"};
    const char* names[] = {"n0", "n2", "n3", "n3"};
    // The check goes through the document's text and a fresh parse, so it covers what would land
    // in a file and not only what the document answers from memory.
    const std::string text = doc.Text();
    const auto cfg = fx::ParseConfig(wxString::FromUTF8(text.data(), text.size()));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(paths[i], cfg->Read(fx::VaultPathKey(i), "?")) << i;
        EXPECT_EQ(names[i], cfg->Read(fx::VaultNameKey(i), "?")) << i;
    }
}

// With vault 1 of 2 there is no later vault to move down, so its own entry stays and nothing is
// written to slot 0. ReadKey returning false shows that slot 0 was not made, which a default value
// could hide.
TEST(CompactVaults, ForgettingTheLastVaultMovesNothing)
{
    fx::ConfigDocument doc;
    doc.WriteKey(fx::VaultPathKey(1), "/v1");
    fx::CompactVaults(doc, 1, 2);
    wxString path;
    EXPECT_TRUE(doc.ReadKey(fx::VaultPathKey(1), &path));
    EXPECT_EQ("/v1", path);
    EXPECT_FALSE(doc.ReadKey(fx::VaultPathKey(0), &path));
}

// ---------------------------------------------------------------------------
// Stored paths

TEST(StoredPath, EscapedPathsComeBackAndHandWrittenVariablesExpand)
{
    // The folders must exist before the reads, because for an unescaped path the outcome depends
    // on which reading of the text names a directory. "a\$b" and "gone..." are left unmade on
    // purpose of their rows: an escaped path comes back without its folder being there.
    TempDir dir;
    const wxString home = dir / "home";
    MakeDir(home);
    MakeDir(dir / "cash$HOME");
    MakeDir(dir / "100%");
    MakeDir(home + "/vault");
    // Has to be set before the rows are read, since the hand-written rows and the "gone" row
    // expand this variable.
    wxSetEnv("FX_TEST_HOME", home);

    struct Case {
        const char* what;
        wxString stored;   // as written into the file by the program (escaped) or by hand
        wxString path;     // what reading gives
        // True only where the raw text names a directory and its expansion does not; a plain
        // expansion, or an escaped path, leaves it false.
        bool rewrite;
    };
    const Case cases[] = {
        {"dollar, escaped", fx::EscapeStoredPath(dir / "cash$HOME"), dir / "cash$HOME", false},
        {"percent, escaped", fx::EscapeStoredPath(dir / "100%"), dir / "100%", false},
        {"backslash before a dollar", fx::EscapeStoredPath(dir / "a\\$b"), dir / "a\\$b", false},
        {"hand-written variable", "$FX_TEST_HOME/vault", home + "/vault", false},
        {"hand-written braces", "${FX_TEST_HOME}/vault", home + "/vault", false},
        // Stored before paths were escaped: the expansion is no directory, the text is.
        {"unescaped, text is the directory", dir / "cash$HOME", dir / "cash$HOME", true},
        {"unescaped, neither is a directory", dir / "gone$FX_TEST_HOME",
         dir / "gone" + home, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<wxFileConfig> cfg = fx::ParseConfig(wxString());
        cfg->Write("/V/path", c.stored);
        // Through the file's text, as the program reads it back.
        std::unique_ptr<wxFileConfig> back = fx::ParseConfig(fx::ConfigText(*cfg));
        const fx::StoredPath read = fx::ReadStoredPath(*back, "/V/path", "def");
        EXPECT_EQ(c.path.utf8_string(), read.path.utf8_string());
        // The stored text comes back unexpanded beside the path. The registry's changes take such
        // a path to find their vault again, so it has to match the file and not the expansion.
        EXPECT_EQ(c.stored.utf8_string(), read.stored.utf8_string());
        EXPECT_EQ(c.rewrite, read.rewrite);
    }
    std::unique_ptr<wxFileConfig> empty = fx::ParseConfig(wxString());
    // The default is used only when the entry is absent; here the config is empty.
    EXPECT_EQ("def", fx::ReadStoredPath(*empty, "/V/path", "def").path);
}

// ---------------------------------------------------------------------------
// The registry's transactions

class RegistryTest : public ::testing::Test {
protected:
    // Runs before each test on a new temporary folder, so changes in one test do not reach
    // another. Vault 1 is the current one, not 0, so a test can tell a stored current vault from a
    // fallback to the first.
    void SetUp() override
    {
        file = dir / "Ferrox.conf";
        // Vault 0 and three more, vault 1 current.
        KeychainText()
            .General()
            .Entry("sizeX", "640")
            .NumKeys(0)
            .Registry(4, 1)
            .Vault(0, "/box/Ferrox", "DropBox")
            .Vault(1, "/v1", "one")
            .Vault(2, "/v2", "two")
            .Vault(3, "/v3", "three")
            .WriteTo(file);
    }

    wxString Saved(const wxString& key) const
    {
        fx::ConfigSnapshot snap;
        fx::ReadConfigFile(file, &snap);
        return fx::ReadVerbatim(snap.config.get(), key, "<none>");
    }

    // EXPECT is used because ASSERT can only stand in a function returning void. Each call gives a
    // separate registry over the same file, which lets a test hold two with differing knowledge.
    fx::VaultRegistry Loaded() const
    {
        fx::VaultRegistry registry(file);
        EXPECT_TRUE(registry.Load().ok());
        return registry;
    }

    TempDir dir;
    wxString file;
};

// A number past the count is no error: vault 9 gives the name "Unknown" and, as its path, the
// default the caller passed.
TEST_F(RegistryTest, LoadReadsVaultsNamesAndTheCurrentVault)
{
    fx::VaultRegistry registry = Loaded();
    EXPECT_EQ(4, registry.Count());
    EXPECT_EQ(1, registry.Current());
    EXPECT_EQ("/v2", registry.Vault(2).path.path);
    EXPECT_EQ("two", registry.Vault(2).name);
    EXPECT_EQ("Unknown", registry.Vault(9).name);
    EXPECT_EQ("/dflt", registry.Vault(9, "/dflt").path.path);
}

// The steps build on each other. Add appends at the old count, 4, raises the count to 5 and makes
// the new vault current; Select then moves to 3, and ResetDropbox back to 0. The last two checks
// confirm that the registry's memory followed the file.
TEST_F(RegistryTest, EachChangeIsWrittenAtOnceAndKeepsTheRestOfTheFile)
{
    fx::VaultRegistry registry = Loaded();
    int vault = 0;
    ASSERT_TRUE(registry.Add(dir / "pay$day", "pay", &vault).ok());
    EXPECT_EQ(4, vault);
    EXPECT_EQ("5", Saved(fx::kNumVaultsKey));
    EXPECT_EQ("4", Saved(fx::kCurVaultKey));
    // On disk the dollar carries a backslash, so that a later read does not take "$day" for a
    // variable; the next check reads the plain path back.
    EXPECT_EQ((dir / "pay\\$day").utf8_string(), Saved(fx::VaultPathKey(4)).utf8_string());
    EXPECT_EQ((dir / "pay$day").utf8_string(), Loaded().Vault(4).path.path.utf8_string());

    vault = 2;
    ASSERT_TRUE(registry.Rename(&vault, "/v2", "deux").ok());
    EXPECT_EQ("deux", Saved(fx::VaultNameKey(2)));

    vault = 3;
    ASSERT_TRUE(registry.Select(&vault, "/v3").ok());
    EXPECT_EQ("3", Saved(fx::kCurVaultKey));

    ASSERT_TRUE(registry.ResetDropbox("/picked/Ferrox", "/picked/Ferrox").ok());
    EXPECT_EQ("/picked/Ferrox", Saved(fx::VaultPathKey(0)));
    EXPECT_EQ("/picked/Ferrox", Saved(fx::kVaultDirKey));
    EXPECT_EQ("0", Saved(fx::kCurVaultKey));

    // Entries the registry does not own stay as they were.
    EXPECT_EQ("640", Saved(fx::kSizeXKey));
    EXPECT_EQ("0", Saved(fx::kNumKeysKey));
    EXPECT_EQ(0, registry.Current());
    EXPECT_EQ(5, registry.Count());
}

// On a file that already has a registry, Create succeeds and changes nothing. For a file that does
// not exist, Load also succeeds, with a count of 0, and only Create then adds vault 0 and makes it
// current.
TEST_F(RegistryTest, CreateMakesTheDropboxVaultOnlyWhenThereIsNoRegistry)
{
    ASSERT_TRUE(Loaded().Create().ok());
    EXPECT_EQ("4", Saved(fx::kNumVaultsKey));
    EXPECT_EQ("/box/Ferrox", Saved(fx::VaultPathKey(0)));

    const wxString fresh = dir / "sub/new.conf";
    fx::VaultRegistry registry(fresh);
    ASSERT_TRUE(registry.Load().ok());
    EXPECT_EQ(0, registry.Count());
    ASSERT_TRUE(registry.Create().ok());
    EXPECT_EQ(1, registry.Count());
    EXPECT_EQ(0, registry.Current());
    EXPECT_EQ("DropBox", registry.Vault(0).name);
    EXPECT_EQ(fx::DropboxFolder(), registry.Vault(0).path.path);
}

// Vault 0 is refused whether its stored path or an empty one is given, and the count on disk stays
// 4. Forgetting vault 1, which is current, lowers the count to 3, sets the current vault to 0 and
// renumbers 2 and 3 to 1 and 2.
TEST_F(RegistryTest, ForgetCompactsRefusesTheDropboxVaultAndMakesItCurrent)
{
    fx::VaultRegistry registry = Loaded();
    int vault = 0;
    EXPECT_EQ(fx::RegistryStatus::Refused, registry.Forget(&vault, "/box/Ferrox").status);
    EXPECT_EQ(fx::kCannotForgetText, fx::RegistryFailureText(registry.Forget(&vault, "")));
    EXPECT_EQ("4", Saved(fx::kNumVaultsKey));

    vault = 1;
    ASSERT_TRUE(registry.Forget(&vault, "/v1").ok());
    const std::vector<std::pair<wxString, const char*>> saved = {
        {fx::kNumVaultsKey, "3"}, {fx::kCurVaultKey, "0"},
        {fx::VaultPathKey(1), "/v2"}, {fx::VaultNameKey(1), "two"},
        {fx::VaultPathKey(2), "/v3"}, {fx::VaultNameKey(2), "three"},
        // The last vault's entries stay behind, beyond the count.
        {fx::VaultPathKey(3), "/v3"},
    };
    for (const auto& [key, value] : saved)
        EXPECT_EQ(value, Saved(key)) << key;
}

// Two windows on one keychain: each change finds its vault by the path it
// read, whatever the other window did since.
TEST_F(RegistryTest, ChangesFromAStaleRegistryActOnTheVaultTheyNamed)
{
    // Both must load before the change below, so that this one keeps the old numbering.
    fx::VaultRegistry first = Loaded();
    fx::VaultRegistry second = Loaded();

    int forgotten = 1;
    ASSERT_TRUE(second.Forget(&forgotten, "/v1").ok());   // /v2 is vault 1 now, /v3 vault 2

    struct Case {
        const char* what;
        int vault;                 // the number `first` still has for it
        const char* stored;
        fx::RegistryStatus status;
        int now;                   // its number on disk
    };
    // On disk the count is now 3 and "/v3" stands in slots 2 and 3. The search has to stay below
    // the count, so the second row expects 2 even though the stale number 3 still matches its
    // path. Vault 0 is found by its number alone, so a path that differs does not make it Gone.
    const Case cases[] = {
        {"renumbered vault", 2, "/v2", fx::RegistryStatus::Ok, 1},
        {"last vault, whose old entries are left behind", 3, "/v3", fx::RegistryStatus::Ok, 2},
        {"forgotten vault", 1, "/v1", fx::RegistryStatus::Gone, 1},
        {"the Dropbox vault whatever its path", 0, "/elsewhere", fx::RegistryStatus::Ok, 0},
    };
    // Select takes the stale number through a pointer and replaces it with the one on disk. The
    // number is compared only on Ok, so the last field of the Gone row is not used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int vault = c.vault;
        EXPECT_EQ(c.status, first.Select(&vault, c.stored).status);
        if (c.status == fx::RegistryStatus::Ok) {
            EXPECT_EQ(c.now, vault);
            EXPECT_EQ(std::to_string(c.now), Saved(fx::kCurVaultKey).ToStdString());
        }
    }

    // Forgetting through the stale numbers removes the vault that was meant.
    int vault = 3;
    // The stale 3 resolves to slot 2, which is the last of three, so nothing moves and the count
    // becomes 2.
    ASSERT_TRUE(first.Forget(&vault, "/v3").ok());
    EXPECT_EQ(2, vault);
    EXPECT_EQ("2", Saved(fx::kNumVaultsKey));
    EXPECT_EQ("/v2", Saved(fx::VaultPathKey(1)));
    vault = 2;
    // Slot 2 still holds "/v3" as a leftover, but it lies beyond the count of 2, so the vault is
    // Gone although number and path both match.
    EXPECT_EQ(fx::RegistryStatus::Gone, first.Rename(&vault, "/v3", "x").status);
    EXPECT_FALSE(fx::RegistryFailureText(first.Rename(&vault, "/v3", "x")).empty());
}

// The failed Add must not show in memory either: the count stays 4 and vault 3 keeps its path. The
// failure text has to contain the path of the file concerned.
TEST_F(RegistryTest, AFailedChangeLeavesTheRegistryAsItWas)
{
    fx::VaultRegistry registry = Loaded();
    // A keychain that cannot be read or replaced: a folder in its place.
    ASSERT_EQ(0, ::unlink(file.fn_str()));
    ASSERT_TRUE(MakeDir(file));
    int vault = 0;
    const fx::RegistryResult added = registry.Add("/new", "new", &vault);
    EXPECT_EQ(fx::RegistryStatus::Failed, added.status);
    EXPECT_NE(wxString::npos, fx::RegistryFailureText(added).find(file));
    EXPECT_EQ(4, registry.Count());
    EXPECT_EQ("/v3", registry.Vault(3).path.path);
}

// The location is asked at each change, so a registry follows a keychain
// that moved since it was read; a keychain that was read and is gone is not
// made anew by a change.
TEST_F(RegistryTest, ChangesGoWhereTheKeychainLiesNowAndNeverRecreateIt)
{
    wxString where = file;
    // The lambda captures by reference, so assigning to the variable later redirects this
    // registry; the variable has to outlive it.
    fx::VaultRegistry registry([&where] { return where; });
    ASSERT_TRUE(registry.Load().ok());

    const wxString moved = dir / "moved.conf";
    ASSERT_TRUE(wxRenameFile(file, moved));
    where = file = moved;
    int vault = 2;
    ASSERT_TRUE(registry.Rename(&vault, "/v2", "deux").ok());
    EXPECT_EQ("deux", Saved(fx::VaultNameKey(2)));

    ASSERT_EQ(0, ::unlink(file.fn_str()));
    // Vanished sets this case apart from a file that was never there, which Create may make. Here
    // the registry has read the file before, so the change fails and the path stays empty.
    const fx::RegistryResult renamed = registry.Rename(&vault, "/v2", "zwei");
    EXPECT_EQ(fx::RegistryStatus::Failed, renamed.status);
    EXPECT_EQ(fx::ConfigStatus::Vanished, renamed.config.status);
    EXPECT_FALSE(wxFileExists(file));
}
