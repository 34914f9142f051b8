// SPDX-License-Identifier: Apache-2.0
// ferroxctl run as a real process, with its own HOME and working directory,
// against keychains and vaults made here or by the core as the window
// program makes them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/dir.h>

#include "core/config/Keychain.h"
#include "core/config/SharedConfig.h"
#include "core/io/Paths.h"
#include "core/keys/KeyMessages.h"
#include "support/TempDir.h"
#include "support/KeychainText.h"
#include "core/vault/VaultFile.h"
#include "core/crypto/Crypto.h"
#include "core/vault/VaultIndex.h"
#include "core/config/KeychainKeys.h"

// The process environment. POSIX leaves its declaration to the program, and Ctl walks it to hand
// the test's own variables on to ferroxctl.
extern char** environ;

namespace {

// What a finished run left behind. A code below 128 is normally the exit status; a run ended by a
// signal is stored as 128 plus the signal number, so SIGKILL (9) reads as 137. With stderr on a
// terminal, err holds what the terminal delivered, in which "\n" has become "\r\n".
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Closes a descriptor when it goes.
struct Fd {
    // A negative number means nothing is owned, so a failed open, or the terminal ends of a run
    // without a terminal, need no special handling when the object goes.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Two owners of one number would close it twice, and the second close could hit a descriptor
    // opened in the meantime. Ctl sets the number to -1 for the same reason when it closes one
    // early.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The bytes are copied out of the temporary buffer that utf8_str returns, so the result can be
// kept and its characters handed to exec or a system call.
std::string U8(const wxString& s)
{
    return std::string(s.utf8_str());
}

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so this suits names and
// passwords a test knows to be well formed. Malformed input goes to ferroxctl as a std::string
// instead, without passing through here.
wxString W(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}

// Type 0 is a password key and type 1 a generated one, as the listings "password" and "generated"
// show. The password of a generated key is its encoded text, such as kGenText.
fx::KeyRecord Key(const std::string& name, int type, const std::string& password)
{
    fx::KeyRecord r;
    r.name = W(name);
    r.type = type;
    r.password = W(password);
    return r;
}

// Every file and folder below a folder, hidden ones included, by relative path.
std::set<std::string> Tree(const wxString& dir)
{
    // Cuts the root and the slash after it from what the traversal reports: with the root
    // "/t/vault", "/t/vault/a.txt" becomes "a.txt". The folder given to Tree must therefore not
    // end in a slash, or the first letter of each name would be lost.
    struct Collect : wxDirTraverser {
        wxString root;
        std::set<std::string> names;
        wxDirTraverseResult OnFile(const wxString& path) override
        {
            names.insert(U8(path.Mid(root.length() + 1)));
            return wxDIR_CONTINUE;
        }
        wxDirTraverseResult OnDir(const wxString& path) override
        {
            // The trailing slash keeps a folder apart from a file of the same name when two trees
            // are compared.
            names.insert(U8(path.Mid(root.length() + 1)) + "/");
            return wxDIR_CONTINUE;
        }
    } collect;
    collect.root = dir;
    wxDir d(dir);
    // Without wxDIR_HIDDEN the temporaries, whose names begin with a dot, would not be collected,
    // and the checks made through HasTemp would pass whatever a run left behind.
    d.Traverse(collect, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    return collect.names;
}

// The text of a generated key in the shape CreateKeys checks for new ones: 44 characters ending in
// a single "=".
const char kGenText[] = "AF5Ce+gVj1EAtQl2YbSkj5hMWGyvPZKumcm7fsS3ddU=";

// Gives a test a folder of its own with a home, a working directory, a vault and an output folder,
// and runs ferroxctl there as a child process. Ctl runs it to the end; Spawn and Finish split that
// in two, so that runs can overlap or be sent a signal between them. The members exe_,
// findKeychain_ and env_ change the runs that follow; googletest makes a new fixture object for
// each test, so such changes do not reach the next one.
class Ferroxctl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests also call the core in this process, to encrypt and decrypt beside ferroxctl,
        // so its crypto is registered before a test body runs.
        fx::RegisterCrypto();
        home_ = tmp_ / "home";
        work_ = tmp_ / "work";
        vault_ = work_ + "/vault";
        out_ = work_ + "/out";
        // Nothing is placed below home_, so an empty Tree(home_) later proves that a run created
        // no keychain. A failed assertion here makes googletest skip the test body.
        ASSERT_TRUE(MakeDir(home_) && MakeDir(vault_) && MakeDir(out_));
    }

    // Where ferroxctl looks below HOME when it finds no other keychain. The path holds a blank, so
    // it also has to travel as one argument.
    wxString UserKeychain() const { return home_ + "/Library/Application Support/Ferrox.conf"; }

    // The user's keychain with the keys Work (password) and Gen (generated).
    void WriteStandardKeychain()
    {
        // Many tests rely on the order and number of these two keys: a key created or imported
        // later is expected at index 2, after Work and Gen.
        WriteKeychain(UserKeychain(), {Key("Work", 0, "correct horse"), Key("Gen", 1, kGenText)});
    }

    // Makes the folder first, since neither the per-user folder nor places such as "elsewhere"
    // exist when a test starts.
    static void WriteKeychain(const wxString& path, const std::vector<fx::KeyRecord>& keys)
    {
        MakeDir(path.BeforeLast('/'));
        KeychainText().Keys(keys).WriteTo(path);
    }

    // The records of a keychain or key file, read as the core reads them.
    static std::vector<fx::KeyRecord> ReadKeys(const wxString& path)
    {
        // Goes through the core's reader, so a test sees what another program of the core would
        // see and not the raw text. The stored count decides how many records are read; a file
        // without that entry counts as 0 and gives an empty vector, which is how a test notices
        // that nothing was added.
        fx::ConfigSnapshot snapshot;
        fx::ReadConfigFile(path, &snapshot);
        wxFileConfig* file = snapshot.config.get();
        std::vector<fx::KeyRecord> keys;
        const long n = file->ReadLong(fx::kNumKeysKey, 0);
        for (int i = 0; i < n; ++i) {
            fx::KeyRecord r;
            r.name = fx::ReadVerbatim(file, fx::KeyNameKey(i), "Unknown");
            r.type = static_cast<int>(file->ReadLong(fx::KeyTypeKey(i), 0));
            r.password = fx::ReadVerbatim(file, fx::KeyPasswordKey(i), "");
            keys.push_back(r);
        }
        return keys;
    }

    // Writes below work_, the directory ferroxctl is started in, so a test can name the file on
    // the command line by `name` alone. The full path is returned for calls into the core. A name
    // with a folder in it needs that folder to exist.
    wxString Plain(const std::string& name, const std::string& bytes)
    {
        const wxString path = work_ + "/" + W(name);
        WriteBytes(path, bytes);
        return path;
    }

    // Encrypts into the vault through the core, as the window program does.
    void WindowEncrypt(const std::string& name, const std::string& bytes, const fx::KeyRecord& key)
    {
        // The plaintext goes through a file of the same name in work_ that is removed at the end,
        // so a plain file a test already keeps there under that name is replaced and then lost.
        // The assertion returns from this helper alone; the calling test goes on with its failure
        // recorded.
        const wxString source = Plain(name, bytes);
        ASSERT_TRUE(fx::EncryptFile(source, vault_ + "/" + W(name), &key, nullptr).ok());
        // The index entry gets the full key name, while the header of the vault file keeps its
        // first 16 bytes. Tests that want a file without an entry call EncryptFile by themselves.
        fx::VaultIndex(vault_).Record(W(name), key.name);
        ::unlink(source.utf8_str());
    }

    // Ctl starts this program; KeychainLocation points it at a copy in another folder. Spawn does
    // not look at it and starts the built ferroxctl.
    std::string exe_ = FERROXCTL_PATH;
    bool findKeychain_ = false;  // run without --keychain
    std::vector<std::string> env_;  // "NAME=value" for Ctl's runs, before the test's own

