// SPDX-License-Identifier: Apache-2.0
// The protected keychain through the key store: its layout on disk (no
// secret readable, a reader of the plain layout sees no key, the other
// groups untouched), unlocking, every change sealed or refused while
// locked, a damaged keychain refused whole, and the way back to the plain
// layout.  The seals are made cheap with FERROX_TEST_SCRYPT_LOG2N; one test
// protects at the calibrated cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "core/config/ConfigDocument.h"
#include "core/crypto/Crypto.h"
#include "core/keys/KeyStore.h"
#include "core/keys/Protection.h"
#include "support/KeychainText.h"
#include "support/MemoryScan.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"
#include "support/Secrets.h"

namespace {

// Replaces the first `from` after `after` (from the start when empty) in `text`.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to,
                        const std::string& after = "")
{
    const size_t start = after.empty() ? 0 : text.find(after);
    const size_t at = start == std::string::npos ? std::string::npos : text.find(from, start);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The value of the first "entry=" line after the line `after`.
std::string ValueAfter(const std::string& text, const std::string& after, const std::string& entry)
{
    const size_t group = text.find(after);
    if (group == std::string::npos)
        return "";
    const size_t at = text.find("\n" + entry + "=", group);
    if (at == std::string::npos)
        return "";
    const size_t begin = at + entry.size() + 2;
    return text.substr(begin, text.find('\n', begin) - begin);
}

// The text without the [KeyManager/...] groups (the key records), which
// the way back writes anew at the end.
std::string WithoutKeyGroups(const std::string& text)
{
    std::string out;
    bool skipping = false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] == '[')
            skipping = line.rfind("[KeyManager/", 0) == 0;
        if (!skipping)
            out += line + "\n";
        at = end + 1;
    }
    return out;
}

class ProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        ::setenv(fx::kTestScryptLog2NVariable, "10", 1);
        path_ = tmp_ / "Ferrox.conf";
    }
    void TearDown() override
    {
        fx::LockKeychain(path_);
        ::unsetenv(fx::kTestScryptLog2NVariable);
    }

    // A keychain of `keys` among other groups, protected with kPass.
    void WriteProtected(const std::vector<fx::KeyRecord>& keys)
    {
        Plain(keys).WriteTo(path_);
        fx::KeyStore store(path_);
        ASSERT_TRUE(store.Load());
        const fx::KeyChange c = store.Protect(Secret(kPass));
        ASSERT_TRUE(c.saved) << c.message.text;
    }

    static KeychainText Plain(const std::vector<fx::KeyRecord>& keys)
    {
        KeychainText t;
        t.General().Entry("sizeX", "640").Entry("sizeY", "480");
        t.Keys(keys);
        t.Registry(1, 0).Vault(0, "/home/u/Dropbox/Ferrox", "Dropbox");
        return t;
    }

    static void ExpectSameKeys(const std::vector<fx::KeyRecord>& want, const std::vector<fx::KeyRecord>& got)
    {
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].name, got[i].name);
            EXPECT_EQ(want[i].type, got[i].type);
            EXPECT_TRUE(want[i].password == got[i].password) << "key " << i;
        }
    }

    std::string Bytes() const { return ReadBytes(path_); }

    static constexpr const char* kPass = "a passphrase to remember";
    TempDir tmp_;
    wxString path_;
};

fx::KeyRecord Generated(const wxString& name)
{
    fx::KeyRecord r;
    r.name = name;
    r.type = fx::KeyGenerated;
    EXPECT_TRUE(fx::GenerateKeyText(&r.password));
    return r;
}

} // namespace

