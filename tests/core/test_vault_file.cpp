// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>

#include "support/Folder.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"
#include "core/vault/Outcome.h"
#include "core/vault/Pipeline.h"
#include "core/vault/VaultFile.h"
#include "core/crypto/Crypto.h"

namespace {

// Exercises vault-file encryption, decryption and verification through real files in temporary
// folders, comparing status codes, bytes and the names left in the folder. Most tests follow one
// path: a key record is built, a source file is encrypted, the vault bytes are perhaps altered,
// and the result is decrypted or verified with a lookup callback over a small in-memory keychain.
// The expected layout is a 49-byte header (name field 0-16, tag 17-32, nonce 33-48) followed by
// ciphertext as long as the plaintext. Observers and guards defined between the tests record
// progress, request cancellation, sample threads or limit file size. Some tests change
// process-wide state such as the umask or resource limits, so they must not overlap with other
// work in the process.
const char kOld[] = "earlier content";

// Cuts by UTF-8 bytes, not characters: "Quarterly Reports Q3" becomes "Quarterly Report", and a
// two-byte character starting at byte 15 loses its second byte. Shorter names come back whole.
std::string First16(const wxString& name)
{
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return std::string(utf8.data(), std::min<size_t>(utf8.length(), 16));
}

// Finds keys by the stored (cut) name and counts the lookups.
struct Keys {
    // The lookup answers in this order, which lets a test choose which of several keys with the
    // same stored name comes first.
    std::vector<fx::KeyRecord> records;
    int lookups = 0;
    // The callback captures this object and hands out pointers into records. The Keys object must
    // therefore outlive every use of the callback, and records must not grow or shrink while those
    // pointers are in use. Callbacks made from one object share its counter.
    fx::KeyLookup Lookup()
    {
        return [this](const std::string& stored) {
            ++lookups;
            std::vector<const fx::KeyRecord*> found;
            for (const fx::KeyRecord& r : records)
                if (First16(r.name) == stored)
                    found.push_back(&r);
            // An empty vector means that no key has this stored name; more than one entry means
            // that several names agree in their first 16 bytes.
            return found;
        };
    }
};

// Every name in a folder, hidden ones included.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        // Unsigned 32-bit arithmetic wraps by definition, which keeps the sequence the same on
        // each run. The first step gives 3554416254.
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after short
        // periods. For 3554416254 the shift gives 0xD3DC, so the first byte is 0xDC.
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// Returns the permission bits together with setuid, setgid and sticky. A failed stat gives 0, so a
// missing file fails a comparison with 0640 just as a wrong mode does.
mode_t ModeOf(const wxString& path)
{
    struct stat st;
    return ::stat(path.utf8_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class VaultFileTest : public ::testing::Test {
protected:
    // Runs before each test body, so the crypto registration is in place before the first engine
    // call. GoogleTest builds a new fixture object for each test, hence tmp is not shared between
    // tests.
    void SetUp() override { fx::RegisterCrypto(); }
    TempDir tmp;
};

// One manifest row: the file name used under both plain/ and enc/, the key that encrypts it, and
// the nonce that makes the output reproducible.
struct FixtureCase {
    wxString file;
    fx::KeyRecord key;
    unsigned char nonce[fx::kNonceSize];
};

// Reads tab-separated rows of file name, key name, key type, key text and nonce in hex. A manifest
// that cannot be opened yields an empty list rather than an error, which is why callers assert the
// number of rows before relying on them.
std::vector<FixtureCase> ReadManifest()
{
    std::vector<FixtureCase> cases;
    std::ifstream in(FERROX_FIXTURES_DIR "/vault/manifest.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');)
            f.push_back(field);
        // A row with a wrong field count or a nonce of the wrong length is dropped silently; the
        // count asserted by the tests then exposes it. The length check also keeps the substr
        // calls below within the string.
        if (f.size() != 5 || f[4].size() != 2 * fx::kNonceSize)
            continue;
        FixtureCase c;
        c.file = wxString::FromUTF8(f[0]);
        c.key = Key(wxString::FromUTF8(f[1]), std::stoi(f[2]), wxString::FromUTF8(f[3]));
        // Each pair of hex digits becomes one byte: "0a" at positions 2 and 3 sets nonce[1] to 10.
        // Text that is not a number makes std::stoi throw.
        for (size_t i = 0; i < fx::kNonceSize; ++i)
            c.nonce[i] = static_cast<unsigned char>(std::stoi(f[4].substr(2 * i, 2), nullptr, 16));
        cases.push_back(c);
    }
    return cases;
}

const wxString kFixtures = FERROX_FIXTURES_DIR "/vault";

} // namespace

// The fixtures were written by an independent EAX implementation
// (tests/tools/make_vault_fixtures.py).
TEST_F(VaultFileTest, EncryptMatchesIndependentImplementationByteForByte)
{
    const std::vector<FixtureCase> cases = ReadManifest();
    ASSERT_EQ(7u, cases.size());
    for (const FixtureCase& c : cases) {
        const wxString out = tmp / c.file;
        // The nonce is passed in because a random one would change the tag and ciphertext on every
        // run and rule out a comparison with stored files. The request holds a pointer to c.key,
        // which lives in cases for the whole call.
        const fx::VaultResult r = fx::detail::EncryptFileWithNonce({kFixtures + "/plain/" + c.file, out, &c.key}, c.nonce);
        ASSERT_TRUE(r.ok()) << c.file << " " << static_cast<int>(r.status) << " " << r.detail;
        EXPECT_EQ(ReadBytes(kFixtures + "/enc/" + c.file), ReadBytes(out)) << c.file;
    }
    EXPECT_EQ(7u, NamesIn(tmp.Path()).size()) << "no temporary file may remain";
}

// Loads the keys of all rows into one keychain, so each file must pick its own key through the
// name stored in its header instead of being handed the right one.
TEST_F(VaultFileTest, DecryptsIndependentFixtures)
{
    Keys keys;
    for (const FixtureCase& c : ReadManifest())
        keys.records.push_back(c.key);
    ASSERT_EQ(7u, keys.records.size());
    for (const FixtureCase& c : ReadManifest()) {
        const wxString vault = kFixtures + "/enc/" + c.file;
        const wxString out = tmp / c.file;
        const fx::VaultResult r = fx::DecryptFile({vault, out, keys.Lookup()});
        ASSERT_TRUE(r.ok()) << c.file << " " << static_cast<int>(r.status);
        EXPECT_EQ(ReadBytes(kFixtures + "/plain/" + c.file), ReadBytes(out)) << c.file;
        EXPECT_TRUE(fx::VerifyFile(vault, keys.Lookup()).ok()) << c.file;
    }
}

TEST_F(VaultFileTest, RoundTripUsesFreshNoncesAndCreationMode)
{
    // The umask belongs to the whole process, so the old value is kept and put back at the end.
    // With 027, a file created with 0666 ends up as 0666 & ~027 = 0640, the mode expected below
    // for both the vault and the decrypted file.
    const mode_t oldMask = ::umask(027);
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    const std::string plain = Pattern(5000);
    WriteBytes(tmp / "src", plain);
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "a", &key}).ok());
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "b", &key}).ok());
    const std::string a = ReadBytes(tmp / "a"), b = ReadBytes(tmp / "b");
    // Ciphertext is exactly as long as the plaintext: 49 + 5000 = 5049 bytes, with no padding.
    ASSERT_EQ(fx::kHeaderSize + plain.size(), a.size());
    // The same key writes the same 17-byte name field, while everything after it depends on the
    // nonce and must differ between the two files.
    EXPECT_EQ(a.substr(0, 17), b.substr(0, 17));
    EXPECT_NE(a.substr(17, 16), b.substr(17, 16)) << "tags";
    EXPECT_NE(a.substr(33, 16), b.substr(33, 16)) << "nonces";
    EXPECT_NE(a.substr(49), b.substr(49)) << "ciphertexts";
    EXPECT_EQ(0640u, ModeOf(tmp / "a"));

    Keys keys{{key}};
    ASSERT_TRUE(fx::DecryptFile({tmp / "b", tmp / "plain", keys.Lookup()}).ok());
    EXPECT_EQ(plain, ReadBytes(tmp / "plain"));
    EXPECT_EQ(0640u, ModeOf(tmp / "plain"));
    EXPECT_EQ(plain, ReadBytes(tmp / "src")) << "the source is left as it was";
    ::umask(oldMask);
}

