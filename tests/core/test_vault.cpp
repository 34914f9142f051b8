// SPDX-License-Identifier: Apache-2.0
// The refusals of a vault, on real files: links into a vault, registered
// vault folders, sources that are not regular files, names the vault keeps
// for its own files.  Nothing may be written for a refused request.  Every
// name a file system keeps is kept, and every failure says its reason.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filefn.h>

#include "core/crypto/Crypto.h"
#include "core/io/TempFiles.h"
#include "core/keys/KeyStore.h"
#include "core/vault/Vault.h"
#include "support/Folder.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

namespace {

class VaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        vault = tmp / "V";
        other = tmp / "Other";
        elsewhere = tmp / "E";
        // The order matters: Other must exist before Other/deeper can be made in it.
        ASSERT_TRUE(MakeDir(vault) && MakeDir(other) && MakeDir(other + "/deeper") && MakeDir(elsewhere));
        // The file is encrypted directly, past any VaultIndex, so the vault starts with no
        // recorded key for f.txt.
        ASSERT_TRUE(fx::EncryptFile(Plain("f.txt", "secret"), vault + "/f.txt", &key, nullptr).ok());
    }

    // Writes a plain source file into E and returns its path, so making a source never changes
    // what Names reports for the vault.
    wxString Plain(const wxString& name, const std::string& bytes)
    {
        const wxString path = elsewhere + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }


    TempDir tmp;
    wxString vault, other, elsewhere;
    const fx::KeyRecord key{"Work", fx::KeyPasswordBased, "pw"};
};

} // namespace

TEST_F(VaultTest, DecryptRefusesVaultFoldersByIdentity)
{
    // Other names of the vault file and of the vault folders.
    ASSERT_EQ(0, ::symlink((vault + "/f.txt").utf8_str(), (elsewhere + "/soft.txt").utf8_str()));
    const wxString hard = tmp / "H";
    ASSERT_TRUE(MakeDir(hard));
    ASSERT_EQ(0, ::link((vault + "/f.txt").utf8_str(), (hard + "/f.txt").utf8_str()));
    ASSERT_EQ(0, ::symlink(vault.utf8_str(), (tmp / "VaultLink").utf8_str()));
    ASSERT_EQ(0, ::symlink(other.utf8_str(), (tmp / "OtherLink").utf8_str()));
    const std::vector<wxString> registered{other};

    struct Case {
        const char* what;
        wxString source, outDir;
        fx::Status status;
    };
    const Case cases[] = {
        {"the vault itself", vault + "/f.txt", vault, fx::Status::OwnVault},
        {"the vault through a link", vault + "/f.txt", tmp / "VaultLink", fx::Status::OwnVault},
        {"a symbolic link to the vault file", elsewhere + "/soft.txt", vault, fx::Status::OwnVault},
        {"a hard link elsewhere, into the vault", hard + "/f.txt", vault, fx::Status::OwnVault},
        {"a registered vault", vault + "/f.txt", other, fx::Status::IntoVault},
        {"below a registered vault", vault + "/f.txt", other + "/deeper", fx::Status::IntoVault},
        {"below a registered vault through a link", vault + "/f.txt", tmp / "OtherLink/deeper", fx::Status::IntoVault},
        {"the index", vault + "/vault.conf", elsewhere, fx::Status::NotVaultFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = NamesIn(c.outDir);
        const fx::Outcome o = fx::Extract(c.source, c.outDir, registered, true, OnlyKey(key), nullptr);
        EXPECT_EQ(static_cast<int>(c.status), static_cast<int>(o.status)) << o.CommandLine();
        EXPECT_EQ(before, NamesIn(c.outDir));
    }
    // Only the real identity counts: an unrelated folder works.
    EXPECT_TRUE(fx::Extract(vault + "/f.txt", tmp.Path(), registered, false, OnlyKey(key), nullptr).ok());
    EXPECT_EQ("secret", ReadBytes(tmp / "f.txt"));
}

TEST_F(VaultTest, AddRefusesWhatItCannotKeep)
{
    fx::VaultIndex index(vault);
    fx::Vault v(vault, &index);
    ASSERT_EQ(0, ::mkfifo((elsewhere + "/pipe").utf8_str(), 0600));
    ASSERT_EQ(0, ::symlink("/dev/zero", (elsewhere + "/zero").utf8_str()));

    struct Case {
        wxString source;
        fx::Status status;
    };
    const Case refused[] = {
        {elsewhere + "/pipe", fx::Status::NotRegular},
        {"/dev/zero", fx::Status::NotRegular},
        {elsewhere + "/zero", fx::Status::NotRegular},
        {Plain(".x.txt.ferrox-host-Ab12Cd", "x"), fx::Status::ReservedName},
        {Plain(".x.txt.ferrox-Ab12Cd", "x"), fx::Status::ReservedName},
        {Plain(".syncthing.x.txt.tmp", "x"), fx::Status::ReservedName},
        {Plain("vault.sync-conflict-20261216-114503-43AT4MD.conf", "x"), fx::Status::ReservedName},
        {Plain("vault.conf", "x"), fx::Status::VaultConf},
        {vault + "/f.txt", fx::Status::InVault},
        {elsewhere, fx::Status::Directory},
    };
    const std::set<std::string> before = NamesIn(vault);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.source.utf8_string());
        const fx::Outcome o = v.CheckAdd(c.source, "Work");
        EXPECT_EQ(static_cast<int>(c.status), static_cast<int>(o.status)) << o.CommandLine();
        // The message names the file.
        EXPECT_NE(wxNOT_FOUND, o.CommandLine().Find(c.source)) << o.CommandLine();
    }
    // A key whose files would read back as no vault file's.
    EXPECT_EQ(static_cast<int>(fx::Status::KeyNameUnfit),
              static_cast<int>(v.CheckAdd(Plain("a", "a"), "tab\tkey").status));
    EXPECT_EQ(before, NamesIn(vault));

    // Names the index keeps as they are.
    for (const char* name : {"#hash", ";semi", "a=b", "[bracket", " leading blank", ".hidden", "Gr\xC3\xBC\xC3\x9F" "e"}) {
        const wxString source = Plain(wxString::FromUTF8(name), name);
        ASSERT_TRUE(v.CheckAdd(source, "Work").ok()) << name;
        ASSERT_TRUE(v.Add(source, &key, nullptr, false).ok()) << name;
    }
    ASSERT_TRUE(index.Save());
    fx::VaultIndex reread(vault);
    for (const char* name : {"#hash", ";semi", "a=b", "[bracket", " leading blank", ".hidden", "Gr\xC3\xBC\xC3\x9F" "e"})
        EXPECT_EQ("Work", reread.KeyFor(wxString::FromUTF8(name))) << name;

    // No vault open: refused before anything else but a folder or a missing key.
    fx::Vault none(wxString(), nullptr);
    EXPECT_EQ(static_cast<int>(fx::Status::NoVault), static_cast<int>(none.CheckAdd(Plain("a", "a"), "Work").status));
    EXPECT_EQ(static_cast<int>(fx::Status::NeedKey), static_cast<int>(none.CheckAdd(Plain("a", "a"), "").status));
}