    // Runs ferroxctl in the working directory with HOME set to our home.
    // `ptyStderr` puts its stderr on a terminal.
    Outcome Ctl(const std::vector<std::string>& args, const std::string& input = "", bool ptyStderr = false)
    {
        // These three files are used again by each call, so a test must take what it needs from
        // the Outcome. Opening with O_TRUNC drops the text of the run before. Standard input is a
        // file too, so ferroxctl meets the end of input after `input` and cannot wait for a
        // keyboard.
        const wxString in = tmp_ / "stdin", out = tmp_ / "stdout", err = tmp_ / "stderr";
        WriteBytes(in, input);
        Fd inFd(::open(in.utf8_str(), O_RDONLY));
        Fd outFd(::open(out.utf8_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        Fd errFd(::open(err.utf8_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        int master = -1, slave = -1;
        // Recorded with ADD_FAILURE because the ASSERT macros return without a value, which a
        // method returning an Outcome cannot do.
        if (ptyStderr && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        // From here both ends of the terminal are owned and get closed on leaving. Without a
        // terminal both are -1 and nothing is closed.
        Fd masterFd(master), slaveFd(slave);

        std::vector<std::string> argStore{exe_};
        // Every run names its keychain (the per-user file of the test's home)
        // unless the test gives one or checks where ferroxctl looks by itself,
        // so that a keychain beside the build's ferroxctl is never touched.
        const bool named = std::any_of(args.begin(), args.end(),
                                       [](const std::string& a) { return a.rfind("--keychain", 0) == 0; });
        // The comparison is with the start of the argument, so "--keychain PATH" and
        // "--keychain=PATH" both count as named. The default goes in front of the test's
        // arguments: an empty list still runs without a command and is still answered with
        // "missing command".
        if (!named && !findKeychain_) {
            argStore.push_back("--keychain");
            argStore.push_back(U8(UserKeychain()));
        }
        argStore.insert(argStore.end(), args.begin(), args.end());
        // The pointers lead into argStore, so they are taken after its last insertion; a growing
        // vector may move its strings. exec needs the closing null pointer.
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // HOME comes first and the test's own HOME is left out of the copy below. The entries of
        // env_ stand ahead of the inherited ones, so a lookup that takes the first match, as
        // getenv does, finds them before a variable of the same name from the test run.
        std::vector<std::string> envStore{"HOME=" + U8(home_)};
        envStore.insert(envStore.end(), env_.begin(), env_.end());
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0)
                envStore.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const std::string dir = U8(work_);

        // Arguments, environment and directory are ready before the fork, so the child makes plain
        // system calls and allocates nothing. If chdir or execve fails it leaves with 127, and it
        // leaves through _exit so that the copied test program runs no exit handlers and writes no
        // buffered output a second time.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(inFd.fd, 0);
            ::dup2(outFd.fd, 1);
            ::dup2(ptyStderr ? slave : errFd.fd, 2);
            // In a session of its own the child no longer has the controlling terminal of the test
            // run.
            if (ptyStderr)
                ::setsid();
            if (::chdir(dir.c_str()) == 0)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        Outcome r;
        // The parent has to give up its copy of the slave end, or the read below would never end:
        // the terminal reports EIO when the last holder has closed it. The output is read before
        // waitpid because a terminal buffers little, and a child with much to say would block
        // while the parent waits for its exit.
        if (ptyStderr) {
            ::close(slaveFd.fd);
            // Keeps slaveFd from closing the same number again when the method returns.
            slaveFd.fd = -1;
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    r.err.append(buf, static_cast<size_t>(n));
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    break;  // EIO once the child has closed the terminal
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Turns both ways of ending into one number, the way a shell does, so that a test can
        // compare a signal with 128 + SIGKILL.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadBytes(out);
        if (!ptyStderr)
            r.err = ReadBytes(err);
        return r;
    }

    // Starts ferroxctl in the working directory without waiting; its
    // output goes to files named after `tag`.  Finish waits for it.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& tag)
    {
        // Runs that overlap need different tags, or they would write into the same two files.
        // Unlike Ctl this adds no --keychain: the caller names one, or ferroxctl finds the
        // per-user file through HOME.
        const std::string out = U8(tmp_ / W(tag + ".out")), err = U8(tmp_ / W(tag + ".err"));
        std::vector<std::string> argStore{FERROXCTL_PATH};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const std::string home = "HOME=" + U8(home_), dir = U8(work_);
        // putenv wants a writable string and keeps the pointer it is given, so the child works on
        // this copy, which lives until exec. An entry here replaces an inherited variable of that
        // name, where Ctl puts its entry in front of it.
        std::vector<std::string> env = env_;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("HOME", home.c_str() + 5, 1);
            // Runs after HOME is set, so an entry for HOME in env_ would win.
            for (std::string& e : env)
                ::putenv(&e[0]);
            // The files are opened in the child, so the parent holds no descriptor that a later
            // Spawn could pass on to another process.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (::chdir(dir.c_str()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // The process is running, or about to, when this returns. Finish has to be called for it,
        // both to collect its status and because its output files are complete only after its end.
        return pid;
    }

    // Blocks until the process ends and reads the two files after that. `tag` must be the one
    // given to Spawn, and a pid can be waited for once.
    Outcome Finish(pid_t pid, const std::string& tag)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        Outcome r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadBytes(tmp_ / W(tag + ".out"));
        r.err = ReadBytes(tmp_ / W(tag + ".err"));
        return r;
    }

    // Waits until the process `pid` writes an output into `dir` and has put
    // data in it: an unnamed file there, or a temporary of `file`, open in
    // the process (its /proc entry names the folder; "#inode (deleted)" for
    // an unnamed file).
    bool WaitForOutput(pid_t pid, const wxString& dir, const std::string& file)
    {
        // The links in /proc show resolved paths, so the folder is resolved too; otherwise a
        // temporary folder reached through a symbolic link would match nothing.
        char real[PATH_MAX];
        if (!::realpath(U8(dir).c_str(), real))
            return false;
        const std::string folder = std::string(real) + "/";
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        // 2000 rounds with a pause of 5 ms each give the process at least 10 seconds. If it ends
        // early, its folder in /proc cannot be read any more, the inner loop finds nothing and the
        // result is false after the remaining rounds.
        for (int i = 0; i < 2000; ++i) {
            std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(fds.c_str()), ::closedir);
            for (dirent* entry; d && (entry = ::readdir(d.get()));) {
                const std::string link = fds + "/" + entry->d_name;
                char target[PATH_MAX];
                const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
                // Also passes over "." and "..", which are no links and make readlink fail, and
                // descriptors closed since the folder was read.
                if (n <= 0)
                    continue;
                const std::string path(target, static_cast<size_t>(n));
                if (path.rfind(folder, 0) != 0)
                    continue;
                const std::string name = path.substr(folder.size());
                const bool unnamed = name[0] == '#' && name.find(" (deleted)") != std::string::npos;
                // An unnamed output has no name to tell whose it is: one
                // past the size of any small file of the run is the large
                // file's (a small file's output may still wait to be linked).
                struct stat st {};
                // For big.bin a temporary begins with ".big.bin.ferrox-". stat follows the /proc
                // entry to the open file itself, which works for a file without a name as well.
                // Asking for more than 65536 bytes rules out small.txt of the signal test, which
                // makes a vault file of 49 + 5 = 54 bytes.
                if ((unnamed || name.rfind("." + file + ".ferrox-", 0) == 0) && ::stat(link.c_str(), &st) == 0
                    && st.st_size > 65536)
                    return true;
            }
            ::usleep(5000);
        }
        return false;
    }

    // Runs with a library preloaded into ferroxctl (see preload/).  A
    // sanitized ferroxctl accepts a library loaded before its runtime.
    void Preload(const char* library, const std::vector<std::string>& more = {})
    {
        // Replaces env_ as a whole, so further variables belong in `more`, and env_.clear() ends
        // the effect. ASAN_OPTIONS of the test run is repeated in front of the added option
        // because the child will see this entry in place of the inherited one.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env_ = {std::string("LD_PRELOAD=") + library,
                std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
        env_.insert(env_.end(), more.begin(), more.end());
    }

    // A sparse file of `mib` MiB: quick to make, slow enough to encrypt.
    void SparseFile(const wxString& path, long mib, const std::string& head = std::string())
    {
        // `head` is the start of the file and counts towards its size: truncate extends the file
        // to the full `mib` MiB, and the part after `head` reads as zeros without taking up disk
        // space.
        WriteBytes(path, head);
        ASSERT_EQ(0, ::truncate(U8(path).c_str(), mib * 1024 * 1024));
    }

    TempDir tmp_;
    // vault_ and out_ lie inside work_, so Tree(work_) covers all three. home_ is beside them, and
    // the files for the standard streams are directly in tmp_, where they do not show up in the
    // trees the tests compare.
    wxString home_, work_, vault_, out_;
};

bool HasTemp(const std::set<std::string>& names)
{
    // Looks at the whole relative path, so a temporary in a subfolder is found too.
    for (const std::string& name : names)
        if (name.find(".ferrox-") != std::string::npos)
            return true;
    return false;
}

// Returns the permission bits with setuid, setgid and sticky. A file that cannot be looked at
// gives 0, which fails a comparison with the modes the tests expect.
unsigned ModeOf(const wxString& path)
{
    struct stat st {};
    return ::stat(path.utf8_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

::testing::AssertionResult Exited(const Outcome& r, int code, const std::string& errText = "")
{
    // The empty default text is found in any string, so without errText only the exit code counts.
    // Returning an AssertionResult puts both output streams into the failure message at the
    // caller's line.
    if (r.code == code && r.err.find(errText) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << r.code << " (want " << code << "), stderr: " << r.err
                                         << " (want \"" << errText << "\"), stdout: " << r.out;
}

// ---- command line ----------------------------------------------------------

TEST_F(Ferroxctl, UsageErrorsExitTwoAndTouchNothing)
{
    // A malformed command line exits 2, while a well-formed command that cannot be carried out
    // exits 1. No keychain exists here and a.txt does, so the messages come from the arguments and
    // not from missing files. An empty value for --key counts as a missing one, and a bare name
    // such as a.txt needs --vault, where "vault/a.txt" would not.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{}, "missing command"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--bogus", "keys", "list"}, "unknown option '--bogus'"},
        {{"keys", "list", "--bogus"}, "unknown option '--bogus'"},
        {{"keys"}, "missing keys command"},
        {{"keys", "frob"}, "unknown command 'keys frob'"},
        {{"encrypt", "--key", "Work", "a.txt"}, "missing --vault"},
        {{"encrypt", "--vault", "vault", "a.txt"}, "missing --key"},
        {{"encrypt", "--vault", "vault", "--key", "", "a.txt"}, "missing --key"},
        {{"encrypt", "--vault", "vault", "--key", "Work"}, "no file to encrypt"},
        {{"encrypt", "--vault"}, "needs a value"},
        {{"decrypt", "--vault", "vault", "a.txt"}, "missing --out"},
        {{"decrypt", "--out", "out", "a.txt"}, "'a.txt' is not a path"},
        {{"decrypt", "--vault", "vault", "--out", "out"}, "no vault file"},
        {{"verify"}, "missing --vault"},
        {{"list", "--vault", "vault", "extra"}, "unexpected argument 'extra'"},
        {{"keys", "create", "K"}, "give one of --generated and --password-stdin"},
        {{"keys", "create", "K", "--generated", "--password-stdin"}, "give one of"},
        {{"keys", "create", "--generated"}, "missing NAME"},
        {{"keys", "export", "Work"}, "missing NAME and FILE"},
        {{"keys", "import"}, "missing FILE"},
        {{"--keychain=", "keys", "list"}, "'--keychain' needs a path"},
        {{"--quiet=yes", "keys", "list"}, "takes no value"},
    };
    Plain("a.txt", "data");
    for (const Case& c : cases) {
        const Outcome r = Ctl(c.args);
        EXPECT_TRUE(Exited(r, 2, c.err)) << ::testing::PrintToString(c.args);
        EXPECT_NE(r.err.find("--help' for more information"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
    // Both trees stay empty, so no row created a keychain or put a file into the vault.
    EXPECT_TRUE(Tree(home_).empty());
    EXPECT_TRUE(Tree(vault_).empty());
}

TEST_F(Ferroxctl, HelpOnEveryCommand)
{
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: ferroxctl [--keychain PATH]"},
        {{"help"}, "Usage: ferroxctl [--keychain PATH]"},
        {{"keys", "--help"}, "Usage: ferroxctl keys COMMAND"},
        {{"encrypt", "--help"}, "Usage: ferroxctl encrypt --vault DIR --key NAME [--overwrite] FILE..."},
        {{"decrypt", "-h", "--out"}, "Usage: ferroxctl decrypt"},
        {{"help", "verify"}, "Usage: ferroxctl verify --vault DIR [NAME...]"},
        {{"list", "--vault", "nowhere", "--help"}, "Usage: ferroxctl list --vault DIR"},
        {{"keys", "list", "--help"}, "Usage: ferroxctl keys list\n"},
        {{"keys", "export", "--help"}, "Usage: ferroxctl keys export [--overwrite] NAME FILE"},
        {{"help", "keys", "import"}, "Usage: ferroxctl keys import FILE"},
        {{"--help", "keys", "create"}, "Usage: ferroxctl keys create NAME (--generated | --password-stdin)"},
    };
    for (const Case& c : cases) {
        const Outcome r = Ctl(c.args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_TRUE(Exited(r, 0));
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
        // Every help says where the keychain is looked for.
        EXPECT_NE(r.out.find("\"Ferrox.conf\" in\n                   theFerrox's program folder"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("~/Library/Application Support/Ferrox.conf"), std::string::npos);
        EXPECT_NE(r.out.find("The current\n                   directory is never looked at."), std::string::npos);
    }
    EXPECT_TRUE(Tree(home_).empty());
}

// The options a text names: "--vault", "-k", ... (a lone "-" and "--" aside).
std::set<std::string> OptionsNamed(const std::string& text)
{
    std::set<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '-')))
            continue;
        size_t end = i + 1;
        if (end < text.size() && text[end] == '-')
            ++end;
        const size_t word = end;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        if (end > word)
            found.insert(text.substr(i, end - i));
        i = end;
    }
    return found;
}

TEST_F(Ferroxctl, TheSynopsisTheOptionsAndTheManualAgree)
{
    std::string manual = ReadBytes(FERROX_SOURCE_DIR "/packaging/man/ferroxctl.1.in");
    ASSERT_FALSE(manual.empty());
    // The manual writes "\-" for a hyphen and "\fB" and the like for fonts.
    for (const std::string& mark : {std::string("\\-"), std::string("\\fB"), std::string("\\fR"), std::string("\\fI"), std::string("\\fP")}) {
        const std::string with = mark == "\\-" ? "-" : "";
        for (size_t at; (at = manual.find(mark)) != std::string::npos;)
            manual.replace(at, mark.size(), with);
    }
    const std::set<std::string> inManual = OptionsNamed(manual);
    const std::set<std::string> common = {"--keychain", "-q", "--quiet", "-h", "--help", "--version"};
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"encrypt"}, {"decrypt"}, {"verify"}, {"list"}, {"delete"},
                                               {"keys", "list"}, {"keys", "export"}, {"keys", "import"},
                                               {"keys", "create"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const Outcome r = Ctl(args);
        SCOPED_TRACE(::testing::PrintToString(command));
        ASSERT_TRUE(Exited(r, 0));
        const std::string usage = r.out.substr(0, r.out.find('\n'));
        const size_t commonPart = r.out.find("Options of every command:");
        ASSERT_NE(commonPart, std::string::npos);
        // The command's own option lines: "  -k, --key NAME    ...".
        std::set<std::string> described;
        std::istringstream lines(r.out.substr(0, commonPart));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  -", 0) == 0)
                for (const std::string& o : OptionsNamed(line.substr(0, line.find("   ", 2))))
                    described.insert(o);
        for (const std::string& o : OptionsNamed(usage)) {
            if (!common.count(o)) {
                EXPECT_TRUE(described.count(o)) << o << " is in the synopsis but not described";
            }
        }
        const std::set<std::string> synopsis = OptionsNamed(usage);
        for (const std::string& o : described) {
            EXPECT_TRUE(inManual.count(o)) << o << " is missing from the manual";
            if (o.rfind("--", 0) == 0) {
                EXPECT_TRUE(synopsis.count(o)) << o << " is described but not in the synopsis: " << usage;
            }
        }
    }
    // The manual says once what replacing takes.
    EXPECT_EQ(std::string::npos, manual.find("is replaced only once the new one is\ncomplete.\nA file"));
}

TEST_F(Ferroxctl, VersionSaysTheLicence)
{
    const Outcome r = Ctl({"--version"});
    EXPECT_TRUE(Exited(r, 0));
    EXPECT_EQ(r.out, "ferroxctl " FERROX_VERSION "\n(C) 2026 theFerrox developers\n"
                     "Licensed under the Apache License 2.0\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(Tree(home_).empty());
}

// ---- keychain location and keys --------------------------------------------

TEST_F(Ferroxctl, KeychainLocation)
{
    // A copy of ferroxctl in a prefix of its own: <prefix>/bin/ferroxctl.
    const wxString prefix = tmp_ / "prefix";
    // The copy is needed because ferroxctl looks for a keychain relative to its own program file.
    // In a prefix made for this test, keychains can be put there and removed without touching the
    // folder of the build.
    ASSERT_TRUE(MakeDir(prefix + "/bin"));
    ASSERT_TRUE(MakeDir(prefix + "/" FERROX_INSTALL_FOLDER));
    exe_ = U8(prefix + "/bin/ferroxctl");
    WriteBytes(W(exe_), ReadBytes(FERROXCTL_PATH));
    // WriteBytes copies the contents and not the mode, so the copy has to be made executable
    // before it can be started.
    ASSERT_EQ(0, ::chmod(exe_.c_str(), 0755));
    // From here Ctl adds no --keychain, which leaves the search to ferroxctl.
    findKeychain_ = true;

    // Commands that only read leave a home without keychain as it was.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"keys", "list"}, {"verify", "--vault", "vault"}, {"keys", "export", "K", "k.ini"}})
        Ctl(args);
    // The exit codes are not looked at, since there is no keychain to read; what counts is that
    // looking for one created neither a file nor a folder.
    EXPECT_TRUE(Tree(home_).empty());

    WriteKeychain(UserKeychain(), {Key("InHome", 0, "a")});
    const wxString other = tmp_ / "elsewhere/my.conf";
    WriteKeychain(other, {Key("Other", 0, "b")});
    // Lies in the directory ferroxctl is started in. Its key has a name of its own, so a listing
    // that says Planted would show that the current directory was searched.
    WriteKeychain(work_ + "/Ferrox.conf", {Key("Planted", 0, "p")});  // never used

    const wxString installed = prefix + "/" FERROX_INSTALL_FOLDER "/Ferrox.conf";
    const wxString besideApp = prefix + "/bin/Ferrox.conf";
    struct Case {
        const char* what;
        wxString keychainFile;  // made for this case
        bool app;               // theFerrox.app beside ferroxctl
        std::vector<std::string> args;
        std::string listed;
    };
    const Case cases[] = {
        {"per-user file by default", "", false, {"keys", "list"}, "InHome\tpassword\n"},
        {"the install folder's keychain", installed, false, {"keys", "list"}, "Installed\tpassword\n"},
        {"a directory there does not count", "", false, {"keys", "list"}, "InHome\tpassword\n"},
        {"beside theFerrox.app", besideApp, true, {"keys", "list"}, "Installed\tpassword\n"},
        {"beside ferroxctl without theFerrox.app", besideApp, false, {"keys", "list"}, "InHome\tpassword\n"},
        {"--keychain before the command", installed, false, {"--keychain", U8(other), "keys", "list"},
         "Other\tpassword\n"},
        {"--keychain after it, relative", "", false, {"keys", "list", "--keychain=../elsewhere/my.conf"},
         "Other\tpassword\n"},
    };
    // The rows do not build on each other: what one places in the prefix is removed at the end of
    // its round. The lists tell by the key name which file was read: InHome, Installed or Other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row without a keychain file is the per-user case, unless its description contains
        // "directory"; then a folder takes the place of the keychain. The text of `what` therefore
        // steers the test, and rewording that row would change what it checks.
        if (!c.keychainFile.empty())
            WriteKeychain(c.keychainFile, {Key("Installed", 0, "c")});
        else if (std::string(c.what).find("directory") != std::string::npos)
            MakeDir(installed);
        if (c.app)
            MakeDir(prefix + "/bin/theFerrox.app");
        const Outcome r = Ctl(c.args);
        EXPECT_TRUE(Exited(r, 0)) << r.err;
        EXPECT_EQ(c.listed, r.out);
        // `installed` is a file in some rows and a folder in another, so both calls are tried and
        // the one that does not fit fails without effect. A leftover would be found first in the
        // rows after it.
        for (const wxString& f : {installed, besideApp})
            ::unlink(f.utf8_str()), ::rmdir(f.utf8_str());
        ::rmdir((prefix + "/bin/theFerrox.app").utf8_str());
    }
}

// A program-folder keychain ferroxctl cannot use (here: damaged) is passed
// over for the per-user one, with one line on stderr, and a new key goes to
// the per-user file.
TEST_F(Ferroxctl, AProgramFolderKeychainThatCannotBeUsedGivesWayToTheUsersOwn)
{
    const wxString prefix = tmp_ / "prefix";
    ASSERT_TRUE(MakeDir(prefix + "/bin"));
    ASSERT_TRUE(MakeDir(prefix + "/" FERROX_INSTALL_FOLDER));
    exe_ = U8(prefix + "/bin/ferroxctl");
    WriteBytes(W(exe_), ReadBytes(FERROXCTL_PATH));
    ASSERT_EQ(0, ::chmod(exe_.c_str(), 0755));
    findKeychain_ = true;
    const wxString installed = prefix + "/" FERROX_INSTALL_FOLDER "/Ferrox.conf";
    const std::string damaged = "[KeyManager]\nnumKeys=1\n[KeyManager/Key0]\ntype=0\nname=Installed\n"
                                "password=c\xff\n";
    WriteBytes(installed, damaged);
    WriteKeychain(UserKeychain(), {Key("InHome", 0, "a")});

    const std::string said = "ferroxctl: The keychain in the program folder, " + U8(installed)
                             + ", is not valid UTF-8 (line 6). Your own keychain, " + U8(UserKeychain())
                             + ", is used instead.\n";
    const Outcome listed = Ctl({"keys", "list"});
    EXPECT_TRUE(Exited(listed, 0)) << listed.err;
    EXPECT_EQ("InHome\tpassword\n", listed.out);
    EXPECT_EQ(said, listed.err);

    const Outcome made = Ctl({"keys", "create", "New", "--generated"});
    EXPECT_TRUE(Exited(made, 0)) << made.err;
    EXPECT_EQ(said, made.err);
    EXPECT_NE(std::string::npos, ReadBytes(UserKeychain()).find("name=New"));
    EXPECT_EQ(damaged, ReadBytes(installed));

    // Mended, the program folder's keychain wins again, silently.
    WriteKeychain(installed, {Key("Installed", 0, "c")});
    const Outcome fine = Ctl({"keys", "list"});
    EXPECT_EQ("Installed\tpassword\n", fine.out);
    EXPECT_TRUE(fine.err.empty()) << fine.err;
}

// Two ferroxctl processes creating keys at once, and a third changing the
// keychain's other settings: every key reaches the file.
TEST_F(Ferroxctl, ConcurrentCreatesLoseNoKey)
{
    // Two writers with 15 keys each must give 30 names. A writer runs its creates one after the
    // other, so at most two are at work at a time, and no keychain exists at first, so making the
    // file is part of the race.
    const int perWriter = 15;
    const std::string keychain = U8(UserKeychain());
    const std::string exe = exe_;
    std::vector<pid_t> writers;
    for (const char* prefix : {"a", "b"}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The forked writer starts ferroxctl itself and waits for it, and stops with 1 at the
            // first create that fails. It leaves through _exit, or the copy of the test program
            // would go on with the rest of the tests.
            for (int i = 0; i < perWriter; ++i) {
                const std::string name = std::string(prefix) + std::to_string(i);
                const pid_t child = ::fork();
                if (child == 0) {
                    ::execl(exe.c_str(), exe.c_str(), "--keychain", keychain.c_str(), "keys", "create",
                            name.c_str(), "--generated", static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                int st = 0;
                ::waitpid(child, &st, 0);
                if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int st = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &st, 0));
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    const Outcome r = Ctl({"keys", "list"});
    // A set, so a name listed twice counts once and the total would fall short of 30.
    std::set<std::string> names;
    size_t start = 0;
    // Takes the text before the tab from each line. In "a0\tgenerated\n" the line ends at 12 and
    // the tab is at 2, which gives "a0"; the next line starts at 13.
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        names.insert(r.out.substr(start, r.out.find('\t', start) - start));
    EXPECT_EQ(static_cast<size_t>(2 * perWriter), names.size()) << r.out;
}

// Another process holds the keychain folder's lock: ferroxctl waits a
// bounded time (5 s) and then says the keychain is busy; a lock released
// within that time is simply waited for.
TEST_F(Ferroxctl, BusyKeychainIsWaitedForThenRefused)
{
    WriteStandardKeychain();
    const std::string before = ReadBytes(UserKeychain());
    const wxString folder = UserKeychain().BeforeLast('/');
    // A flock belongs to the open file and ends when its last descriptor is closed, so letting go
    // of the returned Fd releases it. O_CLOEXEC matters: without it the spawned ferroxctl would
    // inherit the descriptor and keep the lock it is waiting for.
    auto lockFolder = [&] {
        auto fd = std::make_unique<Fd>(::open(folder.utf8_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(0, ::flock(fd->fd, LOCK_EX));
        return fd;
    };

    {
        const auto held = lockFolder();
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = Ctl({"keys", "create", "Late", "--generated"});
        const auto waited = std::chrono::steady_clock::now() - start;
        // The expected text comes from the core's own message for a busy keychain, built with the
        // resolved path, so the test follows the wording if that changes.
        fx::ConfigResult busy;
        busy.status = fx::ConfigStatus::Busy;
        busy.path = fx::RealPath(UserKeychain());
        EXPECT_TRUE(Exited(r, 1, U8(fx::KeychainFailure(busy).text)));
        // The lower bound leaves half a second of slack below the 5 second wait; the upper one is
        // wide, for a slow machine, and still fails a wait without end.
        EXPECT_GE(waited, std::chrono::milliseconds(4500));
        EXPECT_LT(waited, std::chrono::seconds(30));
        EXPECT_EQ(before, ReadBytes(UserKeychain()));
        EXPECT_FALSE(HasTemp(Tree(folder)));
    }

    auto held = lockFolder();
    // Started while the lock is held. The pause of one second lets the process reach the lock, and
    // releasing it then is well inside the 5 seconds.
    const pid_t pid = Spawn({"--keychain", U8(UserKeychain()), "keys", "create", "Patient", "--generated"}, "patient");
    ::usleep(1000 * 1000);
    held.reset();
    EXPECT_TRUE(Exited(Finish(pid, "patient"), 0));
    const std::vector<fx::KeyRecord> keys = ReadKeys(UserKeychain());
    ASSERT_EQ(3u, keys.size());
    // The new key stands after Work and Gen, so waiting for the lock cost no key and the order is
    // kept.
    EXPECT_EQ("Patient", keys[2].name);
}

TEST_F(Ferroxctl, KeysListOfAnEmptyKeychainSaysSoOnStderr)
{
    const Outcome empty = Ctl({"keys", "list"});
    EXPECT_TRUE(Exited(empty, 0, "No keys in "));
    EXPECT_EQ("", empty.out);  // a script reading the list finds no line
    WriteStandardKeychain();
    const Outcome some = Ctl({"keys", "list"});
    EXPECT_TRUE(Exited(some, 0));
    EXPECT_EQ(std::string::npos, some.err.find("No keys"));
    EXPECT_NE("", some.out);
}

TEST_F(Ferroxctl, CreateKeys)
{
    // A password is taken from stdin with exactly one trailing newline removed.
    const std::string password = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC uro\n";
    // The password ends in a newline of its own, so the input ends in two. One is removed and the
    // stored password must still end in the other; removing all trailing newlines would fail the
    // comparison below.
    EXPECT_TRUE(Exited(Ctl({"keys", "create", "Home", "--password-stdin"}, password + "\n"), 0));
    EXPECT_TRUE(Exited(Ctl({"keys", "create", "Gen", "--generated"}), 0));
    EXPECT_TRUE(Exited(Ctl({"keys", "create", "Gen2", "--generated"}), 0));
    // The limit counts bytes of UTF-8, not characters. The u with two dots takes two bytes, so
    // these 15 characters just fit; one more digit, as in the refusals below, makes 17 bytes and
    // is refused although it has 16 characters.
    const std::string sixteen = "Schl\xC3\xBCssel-12345";  // 16 bytes, 15 characters
    EXPECT_TRUE(Exited(Ctl({"keys", "create", sixteen, "--password-stdin"}, "x"), 0));

    const std::vector<fx::KeyRecord> keys = ReadKeys(UserKeychain());
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(U8(keys[0].name), "Home");
    EXPECT_EQ(keys[0].type, 0);
    EXPECT_EQ(U8(keys[0].password), password);
    // Generated keys are 44 characters with one "=" at the end, and the two made here must differ
    // from each other.
    for (int i : {1, 2}) {
        EXPECT_EQ(keys[i].type, 1);
        EXPECT_EQ(keys[i].password.length(), 44u);
        EXPECT_TRUE(keys[i].password.EndsWith("=") && !keys[i].password.EndsWith("=="));
    }
    EXPECT_NE(keys[1].password, keys[2].password);
    EXPECT_EQ(U8(keys[3].name), sixteen);

    struct stat st {};
    ASSERT_EQ(::stat(UserKeychain().utf8_str(), &st), 0);
    // The keychain holds passwords, so the file ferroxctl creates must give no rights to group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Refusals leave the keychain as it is.
    struct Refusal {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    };
    // A name is unique across both key types: Gen exists as a generated key, and a password key of
    // that name is refused too. In the last row the byte C3 opens a two-byte character, but "("
    // cannot be its second byte.
    const Refusal refusals[] = {
        {{"keys", "create", "Home", "--generated"}, "", "The Key Name needs to be unique"},
        {{"keys", "create", "Gen", "--password-stdin"}, "pw", "The Key Name needs to be unique"},
        {{"keys", "create", "ABCDEFGHIJKLMNOPQ", "--generated"}, "", "The Key Name can be at most 16 bytes long"},
        {{"keys", "create", "Schl\xC3\xBCssel-123456", "--generated"}, "", "The Key Name can be at most 16 bytes long"},
        {{"keys", "create", "Bad", "--password-stdin"}, "pass\xC3(word", "not valid UTF-8"},
    };
    const std::string before = ReadBytes(UserKeychain());
    for (const Refusal& c : refusals)
        EXPECT_TRUE(Exited(Ctl(c.args, c.input), 1, c.err)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(ReadBytes(UserKeychain()), before);

    // Letter case makes another name; listing shows names and types only.
    EXPECT_TRUE(Exited(Ctl({"keys", "create", "home", "--password-stdin"}, "p"), 0));
    const Outcome list = Ctl({"keys", "list"});
    EXPECT_TRUE(Exited(list, 0));
    // The list is sorted by byte value and not by age: Home was created first but stands third,
    // and home comes last because capitals sort before small letters.
    EXPECT_EQ(list.out, "Gen\tgenerated\nGen2\tgenerated\nHome\tpassword\n" + sixteen + "\tpassword\nhome\tpassword\n");
    // "uro" is part of the password of Home, so finding it would mean that the list gives
    // passwords away.
    EXPECT_EQ(list.out.find("uro"), std::string::npos);
}

TEST_F(Ferroxctl, ExportAndImportKeys)
{
    // Export and import run against two keychains: the user's, which supplies the keys, and
    // `other`, which receives them. The count at the end shows that no import into `other`, and
    // none of the failed ones, changed the user's.
    WriteStandardKeychain();
    const wxString other = tmp_ / "other.conf";

    // Export writes one key, owner-only, replacing an earlier file only
    // with --overwrite.
    WriteBytes(work_ + "/gen.ini", "[Stale]\nentry=1\n");
    EXPECT_TRUE(Exited(Ctl({"keys", "export", "Gen", "gen.ini"}), 1,
                       U8(work_) + "/gen.ini already exists; give --overwrite to replace it"));
    EXPECT_EQ(ReadBytes(work_ + "/gen.ini"), "[Stale]\nentry=1\n");
    EXPECT_TRUE(Exited(Ctl({"keys", "export", "--overwrite", "Gen", "gen.ini"}), 0));
    EXPECT_TRUE(Exited(Ctl({"keys", "export", "Work", "work.ini"}), 0));
    // An exported file has the form of a keychain, so the same reader serves for both.
    const std::vector<fx::KeyRecord> exported = ReadKeys(work_ + "/gen.ini");
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(U8(exported[0].name), "Gen");
    EXPECT_EQ(exported[0].type, 1);
    EXPECT_EQ(U8(exported[0].password), kGenText);
    struct stat st {};
    ASSERT_EQ(::stat((work_ + "/work.ini").utf8_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Key names are compared with their letter case, so "work" does not find Work. In the row
    // after it the target "out" is a folder and cannot be opened as a file.
    EXPECT_TRUE(Exited(Ctl({"keys", "export", "work", "x.ini"}), 1, "No key named work"));
    EXPECT_TRUE(Exited(Ctl({"keys", "export", "Work", "out"}), 1, "Unable to open file"));

    // Import into another keychain, then the same file again.
    WriteKeychain(other, {Key("Mine", 0, "m")});
    EXPECT_TRUE(Exited(Ctl({"--keychain", U8(other), "keys", "import", "gen.ini"}), 0));
    EXPECT_TRUE(Exited(Ctl({"--keychain", U8(other), "keys", "import", "gen.ini"}), 1,
                       "The Key Name Gen is not unique.  Not adding key."));
    // A file of three keys, the first already present: the other two are added.
    WriteKeychain(work_ + "/three.ini", {Key("Mine", 0, "x"), Key("Two", 0, "2"), Key("Three", 1, kGenText)});
    // The exit code tells whether a key was added. A file whose one key is already present exits
    // 1, as just seen; here one of three is refused with a message while two go in, which is
    // success.
    const Outcome three = Ctl({"--keychain", U8(other), "keys", "import", "three.ini"});
    EXPECT_TRUE(Exited(three, 0, "The Key Name Mine is not unique.  Not adding key."));

    const std::vector<fx::KeyRecord> keys = ReadKeys(other);
    ASSERT_EQ(keys.size(), 4u);
    // Imported keys follow the existing ones in the order of the imports. Mine keeps the password
    // "m", not the "x" of the imported key with the same name.
    EXPECT_EQ(U8(keys[0].name + "," + keys[1].name + "," + keys[2].name + "," + keys[3].name), "Mine,Gen,Two,Three");
    EXPECT_EQ(U8(keys[0].password), "m");
    EXPECT_EQ(U8(keys[1].password), kGenText);
    EXPECT_EQ(keys[3].type, 1);

    // Nothing to import.
    WriteBytes(work_ + "/not-keys.txt", "just some text\n");
    EXPECT_TRUE(Exited(Ctl({"keys", "import", "not-keys.txt"}), 1, "No keys found"));
    EXPECT_TRUE(Exited(Ctl({"keys", "import", "absent.ini"}), 1, "Unable to open file"));
    EXPECT_EQ(ReadKeys(UserKeychain()).size(), 2u);
}

// ---- odd and hostile bytes -------------------------------------------------

// Keychains the toolkit would read as something else, or not at all: the
// keys it reads one way are listed, a key a fault touches is never used,
// every change exits 1 naming the file and line, and the file stays as it was.
TEST_F(Ferroxctl, KeychainsWithOddBytesLoseNoKey)
{
    const std::string k = std::string("[KeyManager/Key0]\ntype=1\nname=P\npassword=") + kGenText + "\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string listed;
        int line;
    } cases[] = {
        {"a code point above U+10FFFF", "[General]\nn=\xf4\x90\x80\x80\n[KeyManager]\n" + k, "P\tgenerated\n", 2},
        {"a Latin-1 password", "[KeyManager/Key0]\ntype=0\nname=L\npassword=p\xe4ssw\xf6rd\n", "", 4},
        {"Password with a capital P", "[KeyManager/Key0]\ntype=0\nname=L\nPassword=secret\n", "", 4},
        {"a password line twice", "[KeyManager/Key0]\ntype=0\nname=L\npassword=old\npassword=new\n", "", 5},
        {"a line the toolkit cannot parse", "[KeyManager/Key0]\ntype=0\nname=L\npassword=pw\nnot an entry\n", "", 5},
        {"a key group in other letter case", "[KeyManager/key0]\ntype=0\nname=L\npassword=pw\n", "", 1},
        {"an entry without a name", k + "[General]\n=x\n", "P\tgenerated\n", 6},
    };
    // `listed` separates two kinds of fault. One outside a key's group leaves P usable; one inside
    // a key's group, or in its heading, removes that key from the list. In both kinds the list
    // itself succeeds and reports the line on stderr.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDir(UserKeychain().BeforeLast('/'));
        WriteBytes(UserKeychain(), c.bytes);
        const std::string where = "(line " + std::to_string(c.line) + ")";
        const Outcome list = Ctl({"keys", "list"});
        EXPECT_TRUE(Exited(list, 0, where));
        EXPECT_EQ(c.listed, list.out);
        EXPECT_EQ(std::string::npos, list.err.find("assert")) << list.err;
        // The create is run twice so that path and line are each looked for on their own, which
        // leaves the wording between them open.
        EXPECT_TRUE(Exited(Ctl({"keys", "create", "X", "--generated"}), 1,
                           U8(fx::RealPath(UserKeychain())) + " "));
        EXPECT_TRUE(Exited(Ctl({"keys", "create", "X", "--generated"}), 1, where));
        EXPECT_TRUE(Exited(Ctl({"keys", "create", "Pw", "--password-stdin"}, "pw"), 1, "so it is only read"));
        // A key the fault touches is never used, with no password or another.
        if (c.listed.empty()) {
            // The plain file exists, so the run fails over the key and not over its source, and
            // the vault must stay empty, without even an index.
            Plain("plain.txt", "data");
            EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "L", "plain.txt"}), 1));
            EXPECT_TRUE(Tree(vault_).empty());
        }
        EXPECT_EQ(c.bytes, ReadBytes(UserKeychain()));
    }
}

// Four ways of being invalid: a code point above U+10FFFF, a Latin-1 letter, a two-byte form that
// UTF-8 does not allow for a slash, and an encoded surrogate. A refused password must not leave a
// new, empty keychain behind. The valid password at the end shows that letters outside ASCII are
// not the reason for a refusal.
TEST_F(Ferroxctl, PasswordsFromStdinMustBeUtf8)
{
    for (const std::string& bytes : {std::string("p\xf4\x90\x80\x80w\n"), std::string("p\xe4ssword\n"),
                                     std::string("\xc0\xafslash"), std::string("\xed\xa0\x80surrogate")}) {
        SCOPED_TRACE(bytes);
        EXPECT_TRUE(Exited(Ctl({"keys", "create", "Pw", "--password-stdin"}, bytes), 1,
                           "The password is not valid UTF-8"));
        EXPECT_FALSE(wxFileExists(UserKeychain()));
    }
    EXPECT_TRUE(Exited(Ctl({"keys", "create", "Pw", "--password-stdin"}, "p\xc3\xa4ssw\xc3\xb6rd\n"), 0));
    ASSERT_EQ(1u, ReadKeys(UserKeychain()).size());
    EXPECT_EQ(wxString::FromUTF8("p\xc3\xa4ssw\xc3\xb6rd"), ReadKeys(UserKeychain())[0].password);
}

// Names are printed so that one line is one key.
TEST_F(Ferroxctl, ListShowsControlCharactersEscaped)
{
    // A raw newline in a name would make one key look like two lines, and a raw escape character
    // could command the terminal. The backslash is doubled, so a name that really contains "\n" as
    // two characters stays distinct from one with a newline.
    WriteKeychain(UserKeychain(), {Key("two\nlines", 0, "a"), Key("esc\x1b[2J", 0, "b"), Key("back\\slash", 0, "c")});
    const Outcome list = Ctl({"keys", "list"});
    EXPECT_TRUE(Exited(list, 0));
    EXPECT_EQ("back\\\\slash\tpassword\nesc\\x{1b}[2J\tpassword\ntwo\\nlines\tpassword\n", list.out);
}

// A keychain or vault.conf that is no regular file, or too large, is not
// read: nothing hangs, nothing is allocated for it, nothing is written to it.
TEST_F(Ferroxctl, SpecialAndHugeFilesAreRefused)
{
    MakeDir(UserKeychain().BeforeLast('/'));
    const std::string fifo = U8(work_ + "/fifo");
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so a
    // reader that did not look at the kind of file first would hang or fill the memory.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const wxString zero = work_ + "/zero.conf";
    ASSERT_EQ(0, ::symlink("/dev/zero", U8(zero).c_str()));
    const wxString huge = work_ + "/huge.conf";
    // 17 MiB is just over the limit of 16 MiB. The size is compared again below, so the attempt to
    // create a key has neither cut nor extended the file.
    SparseFile(huge, 17);
    const wxString lines = work_ + "/lines.conf";
    // Consists of newlines alone, as many as the line limit. It is refused for its number of lines
    // and not for its bytes.
    WriteBytes(lines, std::string(fx::ConfigLineLimit(fx::ConfigKind::Keychain), '\n'));
    const struct {
        std::string keychain;
        std::string says;
    } keychains[] = {
        {fifo, "is not a regular file"},
        {U8(zero), "is not a regular file"},
        {U8(huge), "is larger than 16 MiB"},
        {U8(lines), "is larger than 16 MiB or 524288 lines"},
    };
    for (const auto& c : keychains) {
        SCOPED_TRACE(c.keychain);
        EXPECT_TRUE(Exited(Ctl({"--keychain", c.keychain, "keys", "list"}), 1, c.says));
        EXPECT_TRUE(Exited(Ctl({"--keychain", c.keychain, "keys", "create", "X", "--generated"}), 1, c.says));
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(U8(huge).c_str(), &st));
    EXPECT_EQ(17 * 1024 * 1024, st.st_size);
    // A key file of that kind is not imported.
    WriteStandardKeychain();
    EXPECT_TRUE(Exited(Ctl({"keys", "import", U8(huge)}), 1, "is larger than 16 MiB or 524288 lines. No key was imported."));

    // vault.conf: a pipe and a file above 64 MiB stay as they are; the files are encrypted.
    const wxString conf = vault_ + "/vault.conf";
    // An unreadable index does not stop the encryption: the run exits 0 with a message. lstat
    // afterwards must still find a pipe, so the index was not written over it either.
    ASSERT_EQ(0, ::mkfifo(U8(conf).c_str(), 0600));
    Plain("a.txt", "a");
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "a.txt"}), 0, "is not a regular file"));
    ASSERT_EQ(0, ::lstat(U8(conf).c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::unlink(U8(conf).c_str());
    // 65 MiB is just over the 64 MiB allowed for a vault index, and its first line is a proper
    // group heading, so the size is the reason for leaving it alone.
    SparseFile(conf, 65, "[FileManager]\n");
    Plain("b.txt", "b");
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "b.txt"}), 0, "is larger than 64 MiB"));
    ASSERT_EQ(0, ::stat(U8(conf).c_str(), &st));
    EXPECT_EQ(65 * 1024 * 1024, st.st_size);
    EXPECT_TRUE(wxFileExists(vault_ + "/b.txt"));
}

