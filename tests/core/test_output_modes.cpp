// SPDX-License-Identifier: Apache-2.0
// The mode of a file written over an existing name, decrypting and
// encrypting alike: a regular file that is replaced lends its mode to the new
// one; a symbolic link of that name is replaced, not followed, and lends
// nothing (a link's own mode is rwxrwxrwx), so the new file has the mode of
// any new file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/crypto/Crypto.h"
#include "core/keys/KeyRecord.h"
#include "core/keys/KeyStore.h"
#include "core/vault/Vault.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

namespace {

// The creation mask for the test, and the process's own again afterwards.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

constexpr mode_t kMask = 022;
constexpr unsigned kNewFileMode = 0666 & ~kMask;

// PrivateFileThenLink: a file of mode 0600 when the work starts, a link by
// the time the output is done (another program swapped it meanwhile).
enum class Existing { DanglingLink, LinkToPrivateFile, PrivateFile, PrivateFileThenLink };
enum class Path { Decrypt, Encrypt, EncryptAfterChecks };

struct Case {
    const char* what;
    Path path;
    Existing existing;
    unsigned mode;   // of the file written
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

// Swaps the entry of the output's name for a link to `victim` when first
// asked whether to stop, while the output is being written.
class SwapForLink : public fx::ProgressObserver {
public:
    SwapForLink(const wxString& path, const wxString& victim) : path_(path), victim_(victim) {}
    void Begin(uint64_t) override {}
    bool Update(uint64_t) override { return true; }
    void End() override {}
    bool Cancelled() override
    {
        if (!swapped) {
            swapped = ::unlink(path_.utf8_str()) == 0 && ::symlink(victim_.utf8_str(), path_.utf8_str()) == 0;
        }
        return false;
    }
    bool swapped = false;

private:
    wxString path_, victim_;
};

class OutputModeTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        vault = tmp / "vault";
        out = tmp / "out";
        ASSERT_TRUE(MakeDir(vault) && MakeDir(out) && MakeDir(tmp / "src"));
        WriteBytes(tmp / "src/f.txt", "old text");
        ASSERT_TRUE(fx::EncryptFile(tmp / "src/f.txt", vault + "/f.txt", &key, nullptr).ok());
    }


    // Puts the case's entry at `path`: a file of mode 0600, or a link to
    // one (`victim`) or to nothing (`nowhere`).
    void MakeExisting(Existing existing, const wxString& path)
    {
        WriteBytes(victim, "the link's target");
        ASSERT_EQ(0, ::chmod(victim.utf8_str(), 0600));
        ::unlink(path.utf8_str());
        switch (existing) {
        case Existing::PrivateFile:
        case Existing::PrivateFileThenLink:
            WriteBytes(path, "old");
            ASSERT_EQ(0, ::chmod(path.utf8_str(), 0600));
            break;
        case Existing::LinkToPrivateFile: ASSERT_EQ(0, ::symlink(victim.utf8_str(), path.utf8_str())); break;
        case Existing::DanglingLink: ASSERT_EQ(0, ::symlink(nowhere.utf8_str(), path.utf8_str())); break;
        }
    }

    static fx::ProgressObserver* Swapping(const Case& c, SwapForLink& swap)
    {
        return c.existing == Existing::PrivateFileThenLink ? &swap : nullptr;
    }

    TempDir tmp;
    wxString vault, out;
    const wxString victim = tmp / "victim", nowhere = tmp / "nowhere";
    const fx::KeyRecord key{"Work", fx::KeyPasswordBased, "pw"};
};

} // namespace