// Every name a file system keeps: encrypted under it, listed with its key,
// decrypted and deleted.  A name vault.conf cannot hold gets no entry there
// (the listing takes the header's key), and never touches the entry of the
// name the readers would trim it to.  Messages show its line breaks as escapes.
TEST_F(VaultTest, EveryNameAFileSystemKeepsIsKept)
{
    const fx::KeyRecord family{"Family", fx::KeyPasswordBased, "pw2"};
    const std::vector<fx::KeyRecord> keys{key, family};
    struct Case {
        const char* name;
        bool indexed;   // vault.conf holds it
    };
    const Case cases[] = {
        {"!important.txt", false},   // the toolkit's mark of a locked entry
        {"trailing .txt ", false},   // the readers trim the blank
        {"form feed\f", false},
        {"line\nbreak", false},
        {"carriage\rreturn", false},
        {".hidden", true},
        {"tab\tinside", true},
        {"back\\slash", true},
        {" leading blank", true},
    };
    fx::VaultIndex index(vault);
    fx::Vault v(vault, &index);
    // The name "trailing .txt " would be read back as.
    ASSERT_TRUE(v.Add(Plain("trailing .txt", "the other file"), &family, nullptr, false).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString source = Plain(c.name, c.name);
        ASSERT_TRUE(v.CheckAdd(source, key.name).ok());
        ASSERT_TRUE(v.Add(source, &key, nullptr, false).ok());
        // The replace question names it on one line.
        const fx::Outcome again = v.Add(source, &key, nullptr, false);
        EXPECT_EQ(static_cast<int>(fx::Status::VaultHolds), static_cast<int>(again.status));
        EXPECT_EQ(wxString::npos, again.question.find_first_of("\n\r")) << again.question;
        EXPECT_NE(wxNOT_FOUND, again.question.Find(fx::PrintableName(c.name))) << again.question;
    }
    ASSERT_TRUE(index.Save());

    fx::FileListing files;
    ASSERT_TRUE(fx::OpenVault(vault, fx::VaultIndex(vault), keys, &files));
    std::map<wxString, wxString> listed;
    for (const fx::ListedFile& f : files)
        listed[f.name] = f.key;
    EXPECT_EQ("Family", listed["trailing .txt"]);
    const fx::VaultIndex reread(vault);
    EXPECT_EQ("Family", reread.KeyFor("trailing .txt"));
    const wxString out = tmp / "out";
    ASSERT_TRUE(MakeDir(out));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("Work", listed[c.name]);
        EXPECT_EQ(c.indexed ? "Work" : "Unknown", reread.KeyFor(c.name));
        ASSERT_TRUE(fx::Extract(vault + "/" + c.name, out, {}, false, OnlyKey(key), nullptr).ok());
        EXPECT_EQ(c.name, ReadBytes(out + "/" + c.name));
        ASSERT_TRUE(v.Remove(c.name).ok());
        EXPECT_FALSE(wxFileExists(vault + "/" + c.name));
    }
    EXPECT_EQ("Family", fx::VaultIndex(vault).KeyFor("trailing .txt"));
    // f.txt, encrypted beside the vault's index, got its entry from its header.
    EXPECT_EQ("[FileManager]\nf.txt=Work\ntrailing\\ .txt=Family\n", ReadBytes(vault + "/vault.conf"));
}