// vault.conf with bytes the reader cannot hold: the file is left as it is
// and that is said once; the files themselves are encrypted.  A vault.conf
// that is a link is replaced, never followed.
TEST_F(Ferroxctl, AVaultIndexIsChangedOnlyWhenEverythingIsKept)
{
    WriteStandardKeychain();
    const wxString conf = vault_ + "/vault.conf";
    const struct {
        const char* what;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"a code point above U+10FFFF", "[FileManager]\nold.txt=\xf4\x90\x80\x80\n", "is not valid UTF-8 (line 2)"},
        {"a Latin-1 line", "[FileManager]\nold.txt=Work\nn\xe4me.txt=Work\n", "is not valid UTF-8 (line 3)"},
        {"an entry twice", "[FileManager]\nold.txt=Work\nOLD.txt=Gen\n", "holds a group or an entry twice (line 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(conf, c.bytes);
        Plain("one.txt", "1");
        Plain("two.txt", "2");
        const Outcome r = Ctl({"encrypt", "--vault", "vault", "--key", "Work", "one.txt", "two.txt"});
        EXPECT_EQ(0, r.code) << r.err;
        // Two files are encrypted in one run, so a message given per file would show up a second
        // time after the first place found.
        const size_t first = r.err.find(c.says);
        EXPECT_NE(std::string::npos, first) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find(c.says, first + 1)) << "said once: " << r.err;
        EXPECT_EQ(c.bytes, ReadBytes(conf));
        EXPECT_TRUE(wxFileExists(vault_ + "/one.txt") && wxFileExists(vault_ + "/two.txt"));
        EXPECT_TRUE(Exited(Ctl({"list", "--vault", "vault"}), 0));
        ::unlink(U8(vault_ + "/one.txt").c_str());
        ::unlink(U8(vault_ + "/two.txt").c_str());
    }

    const wxString outside = work_ + "/outside.conf";
    WriteBytes(outside, "[FileManager]\nsecret.txt=Work\n");
    ::unlink(U8(conf).c_str());
    // The target is relative to the vault folder, where the link lies, so it leads to outside.conf
    // in work_. After the run the link has become a regular file with just the new entry: the
    // linked file was neither changed nor read for its entries.
    ASSERT_EQ(0, ::symlink("../outside.conf", U8(conf).c_str()));
    Plain("three.txt", "3");
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Gen", "three.txt"}), 0));
    EXPECT_EQ("[FileManager]\nsecret.txt=Work\n", ReadBytes(outside));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(U8(conf).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("[FileManager]\nthree.txt=Gen\n", ReadBytes(conf));
}