// Damaged or foreign vault files: each is rejected at the right step, and
// neither a new target nor an earlier file of the target's name is touched.
TEST_F(VaultFileTest, DamagedFilesAreRejectedWithoutTouchingTargets)
{
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    WriteBytes(tmp / "src", Pattern(3000));
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "good", &key}).ok());
    const std::string good = ReadBytes(tmp / "good");

    struct Case {
        std::string name;
        std::string bytes;
        fx::VaultStatus status;
        // Expected value of the result's got field; for a short header it is the number of bytes
        // the file had.
        uint64_t got = 0;
        // The key offered to the lookup, which may differ from the one that wrote the file.
        fx::KeyRecord key;
    };
    std::vector<Case> cases;
    // Covers lengths 0 to 48, so the empty file is included and 49 bytes is the first length that
    // is no longer a short header.
    for (size_t len = 0; len < fx::kHeaderSize; ++len)
        cases.push_back({"length " + std::to_string(len), good.substr(0, len), fx::VaultStatus::ShortHeader, len, key});
    const auto flipped = [&](size_t at) {
        std::string s = good;
        // Changing a single bit is the smallest possible damage, and it turns a zero byte into a
        // nonzero one.
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    // 'W' (0x57) becomes 'V' (0x56), so the header asks for "Vork", which the keychain lacks. This
    // gives a missing key and not a failed tag.
    cases.push_back({"name byte", flipped(0), fx::VaultStatus::KeyMissing, 0, key});
    // Where every header holds zeros: altered, whatever the key.
    cases.push_back({"zero after the name", flipped(10), fx::VaultStatus::Damaged, 0, key});
    // Byte 16 ends the 17-byte field. With "Work" filling only bytes 0 to 3, it is a zero here
    // just like byte 10.
    cases.push_back({"last byte of the name field", flipped(16), fx::VaultStatus::Damaged, 0, key});
    // The first and last byte of the tag; together with the nonce pair below, this checks both
    // edges of each field.
    for (size_t at : {17, 32})
        cases.push_back({"tag byte " + std::to_string(at), flipped(at), fx::VaultStatus::AuthFailed, 0, key});
    for (size_t at : {33, 48})
        cases.push_back({"nonce byte " + std::to_string(at), flipped(at), fx::VaultStatus::AuthFailed, 0, key});
    // The vault is 49 + 3000 = 3049 bytes long, so these offsets are the first ciphertext byte,
    // one in the middle, and the last at 3048.
    for (size_t at : {size_t(49), size_t(1100), good.size() - 1})
        cases.push_back({"ciphertext byte " + std::to_string(at), flipped(at), fx::VaultStatus::AuthFailed, 0, key});
    std::string zeroTag = good;
    zeroTag.replace(17, 16, std::string(16, '\0'));
    cases.push_back({"zero tag of an unfinished write", zeroTag, fx::VaultStatus::AuthFailed, 0, key});
    cases.push_back({"one byte missing", good.substr(0, good.size() - 1), fx::VaultStatus::AuthFailed, 0, key});
    cases.push_back({"one byte extra", good + "x", fx::VaultStatus::AuthFailed, 0, key});
    // Exactly 49 bytes is a complete header with empty ciphertext. It passes the length check and
    // is refused because its tag was computed over 3000 bytes of data.
    cases.push_back({"header only", good.substr(0, fx::kHeaderSize), fx::VaultStatus::AuthFailed, 0, key});
    cases.push_back({"wrong key of the right name", good, fx::VaultStatus::AuthFailed, 0,
                     Key("Work", fx::KeyPasswordBased, "Secret")});
    cases.push_back({"generated key of the right name", good, fx::VaultStatus::AuthFailed, 0,
                     Key("Work", fx::KeyGenerated, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=")});
    // Files of other kinds: their first bytes name no key.
    cases.push_back({"a text file", "[KeyManager]\nnum=1\nKey0/name=Work\nKey0/password=secret\n" + Pattern(100),
                     fx::VaultStatus::NotVaultFile, 0, key});
    // Seventeen 'W's leave no terminating zero in the name field, so the file is refused by its
    // form, before the name is compared with any key.
    cases.push_back({"a name field without a zero", std::string(17, 'W') + good.substr(17), fx::VaultStatus::NotVaultFile,
                     0, key});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps the name check at the end exact, whatever an earlier case left
        // behind.
        TempDir dir;
        WriteBytes(dir / "vault", c.bytes);
        WriteBytes(dir / "existing", kOld);
        // One Keys object serves all three calls below, so a lookup count of 0 covers decryption
        // to a new file, decryption over an old one and verification.
        Keys keys{{c.key}};

        const fx::VaultResult fresh = fx::DecryptFile({dir / "vault", dir / "fresh", keys.Lookup()});
        EXPECT_EQ(c.status, fresh.status);
        EXPECT_EQ(c.got, fresh.got);
        const fx::VaultResult over = fx::DecryptFile({dir / "vault", dir / "existing", keys.Lookup()});
        EXPECT_EQ(c.status, over.status);
        EXPECT_EQ(c.status, fx::VerifyFile(dir / "vault", keys.Lookup()).status);
        if (c.status == fx::VaultStatus::ShortHeader || c.status == fx::VaultStatus::NotVaultFile) {
            EXPECT_EQ(0, keys.lookups) << "no key is looked up for a file that is no vault file";
        }

        EXPECT_EQ(kOld, ReadBytes(dir / "existing"));
        EXPECT_EQ(c.bytes, ReadBytes(dir / "vault"));
        // The absence of "fresh" shows that the failed decryption created no target, and the exact
        // set also rules out leftover temporary files.
        EXPECT_EQ((std::set<std::string>{"existing", "vault"}), NamesIn(dir.Path()));
    }
}

// Decryption may name the vault file as its own target, whereas encryption refuses equal source
// and destination with SameFile. The wrong key has to come first: the successful run replaces the
// vault with plaintext, after which there is nothing left to decrypt.
TEST_F(VaultFileTest, DecryptOntoItsOwnVaultFile)
{
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    const std::string plain = Pattern(2000);
    WriteBytes(tmp / "src", plain);
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", &key}).ok());
    const std::string vault = ReadBytes(tmp / "vault");

    Keys wrong{{Key("Work", fx::KeyPasswordBased, "other")}};
    EXPECT_EQ(fx::VaultStatus::AuthFailed, fx::DecryptFile({tmp / "vault", tmp / "vault", wrong.Lookup()}).status);
    EXPECT_EQ(vault, ReadBytes(tmp / "vault")) << "a failed decryption keeps the vault file";

    Keys right{{key}};
    ASSERT_TRUE(fx::DecryptFile({tmp / "vault", tmp / "vault", right.Lookup()}).ok());
    EXPECT_EQ(plain, ReadBytes(tmp / "vault"));
}

// Keys whose names share their first 16 bytes store the same name in the
// header: the file opens with whichever of them wrote it, in either order of
// the lookup's answer, and a file written by neither is still refused.
TEST_F(VaultFileTest, KeysSharingTheStoredNameEachOpenTheirFiles)
{
    const fx::KeyRecord q3 = Key("Quarterly Reports Q3", fx::KeyPasswordBased, "third");
    const fx::KeyRecord q4 = Key("Quarterly Reports Q4", fx::KeyGenerated, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    const fx::KeyRecord other = Key("Quarterly Reports Q1", fx::KeyPasswordBased, "first");
    const std::string plain = Pattern(3000);
    WriteBytes(tmp / "src", plain);

    for (const fx::KeyRecord* writer : {&q3, &q4}) {
        SCOPED_TRACE(writer->name);
        ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", writer}).ok());
        // For either writer, one of the two orders puts the wrong key first, so opening the file
        // depends on going on to the next candidate after a tag mismatch.
        for (const std::vector<fx::KeyRecord>& records : {std::vector<fx::KeyRecord>{q3, q4}, {q4, q3}}) {
            SCOPED_TRACE(records.front().name + " first");
            Keys keys{records};
            ASSERT_TRUE(fx::DecryptFile({tmp / "vault", tmp / "out", keys.Lookup()}).ok());
            EXPECT_EQ(plain, ReadBytes(tmp / "out"));
            EXPECT_TRUE(fx::VerifyFile(tmp / "vault", keys.Lookup()).ok());
        }
    }
    ::unlink((tmp / "out").utf8_str());
    // The vault now on disk was written by q4 in the last round. Both keys offered here share its
    // stored name "Quarterly Report", so both are found and neither opens it. The earlier output
    // was removed first, so a file named "out" could only come from this call.
    Keys wrong{{q3, other}};
    EXPECT_EQ(fx::VaultStatus::AuthFailed, fx::DecryptFile({tmp / "vault", tmp / "out", wrong.Lookup()}).status);
    EXPECT_EQ((std::set<std::string>{"src", "vault"}), NamesIn(tmp.Path()));
}

// A file that does not open says which key it needs, or which key of the
// keychain it did not open with: a tag that does not match is never called
// damage, as another computer's key of the same name gives the same; an
// altered header is.  Decrypting and checking say alike, and nothing is
// decrypted with a key of another name, though it would open the file.
TEST_F(VaultFileTest, AFailureNamesTheKeyTheFileNeedsOrDidNotOpenWith)
{
    WriteBytes(tmp / "src", Pattern(3000));
    const fx::KeyRecord work = Key("Ann Work", fx::KeyPasswordBased, "this computer");
    struct Case {
        const char* what;
        fx::KeyRecord writer;
        std::vector<fx::KeyRecord> keychain;
        // Offset 0 cannot be altered through this table, because 0 stands for an untouched file.
        size_t flip;   // a header byte altered; 0: none
        fx::VaultStatus status;
        const char* key;
        const char* caption;
        const char* sentence;
    };
    // The altered offsets follow from the layout: "Ann Work" fills bytes 0 to 7, so 12 is a zero
    // after the name and gives Damaged, while 40 lies in the nonce (33-48) and shows up only as a
    // failed tag. In the cut-name case, 15 letters plus the first byte of a two-byte character
    // fill the 16 stored bytes, and the incomplete character is left out of the reported name.
    const Case cases[] = {
        {"another computer's key of the name", Key("Ann Work", fx::KeyPasswordBased, "other computer"), {work}, 0,
         fx::VaultStatus::AuthFailed, "Ann Work", "Decryption Error",
         "File failed authentication: it does not open with your key named \"Ann Work\" (another key of that name?)"},
        {"a renamed key", Key("Old", fx::KeyPasswordBased, "same"), {Key("New", fx::KeyPasswordBased, "same"), work}, 0,
         fx::VaultStatus::KeyMissing, "Old", "Key Missing",
         "Cannot find key used on this file in your key chain (the file needs a key named \"Old\")"},
        {"a name cut inside a character", Key(wxString::FromUTF8("AAAAAAAAAAAAAAA\u00fc"), fx::KeyPasswordBased, "pw"), {work}, 0,
         fx::VaultStatus::KeyMissing, "AAAAAAAAAAAAAAA", "Key Missing",
         "Cannot find key used on this file in your key chain (the file needs a key named \"AAAAAAAAAAAAAAA\")"},
        {"long names sharing the stored bytes", Key("Quarterly Reports Q3", fx::KeyPasswordBased, "elsewhere"),
         {Key("Quarterly Reports Q3", fx::KeyPasswordBased, "q3"), Key("Quarterly Reports Q4", fx::KeyPasswordBased, "q4")},
         0, fx::VaultStatus::AuthFailed, "Quarterly Report\u2026", "Decryption Error",
         "File failed authentication: it does not open with your key named \"Quarterly Report\u2026\" "
         "(another key of that name?)"},
        {"a header altered after the name", work, {work}, 12, fx::VaultStatus::Damaged, "", "Decryption Error",
         "File failed authentication: the file is damaged: its header was altered"},
        {"a header altered in its nonce", work, {work}, 40, fx::VaultStatus::AuthFailed, "Ann Work", "Decryption Error",
         "File failed authentication: it does not open with your key named \"Ann Work\" (another key of that name?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(fx::EncryptFile({tmp / "src", dir / "vault", &c.writer}).ok());
        // Altering happens after encryption, so the tag in the file still belongs to the unaltered
        // header.
        if (c.flip) {
            std::string bytes = ReadBytes(dir / "vault");
            bytes[c.flip] = static_cast<char>(bytes[c.flip] ^ 0x01);
            WriteBytes(dir / "vault", bytes);
        }
        Keys keys{c.keychain};
        const fx::VaultResult decrypted = fx::DecryptFile({dir / "vault", dir / "out", keys.Lookup()});
        const fx::VaultResult verified = fx::VerifyFile(dir / "vault", keys.Lookup());
        // Both entry points must agree on status and key name, since the message shown to the user
        // is built from these values.
        for (const fx::VaultResult* r : {&decrypted, &verified}) {
            EXPECT_EQ(c.status, r->status);
            EXPECT_EQ(wxString::FromUTF8(c.key), r->key);
        }
        const fx::Outcome o = fx::DescribeDecrypt(decrypted, dir / "vault", dir / "out");
        EXPECT_EQ(c.caption, o.caption);
        EXPECT_EQ(wxString::FromUTF8(c.sentence), o.sentence);
        EXPECT_EQ(std::set<std::string>{"vault"}, NamesIn(dir.Path()));
    }
}

// A small file is decrypted in buffers that its caller's pool keeps for the
// next file: once the call returns, what the file used of them is wiped,
// also when the tag did not match after the plaintext was already there.
TEST_F(VaultFileTest, ThePooledBufferKeepsNoPlaintext)
{
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    Keys keys{{key}};
    std::string plain;
    // The text is 31 bytes long and repeated 130 times, giving 4030 bytes. It contains no zero
    // byte, so any remainder in a buffer stands out against wiped memory.
    while (plain.size() < 4000)
        plain += "the plaintext of a small file; ";
    WriteBytes(tmp / "src", plain);
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", &key}).ok());
    std::string badTag = ReadBytes(tmp / "vault");
    // Byte 20 lies inside the tag (17-32), so the ciphertext still decrypts to the real plaintext
    // before the mismatch is noticed.
    badTag[20] = static_cast<char>(badTag[20] ^ 0x01);
    WriteBytes(tmp / "bad-tag", badTag);

    const struct {
        const char* vault;
        fx::VaultStatus status;
    } cases[] = {{"vault", fx::VaultStatus::Ok}, {"bad-tag", fx::VaultStatus::AuthFailed}};
    // The pool outlives both calls, so its buffers can be inspected after each return. It is
    // shared by the two cases, and the count of two in the second shows that buffers are reused
    // and do not pile up.
    fx::BufferPool pool;
    fx::EngineOptions options;
    options.pool = &pool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vault);
        EXPECT_EQ(c.status, fx::DecryptFile({tmp / c.vault, tmp / "out", keys.Lookup()}, options).status);
        size_t kept = 0;
        pool.ForEachKept([&](const unsigned char* data, size_t size) {
            ++kept;
            // Guards the read below, which takes one byte more than the plaintext. A failed ASSERT
            // here leaves the lambda but not the test.
            ASSERT_GT(size, plain.size());
            const std::string used(reinterpret_cast<const char*>(data), plain.size() + 1);
            EXPECT_EQ(std::string::npos, used.find_first_not_of('\0')) << "holds: " << used.substr(0, 40);
        });
        EXPECT_EQ(2u, kept) << "the ciphertext's buffer and the plaintext's";
    }
}

namespace {

// The threads of this process.
size_t ThreadCount()
{
    // Linux lists each thread of the process as a directory here, so counting directories counts
    // threads.
    wxDir tasks("/proc/self/task");
    size_t n = 0;
    wxString name;
    for (bool more = tasks.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = tasks.GetNext(&name))
        ++n;
    return n;
}

// Notes the most threads seen after any piece.
struct ThreadWatch : fx::ProgressObserver {
    void Begin(uint64_t) override {}
    bool Update(uint64_t) override { return true; }
    void End() override {}
    // Serves as a sampling point, since the engine asks this between pieces while its threads are
    // running. Returning false lets the work go on, and a thread that lives entirely between two
    // calls would go unnoticed.
    bool Cancelled() override
    {
        most = std::max(most, ThreadCount());
        return false;
    }
    size_t most = 0;
};

} // namespace

// A big file's authentication chain runs on a thread of its own, unless the
// caller asks for one thread a file; a small file never has one.  Either way
// the file is the same, byte for byte.
TEST_F(VaultFileTest, OnlyABigFileGetsAThreadForItsChain)
{
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    Keys keys{{key}};
    // A fixed nonce makes two encryptions of the same source comparable byte for byte.
    const unsigned char nonce[fx::kNonceSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        const char* what;
        // The big size, 3 * 1024000 + 5 = 3072005, ends in an incomplete piece of 5 bytes, so the
        // threaded path also handles an uneven end.
        size_t size;
        bool oneThread;
        size_t extraThreads;
    } cases[] = {
        {"big file", 3 * 1024000 + 5, false, 1},
        {"big file, one thread", 3 * 1024000 + 5, true, 0},
        {"small file", 5000, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string plain = Pattern(c.size);
        WriteBytes(tmp / "src", plain);
        fx::EngineOptions options;
        options.oneThread = c.oneThread;
        // Taken before any engine call, so threads that the test process already has do not count
        // as extra.
        const size_t before = ThreadCount();
        ThreadWatch enc, dec, check;
        ASSERT_TRUE(fx::detail::EncryptFileWithNonce({tmp / "src", tmp / "vault", &key, &enc}, nonce, options).ok());
        ASSERT_TRUE(fx::DecryptFile({tmp / "vault", tmp / "back", keys.Lookup(), &dec}, options).ok());
        ASSERT_TRUE(fx::VerifyFile(tmp / "vault", keys.Lookup(), &check, options).ok());
        EXPECT_EQ(before + c.extraThreads, enc.most);
        EXPECT_EQ(before + c.extraThreads, dec.most);
        EXPECT_EQ(before + c.extraThreads, check.most);
        EXPECT_EQ(before, ThreadCount()) << "the chain's thread ends with its file";
        EXPECT_EQ(plain, ReadBytes(tmp / "back"));
        fx::EngineOptions other;
        // Repeats the encryption with the opposite thread setting; the small file takes part too,
        // although its setting changes nothing about its threads.
        other.oneThread = !c.oneThread;
        ASSERT_TRUE(fx::detail::EncryptFileWithNonce({tmp / "src", tmp / "again", &key}, nonce, other).ok());
        // Comparing to a bool keeps a mismatch from printing megabytes of binary data, as
        // EXPECT_EQ would.
        EXPECT_TRUE(ReadBytes(tmp / "vault") == ReadBytes(tmp / "again"));
    }
}

// Failures before any data is written, on both sides: the earlier file of the
// output's name stays, and no temporary file is left.
TEST_F(VaultFileTest, OpeningAndKeyFailures)
{
    const fx::KeyRecord good = Key("Work", fx::KeyPasswordBased, "secret");
    // Eight Base64 characters with one pad carry 5 bytes, far from the 32 a generated key needs.
    const fx::KeyRecord badText = Key("Gen", fx::KeyGenerated, "c2hvcnQ=");
    WriteBytes(tmp / "src", "plain");
    ASSERT_TRUE(MakeDir(tmp / "dir"));
    // Sources that never end, or block: refused before anything is read or written.
    ASSERT_EQ(0, ::mkfifo((tmp / "dir/pipe").utf8_str(), 0600));

    struct Case {
        const char* name;
        wxString source, destination;
        // Used by the encryption table only. Decryption gets its key through the lookup, so its
        // rows hold nullptr here.
        const fx::KeyRecord* key;
        fx::VaultStatus status;
    };
    const Case encrypt[] = {
        {"no key", tmp / "src", tmp / "out", nullptr, fx::VaultStatus::NoKey},
        {"missing source", tmp / "missing", tmp / "out", &good, fx::VaultStatus::OpenSource},
        {"missing folder", tmp / "src", tmp / "nowhere/out", &good, fx::VaultStatus::OpenTarget},
        {"destination is a folder", tmp / "src", tmp / "dir", &good, fx::VaultStatus::OpenTarget},
        {"source is the destination", tmp / "src", tmp / "src", &good, fx::VaultStatus::SameFile},
        {"key text not 32 bytes", tmp / "src", tmp / "out", &badText, fx::VaultStatus::BadKeyText},
        {"source is a folder", tmp / "dir", tmp / "out", &good, fx::VaultStatus::NotRegular},
        {"source is a device", "/dev/zero", tmp / "out", &good, fx::VaultStatus::NotRegular},
        {"source is a pipe", tmp / "dir/pipe", tmp / "out", &good, fx::VaultStatus::NotRegular},
    };
    for (const Case& c : encrypt) {
        SCOPED_TRACE(c.name);
        // Writing the old content again before each case keeps one case from hiding damage done by
        // the one before.
        WriteBytes(tmp / "out", kOld);
        const fx::VaultResult r = fx::EncryptFile({c.source, c.destination, c.key});
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(kOld, ReadBytes(tmp / "out"));
        EXPECT_EQ("plain", ReadBytes(tmp / "src"));
        EXPECT_EQ((std::set<std::string>{"dir", "out", "src"}), NamesIn(tmp.Path()));
    }
    EXPECT_EQ("Generated key text is not a 32-byte Base64 key",
              fx::EncryptFile({tmp / "src", tmp / "out", &badText}).detail);
    EXPECT_FALSE(fx::EncryptFile({tmp / "missing", tmp / "out", &good}).detail.empty());

    // The vault is created only now because the name checks of the encryption loop expect exactly
    // dir, out and src.
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", &good}).ok());
    Keys keys{{good}};
    const Case decrypt[] = {
        {"missing source", tmp / "missing", tmp / "out", nullptr, fx::VaultStatus::OpenSource},
        {"missing folder", tmp / "vault", tmp / "nowhere/out", nullptr, fx::VaultStatus::OpenTarget},
        {"target is a folder", tmp / "vault", tmp / "dir", nullptr, fx::VaultStatus::OpenTarget},
        {"source is a folder", tmp / "dir", tmp / "out", nullptr, fx::VaultStatus::NotRegular},
        {"source is a device", "/dev/zero", tmp / "out", nullptr, fx::VaultStatus::NotRegular},
        {"source is a pipe", tmp / "dir/pipe", tmp / "out", nullptr, fx::VaultStatus::NotRegular},
    };
    for (const Case& c : decrypt) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status, fx::DecryptFile({c.source, c.destination, keys.Lookup()}).status);
        EXPECT_EQ(kOld, ReadBytes(tmp / "out"));
        EXPECT_EQ((std::set<std::string>{"dir", "out", "src", "vault"}), NamesIn(tmp.Path()));
    }
    // The stored name "Work" matches, so the key is found and the failure comes from its text, not
    // from a missing key.
    Keys genKeys{{Key("Work", fx::KeyGenerated, "c2hvcnQ=")}};
    EXPECT_EQ(fx::VaultStatus::BadKeyText, fx::DecryptFile({tmp / "vault", tmp / "out", genKeys.Lookup()}).status);
    EXPECT_EQ(kOld, ReadBytes(tmp / "out"));
}

namespace {

// Records the progress calls as text and cancels at a chosen update.
class Recorder : public fx::ProgressObserver {
public:
    explicit Recorder(int cancelAt = 0) : cancelAt_(cancelAt) {}
    void Begin(uint64_t range) override { log += "B" + std::to_string(range) + " "; }
    bool Update(uint64_t value) override
    {
        log += "U" + std::to_string(value) + " ";
        // The counter is raised before the comparison, so cancelAt 1 stops at the first update.
        // The default 0 is never reached by counting up from 1, and such a recorder lets the work
        // finish.
        return ++updates_ != cancelAt_;
    }
    void End() override { log += "E"; }
    std::string log;

private:
    int cancelAt_;
    int updates_ = 0;
};

} // namespace

// Pins the exact sequence of progress calls around the size limit, because callers see a progress
// window only when Begin is called.
TEST_F(VaultFileTest, ProgressCadence)
{
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    Keys keys{{key}};
    struct Case {
        size_t plainSize;
        std::string encrypt;  // the range is the source size
        std::string decrypt;  // the range is the vault file size; values count plaintext
    };
    // Progress starts above 1,024,000 bytes of source size, which for decryption is the vault's
    // size: 1023951 + 49 = 1024000 shows nothing, while 1024000 + 49 = 1024049 does. Updates come
    // after each 1,024,000 bytes. A plaintext that is an exact multiple repeats its last value
    // before End, whereas 3,000,000 bytes ends after 2,048,000 without a closing update.
    const Case cases[] = {
        {1023951, "", ""},  // vault file of exactly 1,024,000 bytes
        {1024000, "", "B1024049 U1024000 U1024000 E"},
        {1024001, "B1024001 U1024000 E", "B1024050 U1024000 E"},
        {2048000, "B2048000 U1024000 U2048000 U2048000 E", "B2048049 U1024000 U2048000 U2048000 E"},
        {3000000, "B3000000 U1024000 U2048000 E", "B3000049 U1024000 U2048000 E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plainSize);
        const std::string plain = Pattern(c.plainSize);
        WriteBytes(tmp / "src", plain);
        Recorder enc, dec;
        ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", &key, &enc}).ok());
        ASSERT_TRUE(fx::DecryptFile({tmp / "vault", tmp / "back", keys.Lookup(), &dec}).ok());
        EXPECT_EQ(c.encrypt, enc.log);
        EXPECT_EQ(c.decrypt, dec.log);
        EXPECT_EQ(plain, ReadBytes(tmp / "back"));
    }
}

// Covers three targets for each cancel point: encrypting over an existing vault, decrypting over
// an existing file, and encrypting to a new name.
TEST_F(VaultFileTest, CancelKeepsTheEarlierFile)
{
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    Keys keys{{key}};
    WriteBytes(tmp / "src", Pattern(2048000));
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", &key}).ok());
    const std::string vault = ReadBytes(tmp / "vault");
    WriteBytes(tmp / "out", kOld);

    // A source of 2,048,000 bytes gives three updates in both directions, so 1 cancels after the
    // first piece and 3 at the very last call, when all data has been processed. Even then the
    // target must not be replaced.
    for (int at : {1, 3}) {
        SCOPED_TRACE(at);
        Recorder enc(at);
        EXPECT_EQ(fx::VaultStatus::Cancelled, fx::EncryptFile({tmp / "src", tmp / "vault", &key, &enc}).status);
        EXPECT_EQ(vault, ReadBytes(tmp / "vault"));
        // End must follow a cancelled run as well, or the observer's window would stay open.
        EXPECT_EQ('E', enc.log.back());

        Recorder dec(at);
        EXPECT_EQ(fx::VaultStatus::Cancelled, fx::DecryptFile({tmp / "vault", tmp / "out", keys.Lookup(), &dec}).status);
        EXPECT_EQ(kOld, ReadBytes(tmp / "out"));
        EXPECT_EQ('E', dec.log.back());

        Recorder fresh(at);
        EXPECT_EQ(fx::VaultStatus::Cancelled, fx::EncryptFile({tmp / "src", tmp / "new", &key, &fresh}).status);
        EXPECT_EQ((std::set<std::string>{"out", "src", "vault"}), NamesIn(tmp.Path()));
    }
}

// Cancel (or an interrupt) is asked after every piece, also for a file far
// below the size that shows a progress window.
TEST_F(VaultFileTest, CancelInsideASmallFile)
{
    struct CancelNow : fx::ProgressObserver {
        void Begin(uint64_t) override { ADD_FAILURE() << "no progress window for a small file"; }
        bool Update(uint64_t) override { return true; }
        void End() override {}
        // Answers yes from the first question on. The counts of 1 checked below show both that the
        // question was asked for ten bytes and that work stopped at the first yes.
        bool Cancelled() override { return ++asked > 0; }
        int asked = 0;
    };
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    Keys keys{{key}};
    WriteBytes(tmp / "src", "ten bytes!");
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", &key}).ok());
    const std::string vault = ReadBytes(tmp / "vault");
    WriteBytes(tmp / "out", kOld);

    // Separate observers keep the counts of the three calls apart.
    CancelNow enc, fresh, dec;
    EXPECT_EQ(fx::VaultStatus::Cancelled, fx::EncryptFile({tmp / "src", tmp / "vault", &key, &enc}).status);
    EXPECT_EQ(fx::VaultStatus::Cancelled, fx::EncryptFile({tmp / "src", tmp / "new", &key, &fresh}).status);
    EXPECT_EQ(fx::VaultStatus::Cancelled, fx::DecryptFile({tmp / "vault", tmp / "out", keys.Lookup(), &dec}).status);
    EXPECT_EQ(1, enc.asked);
    EXPECT_EQ(1, dec.asked);
    EXPECT_EQ(vault, ReadBytes(tmp / "vault"));
    EXPECT_EQ(kOld, ReadBytes(tmp / "out"));
    EXPECT_EQ((std::set<std::string>{"out", "src", "vault"}), NamesIn(tmp.Path()));
}

namespace {

// Limits the size of files this process writes; writes beyond fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process, so it has to be ignored before the limit is
        // lowered; only then does a write come back with an error that the engine can report.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can
        // raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the changes in reverse, lifting the limit before the signal gets its old handling
    // back.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_;
    void (*oldHandler_)(int);
};

} // namespace

// A write that fails in the header, in the first piece or in a later one
// (written while the next is being encrypted) is reported, and the earlier
// output stays.
TEST_F(VaultFileTest, WriteErrorsKeepTheEarlierFile)
{
    const fx::KeyRecord key = Key("Work", fx::KeyPasswordBased, "secret");
    Keys keys{{key}};
    WriteBytes(tmp / "src", Pattern(3 * 1024000 + 5));
    ASSERT_TRUE(fx::EncryptFile({tmp / "src", tmp / "vault", &key}).ok());
    const std::string vault = ReadBytes(tmp / "vault");
    WriteBytes(tmp / "out", kOld);

    // For encryption, 20 falls inside the 49-byte header, 500000 in the first piece, and 2500000
    // in the third, which starts after 2 * 1024000 = 2048000 bytes of data. Decrypted output has
    // no header, so there the limit of 20 already hits the first piece.
    for (rlim_t limit : {rlim_t(20), rlim_t(500000), rlim_t(2500000)}) {
        SCOPED_TRACE(limit);
        fx::VaultResult enc, dec;
        {
            // The inner block ends the limit before the checks run, as it applies to every file
            // the process writes, including any test report. The results are declared outside so
            // that they survive it.
            FileSizeLimit guard(limit);
            enc = fx::EncryptFile({tmp / "src", tmp / "vault", &key});
            dec = fx::DecryptFile({tmp / "vault", tmp / "out", keys.Lookup()});
        }
        EXPECT_EQ(fx::VaultStatus::WriteTarget, enc.status);
        EXPECT_EQ(fx::VaultStatus::WriteTarget, dec.status);
        EXPECT_FALSE(enc.detail.empty());
        EXPECT_EQ(vault, ReadBytes(tmp / "vault"));
        EXPECT_EQ(kOld, ReadBytes(tmp / "out"));
        EXPECT_EQ((std::set<std::string>{"out", "src", "vault"}), NamesIn(tmp.Path()));
    }
}