namespace {

// While it lives, writes beyond `bytes` into any regular file fail with
// EFBIG, as they would on a disk that takes no more (root included).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        before_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, before_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_ {};
    void (*before_)(int) = nullptr;
};

} // namespace

// Each failure, provoked on real files in ways root meets too: the sentence
// of its one box (nothing logged besides) ends with the system's reason and
// names the file the user gave, never a temporary; nothing is left behind.
TEST_F(VaultTest, EachFailureSaysItsReasonInOneBox)
{
    fx::VaultIndex index(vault);
    fx::Vault v(vault, &index);
    const wxString plain = Plain("plain.txt", "p");
    const wxString out = tmp / "out";
    ASSERT_TRUE(MakeDir(out));
    const wxString big = Plain("big.txt", std::string(5000, 'b'));
    ASSERT_TRUE(fx::EncryptFile(big, elsewhere + "/big.vault", &key, nullptr).ok());
    WriteBytes(vault + "/short.txt", ReadBytes(vault + "/f.txt").substr(0, 20));

    struct Case {
        const char* what;
        std::function<fx::Outcome()> run;
        const char* caption;
        wxString sentence;
    };
    const Case cases[] = {
        {"a source below a regular file", [&] { return v.Add(plain + "/below", &key, nullptr, false); },
         "File Error", "Unable to open file: " + plain + "/below: Not a directory"},
        {"an output folder that is a regular file",
         [&] { return fx::Extract(vault + "/f.txt", plain, {}, false, OnlyKey(key), nullptr); }, "File Error",
         "Unable to open file: " + plain + "/f.txt: Not a directory"},
        {"a source the system cannot read at its start", [&] { return v.Add("/proc/self/mem", &key, nullptr, false); },
         "File Error", "Unable to read from file: /proc/self/mem: Input/output error"},
        {"a disk that takes no more, encrypting",
         [&] {
             FileSizeLimit full(1000);
             return v.Add(big, &key, nullptr, false);
         },
         "File Error", "Unable to write to file: " + vault + "/big.txt: File too large"},
        {"a disk that takes no more, decrypting",
         [&] {
             FileSizeLimit full(1000);
             return fx::Extract(elsewhere + "/big.vault", out, {}, false, OnlyKey(key), nullptr);
         },
         "File Error", "Unable to write to file: " + out + "/big.vault: File too large"},
        {"a short vault file", [&] { return fx::Extract(vault + "/short.txt", out, {}, false, OnlyKey(key), nullptr); },
         "File Error", vault + "/short.txt is damaged: it is 20 bytes long, a vault file is at least 49"},
        {"deleting a file that is gone", [&] { return v.Remove("absent.txt"); }, "Failure",
         "File could not be deleted: " + vault + "/absent.txt: No such file or directory"},
    };
    const std::set<std::string> vaultBefore = NamesIn(vault);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fx::Outcome o = c.run();
        EXPECT_EQ(c.caption, o.caption);
        EXPECT_EQ(c.sentence, o.sentence);
        EXPECT_EQ(static_cast<int>(fx::LogKind::None), static_cast<int>(o.log)) << o.logLine;
        // ferroxctl's line says the reason once.
        EXPECT_EQ(o.sentence, o.CommandLine());
        EXPECT_EQ(vaultBefore, NamesIn(vault));
        EXPECT_TRUE(NamesIn(out).empty());
    }
}