// A read error says what the system said, unlike a file that is short.
TEST_F(Ferroxctl, ReadErrorsAreNotShortFiles)
{
    WriteStandardKeychain();
    Plain("good.bin", std::string(1000, 'g'));
    ASSERT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "good.bin"}), 0));
    WriteBytes(vault_ + "/short.bin", "Work");

    const Outcome shortFile = Ctl({"verify", "--vault", "vault", "short.bin"});
    EXPECT_TRUE(Exited(shortFile, 1));
    EXPECT_EQ("short.bin: short\n", shortFile.out);
    EXPECT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "short.bin"}), 1,
                       "vault/short.bin is damaged: it is 4 bytes long, a vault file is at least 49"));

    Preload(READ_ERROR_PRELOAD, {"FERROX_EIO_NAME=good.bin"});
    const Outcome verify = Ctl({"verify", "--vault", "vault", "good.bin"});
    EXPECT_TRUE(Exited(verify, 1, "Input/output error"));
    EXPECT_EQ("good.bin: error\n", verify.out);
    const Outcome decrypt = Ctl({"decrypt", "--vault", "vault", "--out", "out", "good.bin"});
    EXPECT_TRUE(Exited(decrypt, 1));
    EXPECT_EQ("ferroxctl: Unable to read from file: vault/good.bin: Input/output error\n", decrypt.err);
    EXPECT_TRUE(Tree(out_).empty());
    env_.clear();
    EXPECT_TRUE(Exited(Ctl({"verify", "--vault", "vault", "good.bin"}), 0));
}

// ---- vault files -----------------------------------------------------------

TEST_F(Ferroxctl, EncryptRecordsAndReplaces)
{
    // A vault file is its plaintext plus a header of 49 bytes: 10 bytes become 59, and an empty
    // file becomes 49. The header begins with the key name padded with zero bytes, hence the
    // explicit length 5 for "Work" and the zero after it. A file given with a folder is stored
    // under its last part.
    WriteStandardKeychain();
    Plain("notes.txt", "ten bytes!");
    Plain("empty", "");
    MakeDir(work_ + "/sub");
    Plain("sub/deep name.txt", "deeper");

    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "notes.txt", "empty",
                            "sub/deep name.txt"}),
                       0));
    EXPECT_EQ(ReadBytes(vault_ + "/notes.txt").size(), 59u);
    EXPECT_EQ(ReadBytes(vault_ + "/empty").size(), 49u);
    EXPECT_EQ(ReadBytes(vault_ + "/notes.txt").substr(0, 5), std::string("Work\0", 5));
    EXPECT_EQ(Ctl({"list", "--vault", "vault/"}).out, "deep name.txt\tWork\nempty\tWork\nnotes.txt\tWork\n");

    // The same name again with another key replaces the vault file and its entry.
    Plain("notes.txt", "second version");
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", U8(vault_), "--key", "Gen", "--overwrite", "notes.txt"}), 0));
    EXPECT_EQ(Tree(vault_), (std::set<std::string>{"deep name.txt", "empty", "notes.txt", "vault.conf"}));
    // Replacing the file has to change its index entry as well; an entry still saying Work would
    // point to a key that does not open it.
    EXPECT_EQ(fx::VaultIndex(vault_).KeyFor("notes.txt"), "Gen");
    EXPECT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "notes.txt", "empty"}), 0));
    EXPECT_EQ(ReadBytes(out_ + "/notes.txt"), "second version");
    EXPECT_EQ(ReadBytes(out_ + "/empty"), "");
}

