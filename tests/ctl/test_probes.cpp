// SPDX-License-Identifier: Apache-2.0
// ferroxctl as a real process against what other programs and other file
// systems do to its files: a keychain that a change would take past what
// the reader reads, a keychain edited by hand while it is being changed,
// names that are not UTF-8, a file system without modes, set-ID bits and
// symbolic links where an output goes, a close that fails once a file is in
// place.  The moments are chosen through a preloaded library
// (preload/Probes.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/SharedConfig.h"
#include "core/keys/KeyStore.h"
#include "support/KeychainText.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

extern char** environ;

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string U8(const wxString& s)
{
    return std::string(s.utf8_str());
}

wxString W(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}

const char kGenText[] = "AF5Ce+gVj1EAtQl2YbSkj5hMWGyvPZKumcm7fsS3ddU=";
// A key as an editor adds it to the keychain by hand.
const char kEditorKey[] = "[KeyManager/Key7]\ntype=0\nname=Ed\npassword=typed by hand\n";

bool WaitFor(const std::string& path)
{
    for (int i = 0; i < 20000; ++i) {
        if (::access(path.c_str(), F_OK) == 0)
            return true;
        ::usleep(1000);
    }
    return false;
}

int Mode(const wxString& path)
{
    struct stat st;
    return ::lstat(path.utf8_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool IsLink(const wxString& path)
{
    struct stat st;
    return ::lstat(path.utf8_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Writes `bytes` over the file in place (same inode), as nano or "cat >" do.
void WriteInPlace(const wxString& path, const std::string& bytes)
{
    const int fd = ::open(path.utf8_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
    ::close(fd);
}

// Saves `bytes` as a new file renamed over the old one, as most editors do.
void WriteByRename(const wxString& path, const std::string& bytes)
{
    const wxString temp = path + ".edit~";
    WriteBytes(temp, bytes);
    ASSERT_EQ(0, ::rename(temp.utf8_str(), path.utf8_str()));
}

class Probes : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = tmp_ / "home";
        work_ = tmp_ / "work";
        vault_ = work_ + "/vault";
        out_ = work_ + "/out";
        gate_ = tmp_ / "gate";
        ASSERT_TRUE(MakeDir(home_) && MakeDir(vault_) && MakeDir(out_) && MakeDir(gate_));
        MakeDir(Keychain().BeforeLast('/'));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        newMode_ = 0666 & ~static_cast<int>(mask);
    }

    wxString Keychain() const { return home_ + "/Library/Application Support/Ferrox.conf"; }

    std::string StandardKeychain() const
    {
        return KeychainText().Keys({Key("Work", 0, "correct horse"), Key("Gen", 1, kGenText)});
    }

    // The names of the keychain's keys as the core reads them.
    std::vector<std::string> KeyNames() const
    {
        fx::KeyStore store(Keychain());
        EXPECT_TRUE(store.Load());
        std::vector<std::string> names;
        for (const fx::KeyRecord& r : store.Records())
            names.push_back(U8(r.name));
        return names;
    }

    // Runs with the probes library preloaded; `more` are its settings.  A
    // sanitized ferroxctl accepts a library loaded before its runtime.
    void Preload(const std::vector<std::string>& more)
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        env_ = {std::string("LD_PRELOAD=") + PROBES_PRELOAD,
                std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
        env_.insert(env_.end(), more.begin(), more.end());
    }

    // Starts ferroxctl on the test's keychain in the working folder, with
    // `input` as its standard input; Finish waits for it.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& input = "")
    {
        WriteBytes(tmp_ / "stdin", input);
        std::vector<std::string> argStore{FERROXCTL_PATH, "--keychain", U8(Keychain())};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::string> envStore{"HOME=" + U8(home_)};
        envStore.insert(envStore.end(), env_.begin(), env_.end());
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
                envStore.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const std::string in = U8(tmp_ / "stdin"), out = U8(tmp_ / "stdout"), err = U8(tmp_ / "stderr");
        const std::string dir = U8(work_);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int i = ::open(in.c_str(), O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(i, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (::chdir(dir.c_str()) == 0)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    Outcome Finish(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        Outcome r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadBytes(tmp_ / "stdout");
        r.err = ReadBytes(tmp_ / "stderr");
        return r;
    }

    Outcome Ctl(const std::vector<std::string>& args, const std::string& input = "")
    {
        return Finish(Spawn(args, input));
    }

    // Encrypts `bytes` as vault file `name` with the key Gen.
    void Encrypt(const std::string& name, const std::string& bytes)
    {
        WriteBytes(work_ + "/" + W(name), bytes);
        const Outcome r = Ctl({"encrypt", "--vault", "vault", "--key", "Gen", name});
        ASSERT_EQ(0, r.code) << r.err;
        ::unlink(U8(work_ + "/" + W(name)).c_str());
    }

    TempDir tmp_;
    wxString home_, work_, vault_, out_, gate_;
    std::vector<std::string> env_;
    int newMode_ = 0644;  // the mode a new file gets
};

} // namespace

// A change that would take the keychain past the size or line limit of its
// reader is refused before anything is written: the keychain stays as it
// was, and every key in it stays usable.
TEST_F(Probes, AChangePastTheReadersLimitIsRefused)
{
    const uint64_t lineLimit = fx::ConfigLineLimit(fx::ConfigKind::Keychain);
    std::string manyLines;
    for (uint64_t i = 0; i + 40 < lineLimit; ++i)
        manyLines += ";\n";
    const std::string keyFile = KeychainText().Keys(
        {Key("K1", 0, "a"), Key("K2", 0, "b"), Key("K3", 0, "c"), Key("K4", 0, "d"), Key("K5", 0, "e"),
         Key("K6", 0, "f"), Key("K7", 0, "g"), Key("K8", 0, "h"), Key("K9", 0, "i"), Key("K10", 0, "j")});
    const struct {
        const char* what;
        std::string keychain;
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        // 15 MiB of passwords, and one of a megabyte more.
        {"a key past 16 MiB",
         KeychainText().Keys({Key("Work", 0, "correct horse"), Key("Big", 0, std::string(15 << 20, 'p'))}),
         {"keys", "create", "Huge", "--password-stdin"}, std::string(1 << 20, 'q')},
        // 40 lines left, and ten keys of four lines each to import.
        {"an import past 524288 lines", KeychainText().Keys({Key("Work", 0, "correct horse")}).Raw(manyLines),
         {"keys", "import", "keys.conf"}, ""},
    };
    WriteBytes(work_ + "/keys.conf", keyFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Keychain(), c.keychain);
        const Outcome r = Ctl(c.args, c.input);
        EXPECT_EQ(1, r.code);
        EXPECT_NE(std::string::npos, r.err.find("would be larger than 16 MiB or 524288 lines with this change. "
                                                "Nothing was changed."))
            << r.err;
        EXPECT_TRUE(ReadBytes(Keychain()) == c.keychain);
        const Outcome list = Ctl({"keys", "list"});
        EXPECT_EQ(0, list.code) << list.err;
        EXPECT_NE(std::string::npos, list.out.find("Work\tpassword\n")) << list.out;
    }
}

// A keychain edited by hand (in place or by a rename) while ferroxctl
// changes it: the editor's key and the new key both survive, or, when the
// file keeps changing or is left empty, nothing is written over it.
TEST_F(Probes, AHandEditDuringAChangeIsNotLost)
{
    const std::string original = StandardKeychain();
    const std::string edited = original + kEditorKey;
    const wxString keychain = Keychain();
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        const char* pauseAt;  // flock: before the transaction reads; fdatasync: before its rename
        int pauses;
        std::function<void()> edit;   // while ferroxctl waits
        std::function<void()> later;  // 100 ms after it goes on
        int code;
        Names names;          // afterwards
        std::string message;  // part of stderr
    } cases[] = {
        {"saved by rename between read and rename", "fdatasync", 1, [&] { WriteByRename(keychain, edited); }, nullptr,
         0, {"Work", "Gen", "Ed", "New"}, ""},
        {"saved in place between read and rename", "fdatasync", 1, [&] { WriteInPlace(keychain, edited); }, nullptr, 0,
         {"Work", "Gen", "Ed", "New"}, ""},
        {"emptied in place at the read, then written", "flock", 1, [&] { WriteInPlace(keychain, ""); },
         [&] { WriteInPlace(keychain, edited); }, 0, {"Work", "Gen", "Ed", "New"}, ""},
        {"emptied in place and left empty", "flock", 1, [&] { WriteInPlace(keychain, ""); }, nullptr, 1, {},
         "was emptied since it was read: another program may be writing it. Nothing was changed."},
        {"saved again before every rename", "fdatasync", 5, [&] { WriteByRename(keychain, edited); }, nullptr, 1,
         {"Work", "Gen", "Ed"},
         "changed each time it was about to be saved (5 times): another program is changing it. Nothing was changed."},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(keychain, original);
        const wxString gate = gate_ + wxString::Format("/%d", ++run);
        ASSERT_TRUE(MakeDir(gate));
        Preload({std::string("FERROX_PAUSE_AT=") + c.pauseAt, "FERROX_PAUSE_GATE=" + U8(gate),
                 "FERROX_PAUSE_TIMES=" + std::to_string(c.pauses)});
        const pid_t pid = Spawn({"keys", "create", "New", "--generated"});
        for (int k = 1; k <= c.pauses; ++k) {
            const std::string paused = U8(gate) + "/paused." + std::to_string(k);
            ASSERT_TRUE(WaitFor(paused)) << "pause " << k;
            c.edit();
            WriteBytes(W(U8(gate) + "/go." + std::to_string(k)), "");
        }
        if (c.later) {
            ::usleep(100000);
            c.later();
        }
        const Outcome r = Finish(pid);
        EXPECT_EQ(c.code, r.code) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ(c.names, KeyNames());
    }
}

// Names the toolkit would decode and then fail to encode (F4 90 80 80 is
// above U+10FFFF), as a vault file's name or in its header's key-name
// field, are not UTF-8: never an assertion of the toolkit.
TEST_F(Probes, BytesAboveUnicodeAreNotUtf8)
{
    WriteBytes(Keychain(), StandardKeychain());
    Encrypt("named", "a file given an odd name");
    Encrypt("header", "a file given an odd key name");
    ASSERT_EQ(0, ::rename(U8(vault_ + "/named").c_str(), (U8(vault_) + "/a\xF4\x90\x80\x80" "b").c_str()));
    std::string file = ReadBytes(vault_ + "/header");
    file.replace(0, 4, "\xF4\x90\x80\x80");
    WriteBytes(vault_ + "/header", file);

    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"list", "--vault", "vault"}, 0, "header\tnot a vault file\n"},
        {{"verify", "--vault", "vault"}, 1, "header: error\n"},
        {{"decrypt", "--vault", "vault", "--out", "out", "header"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome r = Ctl(c.args);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(std::string::npos, r.err.find("assert")) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("Call stack")) << r.err;
    }
    // The toolkit cannot remove it either, with the test's folder.
    ::unlink((U8(vault_) + "/a\xF4\x90\x80\x80" "b").c_str());
}

// A file system that has no modes (fchmod fails with ENOSYS on FAT through
// FUSE, or EPERM or EOPNOTSUPP elsewhere): files are encrypted and
// decrypted all the same.  Another failure still fails the output.
TEST_F(Probes, AFileSystemWithoutModesStillTakesOutputs)
{
    WriteBytes(Keychain(), StandardKeychain());
    const struct {
        int err;
        int code;
    } cases[] = {{ENOSYS, 0}, {EPERM, 0}, {EOPNOTSUPP, 0}, {EIO, 1}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        const std::string name = "plain" + std::to_string(++n);
        WriteBytes(work_ + "/" + W(name), "some text " + name);
        Preload({"FERROX_FCHMOD_ERRNO=" + std::to_string(c.err)});
        const Outcome enc = Ctl({"encrypt", "--vault", "vault", "--key", "Gen", name});
        EXPECT_EQ(c.code, enc.code) << enc.err;
        if (c.code != 0)
            continue;
        const Outcome dec = Ctl({"decrypt", "--vault", "vault", "--out", "out", name});
        EXPECT_EQ(0, dec.code) << dec.err;
        EXPECT_EQ("some text " + name, ReadBytes(out_ + "/" + W(name)));
    }
}

// The entry an output replaces lends it its permissions only when it is a
// regular file, and never its set-user-ID, set-group-ID or sticky bits: a
// symbolic link (rwxrwxrwx to lstat) lends nothing and is replaced, not
// followed.
TEST_F(Probes, AnOutputTakesOnlyTheReplacedFilesPermissions)
{
    WriteBytes(Keychain(), StandardKeychain());
    Encrypt("doc", "the plaintext");
    const wxString elsewhere = work_ + "/elsewhere";
    const struct {
        const char* what;
        bool decrypt;     // else encrypt into the vault
        int mode;         // of the replaced file; 0: a symbolic link to `elsewhere`
        int expected;     // -1: a new file's
    } cases[] = {
        {"decrypt over a set-uid file", true, 04755, 0755},
        {"decrypt over a set-gid file", true, 02750, 0750},
        {"encrypt over a set-uid vault file", false, 04640, 0640},
        {"decrypt over a symbolic link", true, 0, -1},
        {"encrypt over a symbolic link", false, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString target = (c.decrypt ? out_ : vault_) + "/doc";
        ::unlink(U8(target).c_str());
        if (c.mode) {
            WriteBytes(target, "old");
            ASSERT_EQ(0, ::chmod(U8(target).c_str(), static_cast<mode_t>(c.mode)));
            ASSERT_EQ(c.mode, Mode(target));
        } else {
            WriteBytes(elsewhere, "kept");
            ASSERT_EQ(0, ::chmod(U8(elsewhere).c_str(), 0700));
            ASSERT_EQ(0, ::symlink(U8(elsewhere).c_str(), U8(target).c_str()));
        }
        if (!c.decrypt)
            WriteBytes(work_ + "/doc", "the plaintext");
        const Outcome r = c.decrypt ? Ctl({"decrypt", "--vault", "vault", "--out", "out", "--overwrite", "doc"})
                                    : Ctl({"encrypt", "--vault", "vault", "--key", "Gen", "--overwrite", "doc"});
        EXPECT_EQ(0, r.code) << r.err;
        EXPECT_FALSE(IsLink(target));
        EXPECT_EQ(c.expected < 0 ? newMode_ : c.expected, Mode(target));
        if (c.decrypt) {
            EXPECT_EQ("the plaintext", ReadBytes(target));
        }
        if (!c.mode) {
            EXPECT_EQ("kept", ReadBytes(elsewhere));
            EXPECT_EQ(0700, Mode(elsewhere));
        }
    }
}

// A close that reports EIO once the output is flushed and in place: the
// file is complete, and the decrypt succeeded.
TEST_F(Probes, ACloseErrorAfterTheFileIsInPlaceIsNoFailure)
{
    WriteBytes(Keychain(), StandardKeychain());
    Encrypt("doc", "every byte of it");
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(U8(out_).c_str(), real));
    Preload({std::string("FERROX_CLOSE_EIO=") + real});
    const Outcome r = Ctl({"decrypt", "--vault", "vault", "--out", "out", "doc"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("every byte of it", ReadBytes(out_ + "/doc"));
}

// A keychain that begins with two byte-order marks: the second begins a
// name ("=x" is the entry U+FEFF), and every save keeps a mark in front of
// it, so the keychain reads the same and stays writable.
TEST_F(Probes, TwoByteOrderMarksSurviveEverySave)
{
    const std::string head = "\xEF\xBB\xBF\xEF\xBB\xBF=x\n";
    WriteBytes(Keychain(), head + StandardKeychain());
    for (const char* name : {"A", "B"}) {
        const Outcome r = Ctl({"keys", "create", name, "--generated"});
        EXPECT_EQ(0, r.code) << r.err;
        EXPECT_EQ("", r.err);
    }
    EXPECT_EQ(0u, ReadBytes(Keychain()).find(head));
    EXPECT_EQ((std::vector<std::string>{"Work", "Gen", "A", "B"}), KeyNames());
}