TEST_P(OutputModeTest, AReplacedFileLendsItsModeAndALinkLendsNone)
{
    const Case& c = GetParam();
    const Umask mask(kMask);
    const wxString written = c.path == Path::Decrypt ? out + "/f.txt" : vault + "/f.txt";
    MakeExisting(c.existing, written);
    SwapForLink swap(written, victim);
    switch (c.path) {
    case Path::Decrypt: {
        const fx::Outcome o = fx::Extract(vault + "/f.txt", out, {}, true, OnlyKey(key), Swapping(c, swap));
        ASSERT_TRUE(o.ok()) << o.sentence.utf8_string();
        EXPECT_EQ("old text", ReadBytes(written));
        break;
    }
    case Path::Encrypt:
    case Path::EncryptAfterChecks: {
        const wxString source = tmp / "src/f.txt";
        WriteBytes(source, "new text");
        fx::VaultIndex index(vault);
        fx::Vault v(vault, &index);
        if (c.path == Path::Encrypt) {
            const fx::Outcome o = v.Add(source, &key, Swapping(c, swap), true);
            ASSERT_TRUE(o.ok()) << o.sentence.utf8_string();
        } else {
            // As a batch does it: the checks' look at the vault's entry is
            // what the encryption goes by.
            fx::Vault::AddLook look;
            ASSERT_TRUE(v.CheckAdd(source, key.name, &look).ok());
            fx::Vault::AddJob job;
            ASSERT_TRUE(v.PrepareAdd(source, key, true, &job, &look).ok());
            job.Run(Swapping(c, swap));
            const fx::Outcome o = v.FinishAdd(job);
            ASSERT_TRUE(o.ok()) << o.sentence.utf8_string();
        }
        break;
    }
    }
    EXPECT_EQ(c.existing == Existing::PrivateFileThenLink, swap.swapped);
    struct stat st {};
    ASSERT_EQ(0, ::lstat(written.utf8_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was kept";
    EXPECT_EQ(c.mode, st.st_mode & 07777) << std::oct << "mode 0" << (st.st_mode & 07777);
    // A link's target is never written nor changed, nor made.
    EXPECT_FALSE(::access(nowhere.utf8_str(), F_OK) == 0);
    EXPECT_EQ("the link's target", ReadBytes(victim));
    ASSERT_EQ(0, ::stat(victim.utf8_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(
    DecryptAndEncrypt, OutputModeTest,
    ::testing::Values(Case{"DecryptOverADanglingLink", Path::Decrypt, Existing::DanglingLink, kNewFileMode},
                      Case{"DecryptOverALinkToAPrivateFile", Path::Decrypt, Existing::LinkToPrivateFile, kNewFileMode},
                      Case{"DecryptOverAPrivateFile", Path::Decrypt, Existing::PrivateFile, 0600},
                      Case{"DecryptOverAFileSwappedForALink", Path::Decrypt, Existing::PrivateFileThenLink,
                           kNewFileMode},
                      Case{"EncryptOverADanglingLink", Path::Encrypt, Existing::DanglingLink, kNewFileMode},
                      Case{"EncryptOverALinkToAPrivateFile", Path::Encrypt, Existing::LinkToPrivateFile, kNewFileMode},
                      Case{"EncryptOverAPrivateFile", Path::Encrypt, Existing::PrivateFile, 0600},
                      Case{"EncryptOverAFileSwappedForALink", Path::Encrypt, Existing::PrivateFileThenLink,
                           kNewFileMode},
                      Case{"BatchEncryptOverADanglingLink", Path::EncryptAfterChecks, Existing::DanglingLink, kNewFileMode},
                      Case{"BatchEncryptOverALinkToAPrivateFile", Path::EncryptAfterChecks, Existing::LinkToPrivateFile,
                           kNewFileMode},
                      Case{"BatchEncryptOverAPrivateFile", Path::EncryptAfterChecks, Existing::PrivateFile, 0600}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// A key file is owner-only whatever it replaces: a readable file of that
// name lends it no mode, and a link is replaced, not followed.
TEST(KeyFileModeTest, AnExportedKeyIsOwnerOnlyOverAFileOrALink)
{
    TempDir tmp;
    const Umask mask(kMask);
    const fx::KeyRecord key{"Work", fx::KeyPasswordBased, "pw"};
    const wxString victim = tmp / "victim";
    struct Case {
        const char* what;
        bool link;
    };
    for (const Case c : {Case{"over a file of mode 0644", false}, Case{"over a link to one", true}}) {
        SCOPED_TRACE(c.what);
        const wxString path = tmp / "key.ini";
        ::unlink(path.utf8_str());
        WriteBytes(victim, "the link's target");
        ASSERT_EQ(0, ::chmod(victim.utf8_str(), 0644));
        if (c.link) {
            ASSERT_EQ(0, ::symlink(victim.utf8_str(), path.utf8_str()));
        } else {
            WriteBytes(path, "old");
            ASSERT_EQ(0, ::chmod(path.utf8_str(), 0644));
        }
        int err = 0;
        ASSERT_TRUE(fx::KeyStore::Export(key, path, true, &err)) << err;
        struct stat st {};
        ASSERT_EQ(0, ::lstat(path.utf8_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0600u, st.st_mode & 07777);
        EXPECT_EQ("the link's target", ReadBytes(victim));
    }
}