TEST_F(Ferroxctl, DeleteMovesToTheTrashOrForGood)
{
    // The trash of this home, whatever the environment names.
    env_ = {"XDG_DATA_HOME=" + U8(home_) + "/.local/share"};
    WriteStandardKeychain();
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Plain(name, name);
    ASSERT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "a.txt", "b.txt", "c.txt"}), 0));
    const wxString trash = home_ + "/.local/share/Trash";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* err;
        std::set<std::string> vault;   // the vault folder afterwards
        std::set<std::string> trashed; // the trash's files afterwards
    };
    const Case cases[] = {
        {"into the trash", {"delete", "--vault", "vault", "a.txt"}, 0, "",
         {"b.txt", "c.txt", "vault.conf"}, {"a.txt"}},
        {"for good", {"delete", "--vault", "vault", "--no-trash", "b.txt"}, 0, "", {"c.txt", "vault.conf"}, {"a.txt"}},
        {"what is not there fails, the rest goes", {"delete", "--vault", "vault", "gone.txt", "c.txt"}, 1,
         "File could not be deleted: vault/gone.txt: No such file or directory", {"vault.conf"}, {"a.txt", "c.txt"}},
        {"nothing outside the vault, nor the index", {"delete", "--vault", "vault", "../work.txt", "vault.conf"}, 1,
         "Not a vault file", {"vault.conf"}, {"a.txt", "c.txt"}},
    };
    Plain("../work.txt", "outside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Exited(Ctl(c.args), c.code, c.err));
        EXPECT_EQ(c.vault, Tree(vault_));
        EXPECT_EQ(c.trashed, Tree(trash + "/files"));
    }
    // The trash remembers where each file came from, for the file manager.
    EXPECT_NE(std::string::npos, ReadBytes(trash + "/info/a.txt.trashinfo").find("vault/a.txt"));
    // The index lost every deleted file's entry.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ("Unknown", fx::VaultIndex(vault_).KeyFor(name)) << name;
    EXPECT_TRUE(Exited(Ctl({"delete", "--vault", "vault"}), 2));
}

TEST_F(Ferroxctl, EncryptRefusals)
{
    WriteStandardKeychain();
    Plain("good.txt", "good");
    Plain("vault.conf", "[FileManager]\n");
    WindowEncrypt("inside.txt", "already here", Key("Work", 0, "correct horse"));
    WriteBytes(vault_ + "/loose.txt", "a plain file lying in the vault");
    MakeDir(work_ + "/folder");
    const std::string insideBefore = ReadBytes(vault_ + "/inside.txt");

    struct Case {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {"vault/..", "Cannot encrypt the folder vault/..: it holds the vault folder vault"},
        {"vault.conf", "Cannot encrypt a file named vault.conf into a vault"},
        {"vault/inside.txt", "Cannot encrypt a file that is already in the vault: vault/inside.txt"},
        {"vault/loose.txt", "Cannot encrypt a file that is already in the vault"},
        {"./vault/../vault/inside.txt", "already in the vault"},
        {"absent.txt", "Unable to open file: absent.txt: No such file or directory"},
        {"folder/../good.txt/below", "Unable to open file: folder/../good.txt/below: Not a directory"},
    };
    for (const Case& c : cases) {
        // Each refusal fails the run, but the good file beside it is still done.
        const Outcome r = Ctl({"encrypt", "--vault", "vault", "--key", "Work", c.path, "good.txt"});
        EXPECT_TRUE(Exited(r, 1, c.err)) << c.path;
        EXPECT_EQ(ReadBytes(vault_ + "/good.txt").size(), 49u + 4u);
        ::unlink((vault_ + "/good.txt").utf8_str());
    }
    EXPECT_EQ(ReadBytes(vault_ + "/inside.txt"), insideBefore);
    EXPECT_EQ(ReadBytes(vault_ + "/loose.txt"), "a plain file lying in the vault");
    EXPECT_EQ(fx::VaultIndex(vault_).KeyFor("vault.conf"), "Unknown");

    // No key, no vault: nothing is written.
    const std::set<std::string> before = Tree(vault_);
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "work", "good.txt"}), 1,
                       "Could not find key for encrypting: work"));
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "novault", "--key", "Work", "good.txt"}), 1,
                       "Cannot open vault: novault"));
    EXPECT_EQ(Tree(vault_), before);
    EXPECT_FALSE(wxDirExists(work_ + "/novault"));
}

TEST_F(Ferroxctl, DecryptFailuresLeaveNothingBehind)
{
    WriteStandardKeychain();
    WindowEncrypt("secret.txt", "the plaintext", Key("Work", 0, "correct horse"));
    WindowEncrypt("lost.txt", "its key is gone", Key("Gone", 0, "pw"));
    WindowEncrypt("wrongpw.txt", "same name, other password", Key("Work", 0, "another password"));
    WriteBytes(vault_ + "/short.bin", ReadBytes(vault_ + "/secret.txt").substr(0, 30));
    WriteBytes(vault_ + "/notes.md", "[KeyManager]\nnum=1\nKey0/name=Work\nKey0/password=secret\n");
    WriteBytes(out_ + "/wrongpw.txt", "an earlier file of that name");

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--vault", "vault", "--out", "out", "lost.txt"},
         "Cannot find key used on this file in your key chain (the file needs a key named \"Gone\"): vault/lost.txt"},
        {{"--vault", "vault", "--out", "out", "--overwrite", "wrongpw.txt"},
         "File failed authentication: it does not open with your key named \"Work\" (another key of that name?): "
         "vault/wrongpw.txt"},
        {{"--vault", "vault", "--out", "out", "short.bin"},
         "vault/short.bin is damaged: it is 30 bytes long, a vault file is at least 49"},
        {{"--vault", "vault", "--out", "out", "absent"}, "Unable to open file: vault/absent: No such file or directory"},
        {{"--vault", "vault", "--out", "out", "vault.conf"}, "Not a vault file: vault/vault.conf"},
        {{"--vault", "vault", "--out", "out", "notes.md"}, "Not a vault file: vault/notes.md"},
        {{"--vault", "vault", "--out", "vault", "secret.txt"}, "Cannot decrypt a file into its own vault"},
        {{"--out", "./vault/", "vault/secret.txt"}, "Cannot decrypt a file into its own vault"},
        {{"--vault", "vault", "--out", "nowhere", "secret.txt"}, "Not a directory: nowhere: No such file or directory"},
    };
    const std::set<std::string> vaultBefore = Tree(vault_);
    const std::string secretBefore = ReadBytes(vault_ + "/secret.txt");
    for (const Case& c : cases) {
        std::vector<std::string> args{"decrypt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_TRUE(Exited(Ctl(args), 1, c.err)) << ::testing::PrintToString(c.args);
        EXPECT_EQ(Tree(out_), std::set<std::string>{"wrongpw.txt"});
    }
    EXPECT_EQ(ReadBytes(out_ + "/wrongpw.txt"), "an earlier file of that name");
    EXPECT_EQ(Tree(vault_), vaultBefore);
    EXPECT_EQ(ReadBytes(vault_ + "/secret.txt"), secretBefore);

    // One bad name does not stop the good one; the exit status tells.
    const Outcome mixed = Ctl({"decrypt", "--vault", "vault", "--out", "out", "lost.txt", "secret.txt"});
    EXPECT_TRUE(Exited(mixed, 1, "Cannot find key"));
    EXPECT_EQ(ReadBytes(out_ + "/secret.txt"), "the plaintext");
    EXPECT_TRUE(Exited(Ctl({"decrypt", "--out", "out", "--overwrite", U8(vault_ + "/secret.txt")}), 0));
}

// The Dropbox folder is copied to other computers: plaintext goes there only
// with --synced-ok, whatever else is given, for one file or many.
TEST_F(Ferroxctl, DecryptIntoTheDropboxFolderOnlyWithSyncedOk)
{
    WriteStandardKeychain();
    WindowEncrypt("a.txt", "alpha", Key("Work", 0, "correct horse"));
    WindowEncrypt("b.txt", "beta", Key("Work", 0, "correct horse"));
    // The keychain here registers no vault, so the folder is known just as "Dropbox" below HOME,
    // and the output folder is a level deeper.
    const wxString shared = home_ + "/Dropbox/shared";
    ASSERT_TRUE(MakeDir(home_ + "/Dropbox") && MakeDir(shared));
    const std::string refusal = U8(shared) + " is inside your Dropbox folder, which is copied to your other "
                                             "computers; give --synced-ok to store unencrypted files there";

    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> names;
        int code;
        std::set<std::string> written;
    };
    const Case cases[] = {
        {{}, {"a.txt"}, 1, {}},
        {{"--overwrite"}, {"a.txt", "b.txt"}, 1, {}},
        {{"--synced-ok"}, {"a.txt", "b.txt"}, 0, {"a.txt", "b.txt"}},
    };
    // The refused rows write nothing, so the last one needs no --overwrite. Its success also shows
    // that the folder itself was usable and that the missing option was the reason before.
    for (const Case& c : cases) {
        std::vector<std::string> args{"decrypt", "--vault", "vault", "--out", U8(shared)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), c.names.begin(), c.names.end());
        const Outcome r = Ctl(args);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_TRUE(Exited(r, c.code, c.code ? refusal : ""));
        // Refused once for the whole command, not once per file.
        if (c.code != 0) {
            // The first and the last place found are the same when the message appears once; the
            // second row names two files to make this tell.
            EXPECT_EQ(r.err.find(refusal), r.err.rfind(refusal));
        }
        EXPECT_EQ(c.written, Tree(shared));
    }
    EXPECT_EQ("alpha", ReadBytes(shared + "/a.txt"));
}

TEST_F(Ferroxctl, VerifyReportsEachFileAndWritesNothing)
{
    WriteStandardKeychain();
    const fx::KeyRecord work = Key("Work", 0, "correct horse");
    const std::string body(3000, 'b');
    for (const char* name : {"ok.txt", "tag", "nonce", "cipher", "namefield", "truncated"})
        WindowEncrypt(name, body, work);
    WindowEncrypt("nokey.txt", body, Key("Elsewhere", 0, "pw"));

    struct Flip {
        const char* name;
        size_t offset;
    };
    for (const Flip& f : {Flip{"tag", 20}, Flip{"nonce", 40}, Flip{"cipher", 49 + 2999}, Flip{"namefield", 10}}) {
        std::string bytes = ReadBytes(vault_ + "/" + f.name);
        bytes[f.offset] ^= 0x01;
        WriteBytes(vault_ + "/" + f.name, bytes);
    }
    WriteBytes(vault_ + "/truncated", ReadBytes(vault_ + "/truncated").substr(0, 30));

    const std::set<std::string> vaultBefore = Tree(vault_), workBefore = Tree(work_);
    const Outcome all = Ctl({"verify", "--vault", "vault"});
    EXPECT_TRUE(Exited(all, 1));
    EXPECT_EQ(all.out,
              "cipher: does not open with your key named \"Work\" (another key of that name?)\n"
              "namefield: damaged\n"
              "nokey.txt: key missing (the file needs a key named \"Elsewhere\")\n"
              "nonce: does not open with your key named \"Work\" (another key of that name?)\n"
              "ok.txt: ok\n"
              "tag: does not open with your key named \"Work\" (another key of that name?)\n"
              "truncated: short\n");
    EXPECT_EQ(Tree(vault_), vaultBefore);
    EXPECT_EQ(Tree(work_), workBefore);

    const Outcome one = Ctl({"verify", "--vault", "vault", "ok.txt"});
    EXPECT_TRUE(Exited(one, 0));
    EXPECT_EQ(one.out, "ok.txt: ok\n");
    EXPECT_EQ(Ctl({"verify", "--vault", "vault", "ok.txt", "gone.txt"}).out, "ok.txt: ok\ngone.txt: missing\n");
    EXPECT_TRUE(Exited(Ctl({"verify", "--vault", "novault"}), 1, "Cannot open vault: novault"));

    // An empty vault has nothing that fails.
    MakeDir(work_ + "/empty");
    const Outcome none = Ctl({"verify", "--vault", "empty"});
    EXPECT_TRUE(Exited(none, 0));
    EXPECT_TRUE(none.out.empty());
}