TEST_F(VaultTest, ReplacingKeepsModeAndReplacesLinks)
{
    fx::VaultIndex index(vault);
    fx::Vault v(vault, &index);
    ASSERT_EQ(0, ::chmod((vault + "/f.txt").utf8_str(), 0640));
    const wxString source = Plain("f.txt", "second");

    // Not without consent.
    EXPECT_EQ(static_cast<int>(fx::Status::VaultHolds), static_cast<int>(v.Add(source, &key, nullptr, false).status));
    ASSERT_TRUE(v.Add(source, &key, nullptr, true).ok());
    struct stat st {};
    ASSERT_EQ(0, ::stat((vault + "/f.txt").utf8_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);

    // Decrypting over a 0600 file keeps 0600 (also before the rename: see
    // AtomicOutputTest); over a link replaces the link.
    const wxString out = tmp / "out";
    ASSERT_TRUE(MakeDir(out));
    WriteBytes(out + "/f.txt", "old");
    ASSERT_EQ(0, ::chmod((out + "/f.txt").utf8_str(), 0600));
    EXPECT_EQ(static_cast<int>(fx::Status::TargetExists),
              static_cast<int>(fx::Extract(vault + "/f.txt", out, {}, false, OnlyKey(key), nullptr).status));
    EXPECT_EQ("old", ReadBytes(out + "/f.txt"));
    ASSERT_TRUE(fx::Extract(vault + "/f.txt", out, {}, true, OnlyKey(key), nullptr).ok());
    EXPECT_EQ("second", ReadBytes(out + "/f.txt"));
    ASSERT_EQ(0, ::stat((out + "/f.txt").utf8_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    const wxString linked = tmp / "linked";
    ASSERT_TRUE(MakeDir(linked));
    WriteBytes(tmp / "victim", "must stay");
    ASSERT_EQ(0, ::symlink((tmp / "victim").utf8_str(), (linked + "/f.txt").utf8_str()));
    ASSERT_TRUE(fx::Extract(vault + "/f.txt", linked, {}, true, OnlyKey(key), nullptr).ok());
    EXPECT_EQ("must stay", ReadBytes(tmp / "victim"));
    ASSERT_EQ(0, ::lstat((linked + "/f.txt").utf8_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("second", ReadBytes(linked + "/f.txt"));
}

TEST_F(VaultTest, OpeningRemovesStaleTemporaries)
{
    // One left by a killed writer (its lock is free), one still being written.
    fx::Fd held;
    std::string busy;
    int err = 0;
    ASSERT_TRUE(fx::CreateLockedTemp(fx::OsPath(vault + "/busy.txt"), held, busy, &err));
    {
        fx::Fd dropped;
        std::string stale;
        ASSERT_TRUE(fx::CreateLockedTemp(fx::OsPath(vault + "/stale.txt"), dropped, stale, &err));
        ASSERT_EQ(7, ::write(dropped.get(), "partial", 7));
    }
    fx::FileListing files;
    ASSERT_TRUE(fx::OpenVault(vault, fx::VaultIndex(vault), {}, &files));
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ("f.txt", files[0].name);
    std::set<std::string> left = NamesIn(vault);
    EXPECT_EQ(2u, left.size());
    EXPECT_TRUE(left.count(busy.substr(busy.rfind('/') + 1)));
}

// Another writer puts a file of the output's name in place while this one
// encrypts or decrypts (here from inside the progress observer).  Without
// consent to replace, theirs is kept and ours dropped with the refusal the
// user would have met before; with it, ours replaces theirs.
TEST_F(VaultTest, ANameTakenMeanwhileIsKeptUnlessReplacing)
{
    struct Intruder : fx::ProgressObserver {
        wxString path;
        void Begin(uint64_t) override {}
        bool Update(uint64_t) override { return true; }
        void End() override {}
        bool Cancelled() override
        {
            if (!path.empty() && !wxFileExists(path))
                WriteBytes(path, "theirs");
            return false;
        }
    };
    enum class Way { Add, Batch, Extract };
    struct Case {
        const char* what;
        Way way;
        bool replace;
        fx::Status status;
    };
    const Case cases[] = {
        {"encrypt", Way::Add, false, fx::Status::VaultHolds},
        {"encrypt, replacing", Way::Add, true, fx::Status::Ok},
        {"encrypt in a batch", Way::Batch, false, fx::Status::VaultHolds},
        {"encrypt in a batch, replacing", Way::Batch, true, fx::Status::Ok},
        {"decrypt", Way::Extract, false, fx::Status::TargetExists},
        {"decrypt, replacing", Way::Extract, true, fx::Status::Ok},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString name = wxString::Format("n%d.txt", ++n);
        const wxString folder = c.way == Way::Extract ? tmp / name + ".out" : vault;
        ASSERT_TRUE(c.way != Way::Extract || MakeDir(folder));
        const wxString target = folder + "/" + name;
        std::set<std::string> before = NamesIn(folder);
        before.erase("vault.conf");
        Intruder intruder;
        intruder.path = target;
        fx::Outcome outcome;
        {
            fx::VaultIndex index(vault);
            fx::Vault v(vault, &index);
            if (c.way == Way::Extract) {
                ASSERT_TRUE(v.Add(Plain(name, "ours"), &key, nullptr, false).ok());
                outcome = fx::Extract(vault + "/" + name, folder, {}, c.replace, OnlyKey(key), &intruder);
            } else {
                if (c.way == Way::Batch)
                    v.BeginBatch();
                outcome = v.Add(Plain(name, "ours"), &key, &intruder, c.replace);
                if (c.way == Way::Batch) {
                    ASSERT_TRUE(outcome.ok());
                    const std::vector<fx::Outcome> failed = v.Commit();
                    outcome = failed.empty() ? fx::Outcome() : failed.front();
                    EXPECT_LE(failed.size(), 1u);
                }
            }
            EXPECT_TRUE(index.Save());
        }
        EXPECT_EQ(static_cast<int>(c.status), static_cast<int>(outcome.status)) << outcome.CommandLine();
        if (!c.replace) {
            EXPECT_EQ(c.way == Way::Extract ? target : name, outcome.subject);
            EXPECT_EQ("theirs", ReadBytes(target));
        } else if (c.way == Way::Extract) {
            EXPECT_EQ("ours", ReadBytes(target));
        } else {
            EXPECT_TRUE(fx::Extract(target, tmp.Path(), {}, true, OnlyKey(key), nullptr).ok());
            EXPECT_EQ("ours", ReadBytes(tmp / name));
        }
        if (c.way != Way::Extract) {
            EXPECT_EQ(c.replace ? "Work" : "Unknown", fx::VaultIndex(vault).KeyFor(name));
        }
        std::set<std::string> after = before, now = NamesIn(folder);
        after.insert(std::string(name.utf8_str()));
        now.erase("vault.conf");
        EXPECT_EQ(after, now);
    }
}

// The window decrypts through Extract alone: it removes what a killed
// decrypt left in the output folder, and leaves a running one's temporary.
TEST_F(VaultTest, ExtractRemovesStaleTemporariesOfTheOutputFolder)
{
    const wxString out = tmp / "out";
    ASSERT_TRUE(MakeDir(out));
    fx::Fd held;
    std::string busy;
    int err = 0;
    ASSERT_TRUE(fx::CreateLockedTemp(fx::OsPath(out + "/busy.txt"), held, busy, &err));
    {
        fx::Fd dropped;
        std::string stale;
        ASSERT_TRUE(fx::CreateLockedTemp(fx::OsPath(out + "/f.txt"), dropped, stale, &err));
        ASSERT_EQ(9, ::write(dropped.get(), "plaintext", 9));
    }
    ASSERT_TRUE(fx::Extract(vault + "/f.txt", out, {}, false, OnlyKey(key), nullptr).ok());
    EXPECT_EQ((std::set<std::string>{"f.txt", busy.substr(busy.rfind('/') + 1)}), NamesIn(out));
    EXPECT_EQ("secret", ReadBytes(out + "/f.txt"));
}