TEST_F(ProtectionTest, NoSecretIsReadableInTheFileAndThePlainReaderFindsNoKey)
{
    const std::vector<fx::KeyRecord> keys = {
        {"Work", fx::KeyPasswordBased, "correct horse battery"},
        Generated("Home"),
        {"Long", fx::KeyPasswordBased, wxString(100000, 'q') + "end"},
        {"abcdefghijklmnop", fx::KeyPasswordBased, wxString::FromUTF8("p\xc3\xa4ssw\xc3\xb6rd-sixteen")},
        {wxString::FromUTF8("Z\xc3\xbcrich-Schl\xc3\xbcss"), fx::KeyGenerated, Generated("x").password},
    };
    ASSERT_EQ(16u, Utf8(keys[4].name).size());
    const std::string plain = Plain(keys);
    WriteProtected(keys);

    const std::string text = Bytes();
    for (const fx::KeyRecord& k : keys) {
        EXPECT_EQ(std::string::npos, text.find(Utf8(k.password).substr(0, 12))) << Utf8(k.name);
        EXPECT_NE(std::string::npos, text.find("name=" + Utf8(k.name) + "\n")) << "names stay readable";
    }
    EXPECT_NE(std::string::npos, text.find("[KeyManager]\nnumKeys=0\n")) << text.substr(0, 400);
    EXPECT_EQ(std::string::npos, text.find("password=")) << "no password entry is left";
    for (const char* line : {"[Protection]\nkdf=scrypt\nn=1024\nr=8\np=1\nsalt=", "\ncheck=v1:",
                             "[SealedKeys]\nnumKeys=5\n", "[SealedKeys/Key0]\n", "\nsealed=v1:"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    // The other groups, line for line.
    for (const char* group : {"[General]\nsizeX=640\nsizeY=480\n", "[VaultManager]\nnumVaults=1\ncurVault=0\n"})
        EXPECT_NE(std::string::npos, text.find(group)) << group;

    // An older version reads numKeys and Key0..Key(n-1) of [KeyManager].
    wxStringInputStream in(wxString::FromUTF8(text.c_str()));
    wxFileConfig old(in);
    EXPECT_EQ(0, old.ReadLong("/KeyManager/numKeys", -1));
    EXPECT_FALSE(old.HasGroup("/KeyManager/Key0"));

    // This process unlocked it by protecting: a new store unseals every key.
    fx::KeyStore unlocked(path_);
    ASSERT_TRUE(unlocked.Load());
    EXPECT_EQ(fx::Protection::Unlocked, unlocked.State());
    ExpectSameKeys(keys, unlocked.Records());

    // Back to the plain layout: the same keys, the other groups' bytes as they were.
    const fx::KeyChange back = unlocked.Unprotect();
    ASSERT_TRUE(back.saved) << back.message.text;
    EXPECT_EQ(fx::Protection::None, fx::KeychainProtection(path_));
    const std::string after = Bytes();
    EXPECT_EQ(std::string::npos, after.find("[Protection]"));
    EXPECT_EQ(std::string::npos, after.find("[SealedKeys"));
    fx::KeyStore plainStore(path_);
    ASSERT_TRUE(plainStore.Load());
    EXPECT_EQ(fx::Protection::None, plainStore.State());
    ExpectSameKeys(keys, plainStore.Records());
    EXPECT_TRUE(WithoutKeyGroups(plain) == WithoutKeyGroups(after)) << WithoutKeyGroups(after);
}

TEST_F(ProtectionTest, LockedShowsNamesAndRefusesEveryChange)
{
    const std::vector<fx::KeyRecord> keys = {{"Work", fx::KeyPasswordBased, "correct horse"}, Generated("Home")};
    WriteProtected(keys);
    fx::LockKeychain(path_);
    EXPECT_EQ(fx::Protection::Locked, fx::KeychainProtection(path_));
    const std::string before = Bytes();

    fx::KeyStore store(path_);
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(fx::Protection::Locked, store.State());
    ASSERT_EQ(2, store.Count());
    EXPECT_EQ("Work", store.Records()[0].name);
    EXPECT_EQ(fx::KeyGenerated, store.Records()[1].type);
    EXPECT_TRUE(store.Records()[0].password.empty() && store.Records()[1].password.empty());

    WriteBytes(tmp_ / "import.ini", KeychainText().Keys({{"Other", 0, "other password"}}));
    const fx::KeyRecord work = store.Records()[0];
    const std::vector<std::pair<const char*, std::function<fx::KeyChange()>>> changes = {
        {"Create", [&] { return store.Create("New", fx::KeyGenerated, wxString()); }},
        {"Append", [&] { return store.Append({"New", 0, "new password"}); }},
        {"Edit", [&] { return store.Edit(work, {"Work", 0, "changed"}); }},
        {"Remove", [&] { return store.Remove(work); }},
        {"Import", [&] { return store.Import(tmp_ / "import.ini").change; }},
        {"ChangePassphrase", [&] { return store.ChangePassphrase(Secret("next")); }},
        {"Unprotect", [&] { return store.Unprotect(); }},
    };
    for (const auto& c : changes) {
        const fx::KeyChange r = c.second();
        EXPECT_FALSE(r.saved) << c.first;
        EXPECT_EQ(fx::KeychainLockedText(), r.message.text) << c.first;
    }
    bool saved = true;
    EXPECT_EQ(fx::KeychainLockedText(), store.ExportChecked(work, tmp_ / "key.ini", true, nullptr, &saved).text);
    EXPECT_FALSE(saved);
    EXPECT_NE(0, ::access((tmp_ / "key.ini").utf8_str(), F_OK));
    EXPECT_EQ(fx::AlreadyProtectedText(), store.Protect(Secret("other")).message.text);
    EXPECT_EQ(before, Bytes());

    // The wrong passphrase changes nothing; the right one opens every key.
    EXPECT_EQ(fx::WrongPassphraseText(), fx::UnlockKeychain(path_, Secret("a passphrase to forget")).text);
    EXPECT_EQ(fx::Protection::Locked, fx::KeychainProtection(path_));
    EXPECT_TRUE(fx::UnlockKeychain(path_, Secret(kPass)).empty());
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(fx::Protection::Unlocked, store.State());
    ExpectSameKeys(keys, store.Records());
    EXPECT_EQ(before, Bytes());

    store.Lock();
    EXPECT_EQ(fx::Protection::Locked, store.State());
    EXPECT_TRUE(store.Records()[0].password.empty());
    EXPECT_EQ(fx::Protection::Locked, fx::KeychainProtection(path_));
}

TEST_F(ProtectionTest, ChangesWhileUnlockedAreSealed)
{
    WriteProtected({{"Work", fx::KeyPasswordBased, "correct horse"}});
    fx::KeyStore store(path_);
    ASSERT_TRUE(store.Load());
    ASSERT_TRUE(store.Create("Home", fx::KeyGenerated, wxString()).saved);
    ASSERT_TRUE(store.Append({"Spare", 0, "spare password one"}).saved);
    const fx::KeyRecord work = *store.FindKey("Work");
    ASSERT_TRUE(store.Edit(work, {"Work", 0, "edited password two"}).saved);
    ASSERT_TRUE(store.Remove(*store.FindKey("Spare")).saved);
    WriteBytes(tmp_ / "import.ini", KeychainText().Keys({{"Other", 0, "imported password three"}}));
    ASSERT_TRUE(store.Import(tmp_ / "import.ini").change.saved);
    const std::vector<fx::KeyRecord> want = store.Records();
    ASSERT_EQ(3u, want.size());

    const std::string text = Bytes();
    for (const char* secret : {"correct horse", "spare password", "edited password", "imported password"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    EXPECT_EQ(std::string::npos, text.find(Utf8(store.FindKey("Home")->password)));
    EXPECT_NE(std::string::npos, text.find("[KeyManager]\nnumKeys=0\n"));
    EXPECT_NE(std::string::npos, text.find("[SealedKeys]\nnumKeys=3\n"));

    // What another process reads after unlocking.
    fx::LockKeychain(path_);
    ASSERT_TRUE(fx::UnlockKeychain(path_, Secret(kPass)).empty());
    fx::KeyStore again(path_);
    ASSERT_TRUE(again.Load());
    ExpectSameKeys(want, again.Records());
    bool saved = false;
    EXPECT_TRUE(again.ExportChecked(*again.FindKey("Other"), tmp_ / "key.ini", true, nullptr, &saved).empty());
    EXPECT_TRUE(saved);
    EXPECT_NE(std::string::npos, ReadBytes(tmp_ / "key.ini").find("password=imported password three"));
}

TEST_F(ProtectionTest, ChangedPassphraseResealsEveryKey)
{
    const std::vector<fx::KeyRecord> keys = {{"Work", fx::KeyPasswordBased, "correct horse"}, Generated("Home")};
    WriteProtected(keys);
    const std::string before = Bytes();
    fx::KeyStore store(path_);
    ASSERT_TRUE(store.Load());
    const fx::KeyChange c = store.ChangePassphrase(Secret("the next passphrase"));
    ASSERT_TRUE(c.saved) << c.message.text;
    const std::string after = Bytes();
    EXPECT_NE(ValueAfter(before, "[Protection]", "salt"), ValueAfter(after, "[Protection]", "salt"));
    for (const char* key : {"[SealedKeys/Key0]", "[SealedKeys/Key1]"})
        EXPECT_NE(ValueAfter(before, key, "sealed"), ValueAfter(after, key, "sealed")) << key;

    fx::LockKeychain(path_);
    EXPECT_EQ(fx::WrongPassphraseText(), fx::UnlockKeychain(path_, Secret(kPass)).text);
    EXPECT_TRUE(fx::UnlockKeychain(path_, Secret("the next passphrase")).empty());
    ASSERT_TRUE(store.Load());
    ExpectSameKeys(keys, store.Records());

    // An empty passphrase is refused, for a change as for protection.
    EXPECT_EQ(fx::EmptyPassphraseText(), store.ChangePassphrase(Secret("")).message.text);
    EXPECT_EQ(after, Bytes());
}

// Each alteration of a protected keychain makes the unlock fail whole, with
// the one sentence, and leaves the file as it is.
TEST_F(ProtectionTest, ADamagedKeychainDoesNotUnlock)
{
    WriteProtected({{"Work", fx::KeyPasswordBased, "correct horse"}, {"Home", fx::KeyPasswordBased, "home pw"}});
    fx::LockKeychain(path_);
    const std::string good = Bytes();
    const std::string sealed0 = ValueAfter(good, "[SealedKeys/Key0]", "sealed");
    const std::string sealed1 = ValueAfter(good, "[SealedKeys/Key1]", "sealed");
    const std::string salt = ValueAfter(good, "[Protection]", "salt");
    const std::string check = ValueAfter(good, "[Protection]", "check");
    ASSERT_FALSE(sealed0.empty() || sealed1.empty() || salt.empty() || check.empty());
    std::string flipped = sealed0;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    std::string saltFlipped = salt;
    saltFlipped[3] = saltFlipped[3] == 'A' ? 'B' : 'A';
    std::string checkFlipped = check;
    checkFlipped[12] = checkFlipped[12] == 'A' ? 'B' : 'A';
    std::string swapped = ReplaceOnce(good, sealed0, "@0@");
    swapped = ReplaceOnce(swapped, sealed1, sealed0);
    swapped = ReplaceOnce(swapped, "@0@", sealed1);

    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a sealed value altered", ReplaceOnce(good, sealed0, flipped)},
        {"a sealed value cut short", ReplaceOnce(good, sealed0, sealed0.substr(0, sealed0.size() - 4))},
        {"two sealed values swapped", swapped},
        {"a name edited", ReplaceOnce(good, "name=Home", "name=Hove", "[SealedKeys/Key1]")},
        {"a type edited", ReplaceOnce(good, "type=0", "type=1", "[SealedKeys/Key0]")},
        {"the salt altered", ReplaceOnce(good, salt, saltFlipped)},
        {"n altered", ReplaceOnce(good, "\nn=1024\n", "\nn=2048\n")},
        {"r altered", ReplaceOnce(good, "\nr=8\n", "\nr=9\n")},
        {"p altered", ReplaceOnce(good, "\np=1\n", "\np=2\n")},
        {"the check altered", ReplaceOnce(good, check, checkFlipped)},
        {"the check gone", ReplaceOnce(good, "check=" + check + "\n", "")},
    };
    for (const auto& c : cases) {
        ASSERT_NE(good, c.text) << c.what;
        WriteBytes(path_, c.text);
        EXPECT_EQ(fx::WrongPassphraseText(), fx::UnlockKeychain(path_, Secret(kPass)).text) << c.what;
        EXPECT_EQ(fx::Protection::Locked, fx::KeychainProtection(path_)) << c.what;
        fx::KeyStore store(path_);
        ASSERT_TRUE(store.Load()) << c.what;
        EXPECT_EQ(fx::Protection::Locked, store.State()) << c.what;
        EXPECT_FALSE(store.Create("New", fx::KeyGenerated, wxString()).saved) << c.what;
        EXPECT_EQ(c.text, Bytes()) << c.what;
    }

    // A value altered after this process unlocked: the store reads it as
    // locked, says so once, and changes nothing.
    WriteBytes(path_, good);
    ASSERT_TRUE(fx::UnlockKeychain(path_, Secret(kPass)).empty());
    WriteBytes(path_, cases[0].text);
    fx::KeyStore store(path_);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(fx::Protection::Locked, store.State());
    const std::vector<wxString> problems = store.TakeProblems();
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems[0].EndsWith(fx::WrongPassphraseText())) << problems[0];
    EXPECT_FALSE(store.Append({"New", 0, "new password"}).saved);
    EXPECT_EQ(cases[0].text, Bytes());
}

// A writer that read the keychain plain and finds it protected by someone
// else, locked to it, writes nothing rather than a key in the clear.
TEST_F(ProtectionTest, AWriterFindingTheKeychainProtectedMeanwhileRefuses)
{
    Plain({{"Work", fx::KeyPasswordBased, "correct horse"}}).WriteTo(path_);
    fx::KeyStore early(path_);
    ASSERT_TRUE(early.Load());
    ASSERT_EQ(fx::Protection::None, early.State());
    {
        fx::KeyStore other(path_);
        ASSERT_TRUE(other.Load());
        ASSERT_TRUE(other.Protect(Secret(kPass)).saved);
    }
    fx::LockKeychain(path_);
    const std::string before = Bytes();
    const fx::KeyChange c = early.Append({"Late", 0, "a clear password"});
    EXPECT_FALSE(c.saved);
    EXPECT_EQ(fx::KeychainLockedText(), c.message.text);
    EXPECT_EQ(fx::Protection::Locked, early.State());
    EXPECT_EQ(before, Bytes());

    // Unlocked meanwhile, the same write is sealed.
    ASSERT_TRUE(fx::UnlockKeychain(path_, Secret(kPass)).empty());
    ASSERT_TRUE(early.Load());
    ASSERT_TRUE(early.Append({"Late", 0, "a clear password"}).saved);
    EXPECT_EQ(std::string::npos, Bytes().find("a clear password"));
    EXPECT_EQ(2, early.Count());
}

TEST_F(ProtectionTest, TheTestCostVariableSetsNAtProtectTime)
{
    for (const int log2n : {10, 12, 16}) {
        ::setenv(fx::kTestScryptLog2NVariable, std::to_string(log2n).c_str(), 1);
        fx::ScryptCost cost;
        ASSERT_TRUE(fx::NewSealCost(cost).ok());
        EXPECT_EQ(uint64_t(1) << log2n, cost.n);
        EXPECT_EQ(8u, cost.r);
        EXPECT_EQ(1u, cost.p);
    }
    // Stored in the file: unlocking needs no variable.
    ::setenv(fx::kTestScryptLog2NVariable, "11", 1);
    WriteProtected({{"Work", fx::KeyPasswordBased, "correct horse"}});
    ::unsetenv(fx::kTestScryptLog2NVariable);
    fx::LockKeychain(path_);
    EXPECT_EQ("2048", ValueAfter(Bytes(), "[Protection]", "n"));
    EXPECT_TRUE(fx::UnlockKeychain(path_, Secret(kPass)).empty());
}

// The one protection at the cost calibrated on this machine: a value of
// the variable outside 10..16 is no test cost.
TEST_F(ProtectionTest, ProtectsAtTheCalibratedCost)
{
#ifdef FX_UNDER_ASAN
    GTEST_SKIP() << "a calibrated derivation takes tens of seconds under AddressSanitizer";
#endif
    ::setenv(fx::kTestScryptLog2NVariable, "17", 1);
    Plain({{"Work", fx::KeyPasswordBased, "correct horse"}}).WriteTo(path_);
    fx::KeyStore store(path_);
    ASSERT_TRUE(store.Load());
    ASSERT_TRUE(store.Protect(Secret(kPass)).saved);
    EXPECT_GE(std::stoull(ValueAfter(Bytes(), "[Protection]", "n")), fx::kKdfFloor.n);
    fx::LockKeychain(path_);
    EXPECT_TRUE(fx::UnlockKeychain(path_, Secret(kPass)).empty());
    ASSERT_TRUE(store.Load());
    EXPECT_EQ("correct horse", store.Records()[0].password);
}

// After Lock no copy of a sealed key's secret is left in this process: not
// as UTF-8 nor as the wide characters of a string.  The keychain is made
// and protected by a child process, so that this one only ever saw the
// secrets sealed.
TEST_F(ProtectionTest, LockLeavesNoKeyTextInMemory)
{
#ifdef FX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks in quarantine and locals in fake frames";
#endif
    std::string generated;
    {
        wxString text;
        ASSERT_TRUE(fx::GenerateKeyText(&text));
        generated = text.utf8_string();
    }
    // The test's own copies, in one block the scan leaves out.
    // Only in the program's read-only data (which the scan leaves out) and in the block.
    static const char kPassword[] = "unforgettable-passphrase-of-Work";
    const size_t passwordSize = sizeof kPassword - 1;
    struct Block {
        char utf8[2][64];
        wchar_t wide[2][64];
    };
    auto block = std::make_unique<Block>();
    std::memset(block.get(), 0, sizeof(Block));
    std::memcpy(block->utf8[0], kPassword, passwordSize);
    std::memcpy(block->utf8[1], generated.data(), generated.size());
    for (size_t i = 0; i < passwordSize; ++i)
        block->wide[0][i] = static_cast<wchar_t>(kPassword[i]);
    for (size_t i = 0; i < generated.size(); ++i)
        block->wide[1][i] = static_cast<wchar_t>(generated[i]);

    const pid_t child = ::fork();
    if (child == 0) {
        Plain({{"Work", fx::KeyPasswordBased, wxString::FromUTF8(block->utf8[0])},
               {"Home", fx::KeyGenerated, wxString::FromUTF8(block->utf8[1])}})
            .WriteTo(path_);
        fx::KeyStore store(path_);
        ::_exit(store.Load() && store.Protect(Secret(kPass)).saved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fill(generated.begin(), generated.end(), '\0');

    bool used = false;
    // The store lives on after Lock, through the scan.
    auto store = std::make_unique<fx::KeyStore>(path_);
    RunDeep([&] {
        if (!fx::UnlockKeychain(path_, Secret(kPass)).empty())
            return;
        if (!store->Load() || store->Count() != 2)
            return;
        used = store->FindKey("Work")->password.length() == passwordSize;
        // A change that rewrites the keys (the records go through the transaction).
        used = used && store->Append({"Spare", 0, "spare"}).saved;
        store->Lock();
    });
    ASSERT_TRUE(used);
    EXPECT_EQ(3, store->Count()) << "the names stay";
    // 20 characters from the 9th: a freed block's first bytes hold the allocator's links.
    const auto utf8 = [&](int i) { return reinterpret_cast<const unsigned char*>(block->utf8[i] + 8); };
    const auto wide = [&](int i) { return reinterpret_cast<const unsigned char*>(block->wide[i] + 8); };
    const std::vector<std::string> found = FindInMemory({{"the password (UTF-8)", utf8(0), 20},
                                                         {"the key text (UTF-8)", utf8(1), 20},
                                                         {"the password (wide)", wide(0), 20 * sizeof(wchar_t)},
                                                         {"the key text (wide)", wide(1), 20 * sizeof(wchar_t)}},
                                                        block.get(), sizeof(Block));
    EXPECT_TRUE(found.empty()) << Lines(found);
}