// Two computers share a vault: one holds "Ann Work" with another secret,
// one key was renamed here ("Old" is "New" now, same password) and one was
// deleted ("Gen").  Every file whose key name the keychain lacks is marked
// in the list, with or without its entry; verify and decrypt name the key a
// file needs, or the key it does not open with, and call none of them
// damaged; a file is never decrypted with a key of another name.
TEST_F(Ferroxctl, LabelsSayWhichKeyAFileNeedsOrDidNotOpenWith)
{
    const fx::KeyRecord mine = Key("Ann Work", 0, "this computer"), theirs = Key("Ann Work", 0, "other computer");
    const auto encryptUnindexed = [&](const std::string& name, const fx::KeyRecord& key) {
        const wxString source = Plain("plain-" + name, name);
        ASSERT_TRUE(fx::EncryptFile(source, vault_ + "/" + W(name), &key, nullptr).ok());
    };
    WindowEncrypt("mine.txt", "mine", mine);
    WindowEncrypt("new-a.txt", "theirs", theirs);
    encryptUnindexed("unindexed-a.txt", theirs);
    WindowEncrypt("old.txt", "renamed since", Key("Old", 0, "renamed"));
    WindowEncrypt("gen.txt", "deleted since", Key("Gen", 1, kGenText));
    encryptUnindexed("gen-unindexed.txt", Key("Gen", 1, kGenText));
    WriteKeychain(UserKeychain(), {mine, Key("New", 0, "renamed")});

    const Outcome listed = Ctl({"list", "--vault", "vault"});
    EXPECT_TRUE(Exited(listed, 0));
    EXPECT_EQ("gen-unindexed.txt\tGen (not in keychain)\n"
              "gen.txt\tGen (not in keychain)\n"
              "mine.txt\tAnn Work\n"
              "new-a.txt\tAnn Work\n"
              "old.txt\tOld (not in keychain)\n"
              "unindexed-a.txt\tAnn Work\n",
              listed.out);

    const std::string notMine = "does not open with your key named \"Ann Work\" (another key of that name?)";
    const Outcome verified = Ctl({"verify", "--vault", "vault"});
    EXPECT_TRUE(Exited(verified, 1));
    EXPECT_EQ("gen-unindexed.txt: key missing (the file needs a key named \"Gen\")\n"
              "gen.txt: key missing (the file needs a key named \"Gen\")\n"
              "mine.txt: ok\n"
              "new-a.txt: " + notMine + "\n"
              "old.txt: key missing (the file needs a key named \"Old\")\n"
              "unindexed-a.txt: " + notMine + "\n",
              verified.out);
    EXPECT_TRUE(verified.err.empty()) << verified.err;

    struct Case {
        const char* name;
        std::string err;
    };
    const Case cases[] = {
        {"old.txt", "ferroxctl: Cannot find key used on this file in your key chain (the file needs a key named "
                    "\"Old\"): vault/old.txt\n"},
        {"new-a.txt", "ferroxctl: File failed authentication: it " + notMine + ": vault/new-a.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = Ctl({"decrypt", "--vault", "vault", "--out", "out", c.name});
        EXPECT_TRUE(Exited(r, 1));
        EXPECT_EQ(c.err, r.err);
        EXPECT_TRUE(Tree(out_).empty());
    }

    // A computer without "Ann Work" marks its files alike, indexed or not.
    WriteKeychain(UserKeychain(), {Key("New", 0, "renamed")});
    const Outcome without = Ctl({"list", "--vault", "vault"});
    EXPECT_TRUE(Exited(without, 0));
    for (const char* name : {"mine.txt", "new-a.txt", "unindexed-a.txt"})
        EXPECT_NE(std::string::npos, without.out.find(std::string(name) + "\tAnn Work (not in keychain)\n")) << name;
}

TEST_F(Ferroxctl, ListShowsWhatTheWindowShows)
{
    WriteStandardKeychain();
    WindowEncrypt("b.txt", "b", Key("Work", 0, "correct horse"));
    WindowEncrypt("a.txt", "a", Key("Quarterly Reports Q3", 0, "q"));
    WindowEncrypt(".hidden", "h", Key("Work", 0, "correct horse"));
    WriteBytes(vault_ + "/unindexed", "short");
    WriteBytes(vault_ + "/zeros", std::string(49, '\0'));
    WriteBytes(vault_ + "/.a.txt.ferrox-host-Ab12Cd", "a temporary");
    MakeDir(vault_ + "/subfolder");

    const Outcome r = Ctl({"list", "--vault", "vault"});
    EXPECT_TRUE(Exited(r, 0));
    EXPECT_EQ(r.out,
              ".hidden\tWork\na.txt\tQuarterly Reports Q3 (not in keychain)\nb.txt\tWork\nunindexed\tUnknown\n"
              "zeros\tnot a vault file\n");
    EXPECT_TRUE(Exited(Ctl({"list", "--vault", "novault"}), 1, "Cannot open vault: novault"));
}

// No name or key breaks list's one line per file: control characters are
// escapes, a backslash doubled.  --null gives each field as it is, three to
// a file, each ended by a NUL.  verify's lines are escaped the same way, and
// a file that is no vault file is said to be one.
TEST_F(Ferroxctl, ListKeepsOneLinePerFileOrSeparatesByNul)
{
    WriteStandardKeychain();
    const fx::KeyRecord work = Key("Work", 0, "correct horse");
    for (const char* name : {"two\nlines", "tab\tname", "back\\slash", "notes.txt",
                             "notes (conflicted copy 2024-01-02 030405).txt"})
        WindowEncrypt(name, "x", work);
    // A plain file: its first bytes, line break and all, are no key name.
    WriteBytes(vault_ + "/keychain.ini", "[KeyManager]\nnum=1\nKey0/name=Work\nKey0/password=secret\n");
    // A file too short for a header keeps its index entry, which has a line break.
    WriteBytes(vault_ + "/short.txt", "short");
    WriteBytes(vault_ + "/vault.conf", ReadBytes(vault_ + "/vault.conf") + "short.txt=Work\\nEvil\n");

    const Outcome lines = Ctl({"list", "--vault", "vault"});
    EXPECT_TRUE(Exited(lines, 0));
    EXPECT_EQ("back\\\\slash\tWork\n"
              "keychain.ini\tnot a vault file\n"
              "notes (conflicted copy 2024-01-02 030405).txt\tWork\tconflict copy of notes.txt\n"
              "notes.txt\tWork\n"
              "short.txt\tWork\\nEvil (not in keychain)\n"
              "tab\\tname\tWork\n"
              "two\\nlines\tWork\n",
              lines.out);

    const Outcome nul = Ctl({"list", "--null", "--vault", "vault"});
    EXPECT_TRUE(Exited(nul, 0));
    const char kNul[] = "back\\slash\0Work\0\0"
                        "keychain.ini\0not a vault file\0\0"
                        "notes (conflicted copy 2024-01-02 030405).txt\0Work\0notes.txt\0"
                        "notes.txt\0Work\0\0"
                        "short.txt\0Work\nEvil (not in keychain)\0\0"
                        "tab\tname\0Work\0\0"
                        "two\nlines\0Work\0\0";
    EXPECT_EQ(std::string(kNul, sizeof kNul - 1), nul.out);

    const Outcome verify = Ctl({"verify", "--vault", "vault", "two\nlines", "keychain.ini"});
    EXPECT_TRUE(Exited(verify, 1));
    EXPECT_EQ("two\\nlines: ok\nkeychain.ini: error\n", verify.out);
    EXPECT_EQ("ferroxctl: Not a vault file: vault/keychain.ini\n", verify.err);
    EXPECT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "keychain.ini"}), 1,
                       "Not a vault file: vault/keychain.ini"));
    EXPECT_TRUE(Tree(out_).empty());

    const Outcome help = Ctl({"list", "--help"});
    EXPECT_NE(std::string::npos, help.out.find("  --null  ")) << help.out;
}

// A failure is said once, with the system's reason, naming the file the user
// gave (never a temporary): a full disk while encrypting and while decrypting.
TEST_F(Ferroxctl, AFullDiskIsSaidOnceWithItsReason)
{
    WriteStandardKeychain();
    WindowEncrypt("secret.txt", "the plaintext", Key("Work", 0, "correct horse"));
    Plain("a.txt", std::string(5000, 'a'));
    const std::set<std::string> vaultBefore = Tree(vault_);

    Preload(READ_ERROR_PRELOAD, {"FERROX_ENOSPC_NAME=vault"});
    const Outcome encrypt = Ctl({"encrypt", "--vault", "vault", "--key", "Work", "a.txt"});
    EXPECT_TRUE(Exited(encrypt, 1));
    EXPECT_EQ("ferroxctl: Unable to write to file: vault/a.txt: No space left on device\n", encrypt.err);
    EXPECT_EQ(vaultBefore, Tree(vault_));

    Preload(READ_ERROR_PRELOAD, {"FERROX_ENOSPC_NAME=out"});
    const Outcome decrypt = Ctl({"decrypt", "--vault", "vault", "--out", "out", "secret.txt"});
    EXPECT_TRUE(Exited(decrypt, 1));
    EXPECT_EQ("ferroxctl: Unable to write to file: out/secret.txt: No space left on device\n", decrypt.err);
    EXPECT_TRUE(Tree(out_).empty());
}

// Two computers on one vault through a sync service: files the index lacks
// show the key their header names, the service's copies of vault files say
// whose copy they are, and its copies of the index are never listed but
// taken in (entries of files that are there) by the next change.
// A header holds the key name's first 16 bytes: the next change completes a
// cut name from the keychain's names when one key fits.
TEST_F(Ferroxctl, TheNextChangeCompletesACutKeyNameFromTheKeychain)
{
    const fx::KeyRecord family = Key("Family Archive 2026", 0, "fa");
    WriteKeychain(UserKeychain(), {Key("Work", 0, "w"), family});
    ASSERT_TRUE(fx::EncryptFile(Plain("plain-album", "album"), vault_ + "/album.jpg", &family, nullptr).ok());
    Plain("new.txt", "new");
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "new.txt"}), 0));
    const std::string index = ReadBytes(vault_ + "/vault.conf");
    EXPECT_NE(std::string::npos, index.find("album.jpg=Family Archive 2026\n")) << index;
}

TEST_F(Ferroxctl, ListAndTheNextChangeHandleWhatASyncServiceLeft)
{
    const fx::KeyRecord work = Key("Work", 0, "correct horse"), q3 = Key("Quarterly Reports Q3", 0, "q3");
    WriteKeychain(UserKeychain(), {work, Key("Gen", 1, kGenText), q3, Key("Quarterly Reports Q4", 0, "q4")});
    const auto encryptUnindexed = [&](const std::string& name, const fx::KeyRecord& key) {
        const wxString source = Plain("plain-" + name, name);
        ASSERT_TRUE(fx::EncryptFile(source, vault_ + "/" + W(name), &key, nullptr).ok());
    };
    WindowEncrypt("notes.txt", "mine", work);
    encryptUnindexed("notes.sync-conflict-20261216-114503-43AT4MD.txt", Key("Gen", 1, kGenText));
    encryptUnindexed("other.txt", work);
    encryptUnindexed("gone.txt", Key("Gone", 0, "pw"));
    encryptUnindexed("shared.txt", q3);
    // One computer's file kept with the other computer's index entry for it.
    WindowEncrypt("swapped.txt", "theirs", Key("Gen", 1, kGenText));
    fx::VaultIndex(vault_).Record("swapped.txt", "Work");
    const std::string copy = "vault.sync-conflict-20261216-114503-43AT4MD.conf";
    const std::string notIndex = "vault (conflicted copy 2026-12-16 114503).conf";
    WriteBytes(vault_ + "/" + W(copy), "[FileManager]\nother.txt=Work\nghost.txt=Work\nnotes.txt=Gen\n");
    WriteBytes(vault_ + "/" + W(notIndex), std::string("\x01\xff binary", 9));

    const Outcome listed = Ctl({"list", "--vault", "vault"});
    EXPECT_TRUE(Exited(listed, 0));
    EXPECT_EQ("gone.txt\tGone (not in keychain)\n"
              "notes.sync-conflict-20261216-114503-43AT4MD.txt\tGen\tconflict copy of notes.txt\n"
              "notes.txt\tWork\n"
              "other.txt\tWork\n"
              "shared.txt\tQuarterly Report\xE2\x80\xA6\n"
              "swapped.txt\tGen\n",
              listed.out);
    // The window's save took in the keys the headers of the unindexed files
    // name (not the cut "Quarterly Report"); listing wrote nothing.
    const std::string indexed = "[FileManager]\nnotes.txt=Work\ngone.txt=Gone\n"
                                "notes.sync-conflict-20261216-114503-43AT4MD.txt=Gen\nother.txt=Work\nswapped.txt=Work\n";
    EXPECT_EQ(indexed, ReadBytes(vault_ + "/vault.conf"));

    Plain("new.txt", "new");
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "new.txt"}), 0));
    // The copy's entry of a file that is not there yet is in, and awaited;
    // its entry of one the index has, which the header contradicts, is not.
    const std::string after = ReadBytes(vault_ + "/vault.conf");
    EXPECT_EQ(0u, after.find(indexed + "ghost.txt=Work\nnew.txt=Work\n[Awaited]\nghost.txt=")) << after;
    EXPECT_FALSE(wxFileExists(vault_ + "/" + W(copy)));
    EXPECT_TRUE(wxFileExists(vault_ + "/" + W(notIndex)));  // not index text: left alone
    EXPECT_EQ(std::string::npos, Ctl({"list", "--vault", "vault"}).out.find("conflicted copy"));
}

// ---- scenarios ---------------------------------------------------------------

// Each row runs after the ones before it, on the same folders.
TEST_F(Ferroxctl, VaultScenarios)
{
    WriteStandardKeychain();
    // A registered vault in the keychain, as the window program keeps it.
    const wxString registered = work_ + "/reg";
    MakeDir(registered + "/sub");
    // Vault 0 is the Dropbox vault: plaintext is kept out of its folder too.
    WriteBytes(UserKeychain(), ReadBytes(UserKeychain()) + KeychainText()
                                                               .Registry(2, 1)
                                                               .Vault(0, home_ + "/Dropbox", "DropBox")
                                                               .Vault(1, registered, "Reg")
                                                               .Bytes());
    Plain("a.txt", "first");
    MakeDir(work_ + "/hl");
    const std::string wv = U8(work_) + "/";

    struct Scenario {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> args;
        int code;
        std::string message;
        std::vector<std::pair<std::string, std::string>> present;  // path, content ("*": any)
        std::vector<std::string> absent;
    };
    const Scenario scenarios[] = {
        {"encrypt a new file", nullptr, {"encrypt", "--vault", "vault", "--key", "Work", "a.txt"}, 0, "",
         {{"vault/a.txt", "*"}}, {}},
        {"the same name is not replaced unasked", [&] { Plain("a.txt", "second"); },
         {"encrypt", "--vault", "vault", "--key", "Work", "a.txt"}, 1,
         "The vault already holds a file named a.txt; give --overwrite to replace it", {}, {}},
        {"decrypting shows the first version", nullptr, {"decrypt", "--vault", "vault", "--out", "out", "a.txt"}, 0, "",
         {{"out/a.txt", "first"}}, {}},
        {"--overwrite replaces the vault file", nullptr,
         {"encrypt", "--vault", "vault", "--key", "Work", "--overwrite", "a.txt"}, 0, "", {}, {}},
        {"an existing plaintext is not replaced unasked", nullptr,
         {"decrypt", "--vault", "vault", "--out", "out", "a.txt"}, 1,
         "out/a.txt already exists; give --overwrite to replace it", {{"out/a.txt", "first"}}, {}},
        {"--overwrite replaces the plaintext", nullptr,
         {"decrypt", "--vault", "vault", "--out", "out", "--overwrite", "a.txt"}, 0, "", {{"out/a.txt", "second"}}, {}},
        {"a registered vault is no output folder", nullptr, {"decrypt", "--vault", "vault", "--out", "reg", "a.txt"}, 1,
         "Cannot decrypt a file into a vault folder: reg", {}, {"reg/a.txt"}},
        {"nor a folder below it", nullptr, {"decrypt", "--vault", "vault", "--out", "reg/sub", "a.txt"}, 1,
         "Cannot decrypt a file into a vault folder: reg/sub", {}, {"reg/sub/a.txt"}},
        {"a symbolic link does not hide the own vault",
         [&] { ASSERT_EQ(0, ::symlink((wv + "vault/a.txt").c_str(), (wv + "link.txt").c_str())); },
         {"decrypt", "--out", "vault", "./link.txt"}, 1, "Cannot decrypt a file into its own vault", {}, {"vault/link.txt"}},
        {"nor a hard link", [&] { ASSERT_EQ(0, ::link((wv + "vault/a.txt").c_str(), (wv + "hl/a.txt").c_str())); },
         {"decrypt", "--out", "vault", "--overwrite", "hl/a.txt"}, 1, "Cannot decrypt a file into its own vault",
         {{"vault/a.txt", "*"}}, {}},
        {"a pipe is no source", [&] { ::mkfifo((wv + "pipe").c_str(), 0600); },
         {"encrypt", "--vault", "vault", "--key", "Work", "pipe"}, 1,
         "Cannot encrypt pipe: only regular files can be encrypted", {}, {"vault/pipe"}},
        {"nor a device", nullptr, {"encrypt", "--vault", "vault", "--key", "Work", "/dev/zero"}, 1,
         "Cannot encrypt /dev/zero: only regular files can be encrypted", {}, {"vault/zero"}},
        {"names the index cannot keep are kept, without an entry",
         [&] { Plain("!bang", "x"); Plain("blank ", "x"); Plain("new\nline", "x"); },
         {"encrypt", "--vault", "vault", "--key", "Work", "!bang", "blank ", "new\nline"}, 0, "",
         {{"vault/!bang", "*"}, {"vault/blank ", "*"}, {"vault/new\nline", "*"}}, {}},
        {"and decrypted", nullptr, {"decrypt", "--vault", "vault", "--out", "out", "!bang", "blank ", "new\nline"}, 0, "",
         {{"out/!bang", "x"}, {"out/blank ", "x"}, {"out/new\nline", "x"}}, {}},
        {"a message shows a line break as an escape", nullptr,
         {"encrypt", "--vault", "vault", "--key", "Work", "new\nline"}, 1,
         "ferroxctl: The vault already holds a file named new\\nline; give --overwrite to replace it\n", {}, {}},
    };
    for (const Scenario& c : scenarios) {
        SCOPED_TRACE(c.what);
        if (c.prepare)
            c.prepare();
        const std::string conf = ReadBytes(vault_ + "/vault.conf");
        const Outcome r = Ctl(c.args);
        EXPECT_TRUE(Exited(r, c.code, c.message));
        for (const auto& file : c.present) {
            EXPECT_TRUE(wxFileExists(work_ + "/" + W(file.first))) << file.first;
            if (file.second != "*") {
                EXPECT_EQ(file.second, ReadBytes(work_ + "/" + W(file.first))) << file.first;
            }
        }
        for (const std::string& file : c.absent)
            EXPECT_FALSE(wxFileExists(work_ + "/" + W(file))) << file;
        if (c.code != 0) {
            EXPECT_EQ(conf, ReadBytes(vault_ + "/vault.conf"));
        }
        EXPECT_FALSE(HasTemp(Tree(work_)));
    }
    EXPECT_EQ(Ctl({"list", "--vault", "vault"}).out, "!bang\tWork\na.txt\tWork\nblank \tWork\nnew\\nline\tWork\n");
    EXPECT_EQ("[FileManager]\na.txt=Work\n", ReadBytes(vault_ + "/vault.conf"));
}

// Replacing a file puts a new one in its place, which would normally bring a new mode. 0604 is a
// mode no default is likely to produce, so finding it afterwards shows that it was taken from the
// old file. The key changes as well, to make sure the vault file was really written anew.
TEST_F(Ferroxctl, ReplacedFilesKeepTheirMode)
{
    WriteStandardKeychain();
    Plain("a.txt", "one");
    ASSERT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "a.txt"}), 0));
    ASSERT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "a.txt"}), 0));
    ::chmod((vault_ + "/a.txt").utf8_str(), 0604);
    ::chmod((out_ + "/a.txt").utf8_str(), 0600);
    Plain("a.txt", "two");
    ASSERT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Gen", "--overwrite", "a.txt"}), 0));
    ASSERT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "--overwrite", "a.txt"}), 0));
    EXPECT_EQ("two", ReadBytes(out_ + "/a.txt"));
    EXPECT_EQ(0604u, ModeOf(vault_ + "/a.txt"));
    EXPECT_EQ(0600u, ModeOf(out_ + "/a.txt"));
}

// A signal while a large file is encrypted: Ctrl-C cancels, keeps the
// files finished before and leaves nothing of the one in hand; so does
// kill -9, as the file in hand has no name yet.
TEST_F(Ferroxctl, InterruptAndKill)
{
    WriteStandardKeychain();
    // 2000 MiB take long enough to encrypt that the signal arrives in the middle. small.txt comes
    // first in the arguments, so it is finished by then.
    SparseFile(work_ + "/big.bin", 2000);
    Plain("small.txt", "small");
    const std::vector<std::string> args{"encrypt", "--vault", "vault", "--key", "Work", "small.txt", "big.bin"};

    const pid_t interrupted = Spawn(args, "int");
    // The signal may be sent only when the output of big.bin has data; sent earlier it could hit
    // small.txt or the start of the program, and the results below would differ.
    ASSERT_TRUE(WaitForOutput(interrupted, vault_, "big.bin"));
    ::kill(interrupted, SIGINT);
    const Outcome r = Finish(interrupted, "int");
    EXPECT_TRUE(Exited(r, 1, "interrupted: vault/big.bin was not written"));
    // The file finished before the signal is kept with its entry.
    EXPECT_EQ(Tree(vault_), (std::set<std::string>{"small.txt", "vault.conf"}));
    EXPECT_EQ("Work", fx::VaultIndex(vault_).KeyFor("small.txt"));

    // In this second run small.txt is already in the vault and is refused without --overwrite, but
    // the run goes on to big.bin. The vault must look the same as before it.
    const pid_t killed = Spawn(args, "kill");
    ASSERT_TRUE(WaitForOutput(killed, vault_, "big.bin"));
    ::kill(killed, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, Finish(killed, "kill").code);
    EXPECT_EQ(Tree(vault_), (std::set<std::string>{"small.txt", "vault.conf"}));
}

// A decrypt stops on SIGTERM, SIGHUP (its terminal closed) and SIGQUIT
// alike: exit 1, the file in hand dropped.  Killed, it leaves no plaintext
// either.
TEST_F(Ferroxctl, DecryptStopsOnSignalsAndLeavesNoPlaintext)
{
    WriteStandardKeychain();
    // A vault file of the key Work with sparse data: quick to make, slow to
    // decrypt.  Its tag would not match, but the run is stopped long before
    // the end.
    std::string header(fx::kHeaderSize, '\0');
    // The header needs the name of an existing key and nothing more: with it ferroxctl finds Work
    // and starts to decrypt.
    header.replace(0, 4, "Work");
    SparseFile(vault_ + "/big.bin", 2000, header);
    struct Case {
        int signal;
        int code;
        const char* err;
    };
    // The first three signals can be caught, so ferroxctl reports what it dropped and exits 1.
    // SIGKILL cannot, so there is no message and the code is 137; the unnamed output disappears by
    // itself when the process ends and its descriptor closes.
    const Case cases[] = {
        {SIGTERM, 1, "interrupted: out/big.bin was not written"},
        {SIGHUP, 1, "interrupted: out/big.bin was not written"},
        {SIGQUIT, 1, "interrupted: out/big.bin was not written"},
        {SIGKILL, 128 + SIGKILL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const pid_t pid = Spawn(
            {"--keychain", U8(UserKeychain()), "decrypt", "--vault", "vault", "--out", "out", "big.bin"}, "run");
        ASSERT_TRUE(WaitForOutput(pid, out_, "big.bin"));
        ::kill(pid, c.signal);
        EXPECT_TRUE(Exited(Finish(pid, "run"), c.code, c.err));
        EXPECT_EQ(Tree(out_), std::set<std::string>());
    }
}

// On a file system without unnamed files, outputs are hidden temporaries
// beside their targets, as the library preloaded here makes ferroxctl
// believe: the same results, and what a killed run leaves is removed by the
// next command on the folder.
TEST_F(Ferroxctl, TemporariesWhereThereAreNoUnnamedFiles)
{
    WriteStandardKeychain();
    // Stays in force for the rest of the test. Opens with O_TMPFILE now fail with EOPNOTSUPP, for
    // the runs of Ctl and of Spawn alike.
    Preload(NO_TMPFILE_PRELOAD);
    Plain("a.txt", "one");
    ASSERT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "a.txt"}), 0));
    ::chmod((vault_ + "/a.txt").utf8_str(), 0604);
    Plain("a.txt", "two");
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Gen", "a.txt"}), 1,
                       "The vault already holds a file named a.txt; give --overwrite to replace it"));
    ASSERT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Gen", "--overwrite", "a.txt"}), 0));
    EXPECT_EQ(0604u, ModeOf(vault_ + "/a.txt"));
    ASSERT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "a.txt"}), 0));
    EXPECT_EQ("two", ReadBytes(out_ + "/a.txt"));
    EXPECT_EQ(Tree(vault_), (std::set<std::string>{"a.txt", "vault.conf"}));

    std::string header(fx::kHeaderSize, '\0');
    header.replace(0, 4, "Work");
    // This one file serves both rows: it is the file that encrypt replaces with --overwrite, and
    // the source that decrypt reads. The plaintext for encrypt is the file of the same name in
    // work_.
    SparseFile(vault_ + "/big.bin", 2000, header);
    SparseFile(work_ + "/big.bin", 2000);
    struct Case {
        const char* what;
        std::vector<std::string> run;   // killed in the middle of big.bin
        wxString folder;
        std::vector<std::string> next;  // the next command on the folder
    };
    const Case cases[] = {
        {"encrypt", {"encrypt", "--vault", "vault", "--key", "Work", "--overwrite", "big.bin"}, vault_,
         {"list", "--vault", "vault"}},
        {"decrypt", {"decrypt", "--vault", "vault", "--out", "out", "big.bin"}, out_,
         {"decrypt", "--out", "out", "--overwrite", "vault/a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state to return to. The killed run must add a temporary, or the test would prove
        // nothing, and the next command must remove it and leave the rest. For the vault a mere
        // list is enough to clean up.
        const std::set<std::string> before = Tree(c.folder);
        std::vector<std::string> run{"--keychain", U8(UserKeychain())};
        run.insert(run.end(), c.run.begin(), c.run.end());
        const pid_t killed = Spawn(run, "kill");
        ASSERT_TRUE(WaitForOutput(killed, c.folder, "big.bin"));
        ::kill(killed, SIGKILL);
        EXPECT_EQ(128 + SIGKILL, Finish(killed, "kill").code);
        EXPECT_TRUE(HasTemp(Tree(c.folder)));
        EXPECT_TRUE(Exited(Ctl(c.next), 0));
        EXPECT_EQ(before, Tree(c.folder));
    }
}

// Two runs adding the same new name at once, without --overwrite: exactly
// one puts its file in place (whole, with its entry); the other is refused
// as if the file had been there before, whether it saw the name at its
// start or only when its own file was done.  With unnamed files and with
// temporaries.
TEST_F(Ferroxctl, TwoRunsAddingOneNewNameOneWins)
{
    WriteStandardKeychain();
    // Sizes tell whose file is in the vault: each is big enough that both
    // runs are encrypting at the same time.
    ASSERT_TRUE(MakeDir(work_ + "/a") && MakeDir(work_ + "/b"));
    // The two sources differ by one byte in length. With the 49 bytes of header the vault file has
    // 4194353 bytes if run a has won and 4194354 if run b has.
    WriteBytes(work_ + "/a/x.bin", std::string(4 * 1024 * 1024, 'a'));
    WriteBytes(work_ + "/b/x.bin", std::string(4 * 1024 * 1024 + 1, 'b'));
    const off_t sizeA = 4 * 1024 * 1024 + fx::kHeaderSize;
    // Unnamed files come first because Preload stays in force once it is called.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed files" : "temporaries");
        if (!unnamed)
            Preload(NO_TMPFILE_PRELOAD);
        // Who wins, and at which point the other notices, depends on timing, so the race is run
        // ten times for each way of writing.
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            ::unlink(U8(vault_ + "/x.bin").c_str());
            ::unlink(U8(vault_ + "/vault.conf").c_str());
            const std::string kc = U8(UserKeychain());
            const pid_t a = Spawn({"--keychain", kc, "encrypt", "--vault", "vault", "--key", "Work", "a/x.bin"}, "a");
            const pid_t b = Spawn({"--keychain", kc, "encrypt", "--vault", "vault", "--key", "Gen", "b/x.bin"}, "b");
            const Outcome ra = Finish(a, "a"), rb = Finish(b, "b");
            const bool aWon = ra.code == 0;
            const Outcome& loser = aWon ? rb : ra;
            // True when one of the two exited 0 and the other did not; two winners would mean that
            // one silently replaced the other's file.
            EXPECT_NE(ra.code == 0, rb.code == 0) << "a: " << ra.err << "b: " << rb.err;
            EXPECT_TRUE(Exited(loser, 1, "The vault already holds a file named x.bin; give --overwrite to replace it"));
            struct stat st {};
            ASSERT_EQ(0, ::stat(U8(vault_ + "/x.bin").c_str(), &st));
            EXPECT_EQ(aWon ? sizeA : sizeA + 1, st.st_size);
            // Size, header and index must all name the same winner. A file of one run with the
            // entry of the other would have the right name and the wrong key.
            EXPECT_EQ(aWon ? "Work" : "Gen", ReadBytes(vault_ + "/x.bin").substr(0, aWon ? 4 : 3));
            EXPECT_EQ(aWon ? "Work" : "Gen", fx::VaultIndex(vault_).KeyFor("x.bin"));
            EXPECT_EQ(Tree(vault_), (std::set<std::string>{"vault.conf", "x.bin"}));
        }
    }
}

// While a large file is encrypted into the vault and decrypted out of it,
// another thread lists the folder again and again, as a sync service does:
// no name but the file's own ever shows, and that one only complete.  (The
// index, vault.conf, is written by its own rules and not looked at here.)
TEST_F(Ferroxctl, NoPartialFileIsEverVisible)
{
    WriteStandardKeychain();
    const off_t size = 200L * 1024 * 1024;
    SparseFile(work_ + "/big.bin", 200);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        wxString folder;
        off_t size;
    };
    const Case cases[] = {
        {"encrypt", {"encrypt", "--vault", "vault", "--key", "Work", "big.bin"}, vault_, size + fx::kHeaderSize},
        {"decrypt", {"decrypt", "--vault", "vault", "--out", "out", "big.bin"}, out_, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = U8(c.folder);
        // Tells the watcher to stop. The other variables it writes are plain ones, which is fine
        // because this thread reads them after the join.
        std::atomic<bool> done{false};
        std::set<std::string> strays;
        off_t firstSize = -1;
        long listings = 0, listingsWithout = 0;
        std::thread watcher([&] {
            while (!done) {
                std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
                ++listings;
                bool seen = false;
                for (dirent* entry; d && (entry = ::readdir(d.get()));) {
                    const std::string name = entry->d_name;
                    // The index and its temporaries, which begin with ".vault.conf.", come and go
                    // during an encrypt and are not judged here.
                    if (name == "." || name == ".." || name == "vault.conf" || name.rfind(".vault.conf.", 0) == 0)
                        continue;
                    if (name != "big.bin") {
                        strays.insert(name);
                        continue;
                    }
                    seen = true;
                    struct stat st {};
                    // Keeps the size at the first sighting and ignores later ones. A file that
                    // appeared early and grew afterwards would be caught with a size that is too
                    // small.
                    if (firstSize < 0 && ::stat((folder + "/" + name).c_str(), &st) == 0)
                        firstSize = st.st_size;
                }
                // Counts the listings in which big.bin was not there yet. More than one is asked
                // for below, since a watcher that started too late would find no fault and prove
                // nothing.
                if (!seen)
                    ++listingsWithout;
            }
        });
        std::vector<std::string> args{"--keychain", U8(UserKeychain())};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = Finish(Spawn(args, "run"), "run");
        // Has to come before the join, as the watcher runs until it sees this flag.
        done = true;
        watcher.join();
        EXPECT_TRUE(Exited(r, 0));
        EXPECT_EQ(std::set<std::string>(), strays);
        EXPECT_EQ(c.size, firstSize);
        EXPECT_GT(listingsWithout, 1) << "the folder was listed while the file was written";
        std::printf("%s: %ld listings, %ld before the file appeared\n", c.what, listings, listingsWithout);
    }
}

// Every file ferroxctl puts in place is on disk before it has its name: the
// file, or its whole file system, is flushed after it was made and before
// the link or rename that makes it visible, so that a crash never leaves a
// named file without its data; and the folder is flushed after the name
// went in, before the next batch of files is flushed, before the index
// names them and before the command ends.  A preloaded library logs the unnamed files made, the flushes, links
// and renames of the real process; a batch of many files is committed in
// several parts.
TEST_F(Ferroxctl, FilesAreFlushedBeforeTheyAppear)
{
    WriteStandardKeychain();
    WindowEncrypt("doc.txt", "the document", Key("Work", 0, "correct horse"));
    Plain("new.txt", "a new file");
    std::vector<std::string> batch{"encrypt", "--vault", "vault", "--key", "Work"};
    for (int i = 0; i < 400; ++i) {
        const std::string name = "b" + std::to_string(i);
        Plain(name, name);
        batch.push_back(name);
    }
    const wxString log = tmp_ / "sync.log";
    Preload(SYNC_LOG_PRELOAD, {"FERROX_SYNC_LOG=" + U8(log)});
    EXPECT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "doc.txt"}), 0));
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Work", "new.txt"}), 0));
    EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", "Gen", "--overwrite", "new.txt"}), 0));
    EXPECT_TRUE(Exited(Ctl(batch), 0));
    env_.clear();

    const auto real = [](const wxString& dir) {
        char buf[PATH_MAX];
        return std::string(::realpath(U8(dir).c_str(), buf) ? buf : "?");
    };
    std::set<std::string> flushed, renamedTo;
    std::set<std::string> unflushed;     // unnamed files made and not flushed since
    std::set<std::string> namedIn;       // folders that got a name and were not flushed since
    std::set<std::string> filesIn;       // the same, for names of files (not of temporaries)
    bool fileSystemFlushed = false;
    const auto folderOf = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
    std::istringstream lines(ReadBytes(log));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f[0] == "made") {
            unflushed.insert(f.at(1));
        } else if (f[0] == "sync") {
            flushed.insert(f.at(1));
            unflushed.erase(f.at(1));
            namedIn.erase(f.at(1));
            filesIn.erase(f.at(1));
        } else if (f[0] == "syncfs") {
            EXPECT_EQ(std::set<std::string>(), namedIn) << "names went in unflushed before the next flush";
            fileSystemFlushed = true;
            unflushed.clear();
        } else if (f[0] == "rename" || f[0] == "link") {
            // The index names files only once their names are on disk (a
            // link is logged as tried: the index's own may find its name taken).
            if (f.at(2).size() > 11 && f[2].compare(f[2].size() - 11, 11, "/vault.conf") == 0) {
                EXPECT_FALSE(filesIn.count(folderOf(f[2]))) << "the index went in before the names it records";
            }
            const bool done = !unflushed.count(f.at(1)) && (fileSystemFlushed || flushed.count(f.at(1)));
            EXPECT_TRUE(done) << f[1] << " became " << f.at(2) << " unflushed";
            if (done)
                flushed.insert(f.at(2));
            renamedTo.insert(f.at(2));
            namedIn.insert(folderOf(f.at(2)));
            const std::string base = f[2].substr(f[2].rfind('/') + 1);
            if (base[0] != '.' && base != "vault.conf")
                filesIn.insert(folderOf(f[2]));
        }
    }
    EXPECT_EQ(std::set<std::string>(), namedIn) << "names went in unflushed at the end";
    std::vector<std::string> placed{real(out_) + "/doc.txt", real(vault_) + "/new.txt", real(vault_) + "/vault.conf"};
    for (const char* name : {"b0", "b199", "b399"})
        placed.push_back(real(vault_) + "/" + name);
    for (const std::string& path : placed)
        EXPECT_TRUE(renamedTo.count(path)) << path << " was not put in place; log:\n" << ReadBytes(log);
    EXPECT_EQ(ReadBytes(out_ + "/doc.txt"), "the document");
}

// Many processes adding to one vault at once lose no entry of vault.conf.
TEST_F(Ferroxctl, ConcurrentWritersKeepEveryEntry)
{
    WriteStandardKeychain();
    // 12 processes with 3 files each must leave 36 entries. The file names contain the process
    // number, so the index is the one thing they compete for. Odd numbers use Work and even ones
    // Gen, which also shows an entry that ended up with another file's key.
    constexpr int kProcesses = 12, kFilesEach = 3;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
        std::vector<std::string> args{"encrypt", "--vault", "vault", "--key", p % 2 ? "Work" : "Gen"};
        for (int f = 0; f < kFilesEach; ++f) {
            const std::string name = "p" + std::to_string(p) + "-" + std::to_string(f) + ".txt";
            Plain(name, name);
            args.push_back(name);
        }
        pids.push_back(Spawn(args, "w" + std::to_string(p)));
    }
    // Waiting begins after the last process has been started, so that they overlap.
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_TRUE(Exited(Finish(pids[p], "w" + std::to_string(p)), 0));
    const fx::VaultIndex index(vault_);
    for (int p = 0; p < kProcesses; ++p)
        for (int f = 0; f < kFilesEach; ++f)
            EXPECT_EQ(p % 2 ? "Work" : "Gen", index.KeyFor(wxString::Format("p%d-%d.txt", p, f))) << p << "/" << f;
    EXPECT_FALSE(HasTemp(Tree(vault_)));
}

// ---- the window program's files --------------------------------------------

TEST_F(Ferroxctl, RoundTripsWithTheCore)
{
    // Keys as the window program stores them, including a non-ASCII password,
    // a generated key and a name longer than the header's 16 bytes.
    const std::vector<fx::KeyRecord> keys = {
        Key("Work", 0, "correct horse"),
        Key("Gen", 1, kGenText),
        Key("Euro", 0, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"),
        Key("Quarterly Reports Q3", 0, "long name"),
    };
    WriteKeychain(UserKeychain(), keys);
    // Finds keys the way the header names them, by the first 16 bytes: "Quarterly Report" leads to
    // "Quarterly Reports Q3". The pointers lead into `keys`, which has to outlive the calls that
    // use the lookup.
    const fx::KeyLookup lookup = [&keys](const std::string& stored) {
        std::vector<const fx::KeyRecord*> found;
        for (const fx::KeyRecord& k : keys)
            if (U8(k.name).substr(0, 16) == stored)
                found.push_back(&k);
        return found;
    };

    const std::string body = "line one\nline two\n" + std::string(5000, 'z');
    for (const fx::KeyRecord& key : keys) {
        SCOPED_TRACE(U8(key.name));
        // Window -> ferroxctl.
        WindowEncrypt("from-window", body, key);
        // The long name appears in full because WindowEncrypt put it into the index; the header
        // alone could not give it.
        EXPECT_EQ(Ctl({"list", "--vault", "vault"}).out, "from-window\t" + U8(key.name) + "\n");
        EXPECT_TRUE(Exited(Ctl({"decrypt", "--vault", "vault", "--out", "out", "from-window"}), 0));
        EXPECT_EQ(ReadBytes(out_ + "/from-window"), body);

        // ferroxctl -> window.
        const wxString source = Plain("from-ctl", body);
        EXPECT_TRUE(Exited(Ctl({"encrypt", "--vault", "vault", "--key", U8(key.name), "from-ctl"}), 0));
        EXPECT_TRUE(fx::DecryptFile(vault_ + "/from-ctl", tmp_ / "plain", lookup, nullptr).ok());
        EXPECT_EQ(ReadBytes(tmp_ / "plain"), body);
        EXPECT_EQ(fx::VaultIndex(vault_).KeyFor("from-ctl"), key.name);
        // Clears both directions for the next key. Without this its runs would meet existing files
        // and be refused, and the listing would show more than one line.
        for (const wxString& f : {vault_ + "/from-window", vault_ + "/from-ctl", out_ + "/from-window",
                                  vault_ + "/vault.conf", tmp_ / "plain", source})
            ::unlink(f.utf8_str());
    }
}

// A password typed in the window and the same text read from stdin have to lead to the same key.
// Comparing the stored text is not enough for that, so a file encrypted by the core is opened with
// the key ferroxctl stored.
TEST_F(Ferroxctl, PasswordFromStdinDerivesTheKeychainKey)
{
    // A password with characters outside ASCII, typed into the window's key
    // dialog, and the same text given to ferroxctl on stdin.
    const std::string password = "p\xC3\xA4ss \xE2\x82\xAC w\xC3\xB6rd \xF0\x9F\x94\x91";
    WindowEncrypt("doc.txt", "made in the window", Key("Shared", 0, password));

    // Neither this file nor its folder exists, so creating the first key also has to make the
    // folder.
    const wxString fresh = tmp_ / "fresh/Ferrox.conf";
    EXPECT_TRUE(Exited(Ctl({"--keychain", U8(fresh), "keys", "create", "Shared", "--password-stdin"}, password + "\n"), 0));
    EXPECT_EQ(U8(ReadKeys(fresh).at(0).password), password);
    EXPECT_TRUE(Exited(Ctl({"--keychain", U8(fresh), "decrypt", "--vault", "vault", "--out", "out", "doc.txt"}), 0));
    EXPECT_EQ(ReadBytes(out_ + "/doc.txt"), "made in the window");

    // Without the newline stripped (or with more stripped) it would not open.
    const wxString padded = tmp_ / "padded.conf";
    // The added blank stays, since just the final newline is removed. One extra byte makes another
    // password, and verify must fail with it.
    EXPECT_TRUE(Exited(Ctl({"--keychain", U8(padded), "keys", "create", "Shared", "--password-stdin"}, password + " \n"), 0));
    EXPECT_TRUE(Exited(Ctl({"--keychain", U8(padded), "verify", "--vault", "vault"}), 1));
}

// ---- progress --------------------------------------------------------------

// verify on a terminal: one line on stderr, redrawn in place, naming the
// file checked next; a message on stderr clears it first; stdout keeps its
// lines, and nothing is drawn under --quiet or when stderr is a file.
TEST_F(Ferroxctl, VerifyShowsItsProgressOnATerminal)
{
    WriteStandardKeychain();
    const fx::KeyRecord work = Key("Work", 0, "correct horse");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WindowEncrypt(name, "body", work);

    // The third argument puts stderr on a terminal; stdout stays a file, so the two can be
    // compared separately. "\033[K" clears the rest of the line, which keeps a longer name from
    // showing behind a shorter one.
    const Outcome all = Ctl({"verify", "--vault", "vault"}, "", true);
    EXPECT_TRUE(Exited(all, 0));
    EXPECT_EQ(all.out, "a.txt: ok\nb.txt: ok\nc.txt: ok\n");
    // The terminal turns "\n" into "\r\n".
    EXPECT_EQ(all.err, "\rChecking 1 of 3: a.txt\033[K\rChecking 2 of 3: b.txt\033[K\rChecking 3 of 3: c.txt\033[K\r\n")
        << all.err;

    // Naming vault.conf produces a message in the middle of the run. The line drawn for it must be
    // cleared with "\r\033[K" before the message begins, and the progress must go on with the
    // third file after it.
    const Outcome refused = Ctl({"verify", "--vault", "vault", "a.txt", "vault.conf", "c.txt"}, "", true);
    EXPECT_TRUE(Exited(refused, 1));
    EXPECT_EQ(refused.out, "a.txt: ok\nvault.conf: error\nc.txt: ok\n");
    const size_t cleared = refused.err.find("Checking 2 of 3: vault.conf\033[K\r\033[Kferroxctl: ");
    EXPECT_NE(cleared, std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("\rChecking 3 of 3: c.txt\033[K", cleared), std::string::npos) << refused.err;

    // --quiet has to win over the terminal, and it must not take away the results on stdout.
    for (const bool terminal : {true, false}) {
        const Outcome quiet = Ctl({"--quiet", "verify", "--vault", "vault"}, "", terminal);
        EXPECT_EQ(quiet.out, all.out);
        EXPECT_TRUE(quiet.err.empty()) << quiet.err;
    }
    const Outcome toFile = Ctl({"verify", "--vault", "vault"});
    EXPECT_EQ(toFile.out, all.out);
    EXPECT_TRUE(toFile.err.empty()) << toFile.err;
}

// Encrypting and decrypting show a percentage for large files: with 2100000 bytes big.bin gets a
// line, while small.bin with 1024000 does not. The same command is run several times on one vault,
// which is why it carries --overwrite.
TEST_F(Ferroxctl, ProgressLineOnlyOnATerminal)
{
    WriteStandardKeychain();
    Plain("big.bin", std::string(2100000, 'p'));
    Plain("small.bin", std::string(1024000, 's'));
    const std::vector<std::string> encrypt{"encrypt",   "--vault", "vault",    "--key",
                                           "Work",      "--overwrite", "big.bin", "small.bin"};

    const Outcome shown = Ctl(encrypt, "", true);
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.err.find("Encrypting big.bin: 100%"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find("small.bin"), std::string::npos) << shown.err;

    const Outcome decrypted = Ctl({"decrypt", "--vault", "vault", "--out", "out", "big.bin"}, "", true);
    EXPECT_EQ(decrypted.code, 0);
    EXPECT_NE(decrypted.err.find("Decrypting big.bin: 100%"), std::string::npos) << decrypted.err;

    std::vector<std::string> quiet = encrypt;
    // --quiet belongs to ferroxctl as a whole and is put in front of the command here.
    quiet.insert(quiet.begin(), "--quiet");
    const Outcome silenced = Ctl(quiet, "", true);
    EXPECT_EQ(silenced.code, 0);
    EXPECT_TRUE(silenced.err.empty()) << silenced.err;

    const Outcome toFile = Ctl(encrypt);
    EXPECT_TRUE(Exited(toFile, 0));
    EXPECT_TRUE(toFile.err.empty()) << toFile.err;
    // The plaintext from the decrypt above has its full length, so showing the progress did not
    // disturb the work.
    EXPECT_EQ(ReadBytes(out_ + "/big.bin").size(), 2100000u);
}

} // namespace
