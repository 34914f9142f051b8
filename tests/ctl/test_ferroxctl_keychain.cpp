// SPDX-License-Identifier: Apache-2.0
// ferroxctl on a protected keychain, as real processes: the keychain
// commands, every command that needs a key's secret with the passphrase
// from a file, from standard input or from the login keyring, the refusals
// without one or with a wrong one, a writer meeting another process's
// change, and protect, change-passphrase and unprotect killed at random
// moments.  The seals are made cheap with FERROX_TEST_SCRYPT_LOG2N.
#include "CtlProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <random>
#include <thread>

#include "core/config/ConfigDocument.h"
#include "core/keys/KeyStore.h"
#include "core/keys/Protection.h"
#include "support/KeyringSession.h"

namespace {

const char kPass[] = "the keychain's passphrase";
const char kNext[] = "the next passphrase";

fx::SecretString Secret(const std::string& bytes)
{
    fx::SecretString s;
    s.bytes = bytes;
    return s;
}

class FerroxctlKeychain : public CtlProcessTest {
protected:
    void SetUp() override
    {
        CtlProcessTest::SetUp();
        passFile_ = (tmp_ / "pass").utf8_string();
        nextFile_ = (tmp_ / "next").utf8_string();
        WriteBytes(W(passFile_), std::string(kPass) + "\n");
        WriteBytes(W(nextFile_), std::string(kNext) + "\r\n");
        ::setenv(fx::kTestScryptLog2NVariable, "10", 1);
    }
    void TearDown() override
    {
        fx::LockKeychain(keychain_);
        ::unsetenv(fx::kTestScryptLog2NVariable);
    }

    // The environment of every run: the cheap seal, and no login keyring
    // but the one a test starts.
    std::vector<std::string> Env() const
    {
        return {std::string(fx::kTestScryptLog2NVariable) + "=10", "DBUS_SESSION_BUS_ADDRESS=" + bus_};
    }
    CtlRun Run(const std::vector<std::string>& args, const std::string& input = "")
    {
        return Ctl(args, input, Env());
    }

    // The keychain's keys as this process reads them, unlocked with `passphrase` when protected.
    std::vector<fx::KeyRecord> KeysWith(const std::string& passphrase)
    {
        fx::LockKeychain(keychain_);
        if (fx::KeychainProtection(keychain_) != fx::Protection::None
            && !fx::UnlockKeychain(keychain_, Secret(passphrase)).empty())
            return {};
        fx::KeyStore store(keychain_);
        EXPECT_TRUE(store.Load());
        return store.Records();
    }

    std::string bus_ = "unix:path=/nonexistent/bus";
    std::string passFile_, nextFile_;
};

bool SameKeys(const std::vector<fx::KeyRecord>& a, const std::vector<fx::KeyRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].password != b[i].password)
            return false;
    return true;
}

} // namespace

TEST_F(FerroxctlKeychain, EveryCommandWorksOnAProtectedKeychain)
{
    CtlRun r = Run({"keychain", "status"});
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("not protected\nnot remembered\n", r.out);
    r = Run({"--passphrase-file", passFile_, "keychain", "protect"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(std::string::npos, ReadBytes(keychain_).find("correct horse"));
    r = Run({"keychain", "status"});
    EXPECT_EQ("protected\nnot remembered\n", r.out);
    r = Run({"--passphrase-file", passFile_, "keychain", "protect"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("ferroxctl: The keychain is already protected.\n", r.err);

    // Names without a passphrase.
    r = Run({"keys", "list"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("Work\tpassword\n", r.out);

    // Encrypt, decrypt and check with the passphrase from a file, then from standard input.
    Plain("notes.txt", "the notes");
    r = Run({"--passphrase-file", passFile_, "encrypt", "--vault", vaultDir_, "--key", "Work", "notes.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("the notes", Opened("notes.txt"));
    r = Run({"decrypt", "--passphrase-file", "-", "--vault", vaultDir_, "--out", outDir_, "notes.txt"},
            std::string(kPass) + "\n");
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("the notes", ReadBytes(out_ + "/notes.txt"));
    r = Run({"verify", "--vault", vaultDir_, "--passphrase-file", passFile_});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("notes.txt: ok\n", r.out);

    // Key changes are sealed; an export holds the key in the clear.
    r = Run({"--passphrase-file", passFile_, "keys", "create", "Home", "--generated"});
    ASSERT_EQ(0, r.code) << r.err;
    const std::string other = (tmp_ / "other.ini").utf8_string();
    WriteBytes(W(other), KeychainText().Keys({{"Other", fx::KeyPasswordBased, "imported password"}}));
    r = Run({"--passphrase-file", passFile_, "keys", "import", other});
    ASSERT_EQ(0, r.code) << r.err;
    const std::vector<fx::KeyRecord> keys = KeysWith(kPass);
    ASSERT_EQ(3u, keys.size());
    EXPECT_EQ("Home", keys[1].name);
    const std::string text = ReadBytes(keychain_);
    EXPECT_EQ(std::string::npos, text.find(keys[1].password.utf8_string()));
    EXPECT_EQ(std::string::npos, text.find("imported password"));
    const std::string exported = (tmp_ / "home.ini").utf8_string();
    r = Run({"--passphrase-file", passFile_, "keys", "export", "Home", exported});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, ReadBytes(W(exported)).find("password=" + keys[1].password.utf8_string()));

    // A new passphrase; the old one no longer opens it.
    r = Run({"--passphrase-file", passFile_, "keychain", "change-passphrase", "--new-passphrase-file", nextFile_});
    ASSERT_EQ(0, r.code) << r.err;
    r = Run({"--passphrase-file", passFile_, "verify", "--vault", vaultDir_});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("ferroxctl: Wrong passphrase\n", r.err);
    EXPECT_TRUE(SameKeys(keys, KeysWith(kNext)));

    // Back to the plain layout, the same keys.
    r = Run({"--passphrase-file", nextFile_, "keychain", "unprotect"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("not protected\nnot remembered\n", Run({"keychain", "status"}).out);
    EXPECT_TRUE(SameKeys(keys, KeysWith("")));
    r = Run({"keychain", "unprotect"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("ferroxctl: The keychain is not protected.\n", r.err);
}

// Without a passphrase (no file, nothing remembered, no terminal) and with
// a wrong one, every command that needs the secrets or changes the keychain
// stops, exit status 1, and changes nothing.
TEST_F(FerroxctlKeychain, NoPassphraseOrAWrongOneChangesNothing)
{
    ASSERT_EQ(0, Run({"--passphrase-file", passFile_, "keychain", "protect"}).code);
    Plain("notes.txt", "the notes");
    const std::string wrong = (tmp_ / "wrong").utf8_string();
    WriteBytes(W(wrong), "not the passphrase\n");
    const std::string other = (tmp_ / "other.ini").utf8_string();
    WriteBytes(W(other), KeychainText().Keys({{"Other", fx::KeyPasswordBased, "imported password"}}));
    const std::string before = ReadBytes(keychain_);

    const std::vector<std::vector<std::string>> commands = {
        {"encrypt", "--vault", vaultDir_, "--key", "Work", "notes.txt"},
        {"decrypt", "--vault", vaultDir_, "--out", outDir_, "notes.txt"},
        {"verify", "--vault", vaultDir_},
        {"keys", "create", "Home", "--generated"},
        {"keys", "import", other},
        {"keys", "export", "Work", (tmp_ / "work.ini").utf8_string()},
        {"keychain", "change-passphrase", "--new-passphrase-file", nextFile_},
        {"keychain", "unprotect"},
    };
    for (const auto& command : commands) {
        const std::string what = command[0] + " " + command[1];
        CtlRun r = Run(command);
        EXPECT_EQ(1, r.code) << what;
        EXPECT_EQ("ferroxctl: The keychain is protected: give its passphrase (--passphrase-file FILE, or run in a "
                  "terminal)\n",
                  r.err)
            << what;
        std::vector<std::string> withWrong = {"--passphrase-file", wrong};
        withWrong.insert(withWrong.end(), command.begin(), command.end());
        r = Run(withWrong);
        EXPECT_EQ(1, r.code) << what;
        EXPECT_EQ("ferroxctl: Wrong passphrase\n", r.err) << what;
        EXPECT_EQ(before, ReadBytes(keychain_)) << what;
    }
    EXPECT_FALSE(Exists(vault_ + "/notes.txt"));
    EXPECT_FALSE(Exists(tmp_ / "work.ini"));
}

// A key another process adds between this one's reading and its protecting
// is sealed with the rest.
TEST_F(FerroxctlKeychain, AKeyAddedMeanwhileIsSealedToo)
{
    fx::KeyStore store(keychain_);
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(1, store.Count());
    const CtlRun r = Run({"keys", "create", "Home", "--password-stdin"}, "added meanwhile\n");
    ASSERT_EQ(0, r.code) << r.err;
    ASSERT_TRUE(store.Protect(Secret(kPass)).saved);
    EXPECT_EQ(2, store.Count());
    EXPECT_EQ(std::string::npos, ReadBytes(keychain_).find("added meanwhile"));
    const std::vector<fx::KeyRecord> keys = KeysWith(kPass);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ("added meanwhile", keys[1].password);
}

// ---- kill -9 ----------------------------------------------------------------

namespace {

// ferroxctl started with `words` after its path, its output thrown away.
pid_t Start(const std::vector<std::string>& words, const std::vector<std::string>& env, const wxString& dir)
{
    ExecLists lists(words, env);
    const std::string cwd = dir.utf8_string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(cwd.c_str()) == 0)
            ::execve(lists.Argv()[0], lists.Argv(), lists.Envp());
        ::_exit(127);
    }
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Protect, change-passphrase and unprotect, each killed 50 times at a
// random moment of its run: the keychain is then the old one or the new
// one, whole, opening with the passphrase that goes with it.
TEST_F(FerroxctlKeychain, KilledAtAnyMomentLeavesTheOldOrTheNewKeychain)
{
    fx::KeyRecord home{"Home", fx::KeyGenerated, ""};
    ASSERT_TRUE(fx::GenerateKeyText(&home.password));
    const std::vector<fx::KeyRecord> keys = {key_, home, {"Other", fx::KeyPasswordBased, "other password"}};
    const std::string plain = KeychainText().General().Entry("sizeX", "640").Keys(keys);
    // The protected keychains the rounds start from: with kPass, and with kNext.
    WriteBytes(keychain_, plain);
    ASSERT_EQ(0, Run({"--passphrase-file", passFile_, "keychain", "protect"}).code);
    const std::string sealed = ReadBytes(keychain_);
    const std::string k = keychain_.utf8_string();

    const struct {
        const char* what;
        std::string start;
        std::vector<std::string> words;
        const char* oldPass;  // "" for the plain layout
        const char* newPass;
    } kinds[] = {
        {"protect", plain, {"--keychain", k, "--passphrase-file", passFile_, "keychain", "protect"}, "", kPass},
        {"change-passphrase",
         sealed,
         {"--keychain", k, "--passphrase-file", passFile_, "keychain", "change-passphrase", "--new-passphrase-file",
          nextFile_},
         kPass,
         kNext},
        {"unprotect", sealed, {"--keychain", k, "--passphrase-file", passFile_, "keychain", "unprotect"}, kPass, ""},
    };
    using std::chrono::microseconds;
    const auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - t);
    };
    std::mt19937 random(20270105);
    for (const auto& kind : kinds) {
        // Where the transaction lies in a run: a run that waits at its lock
        // of the keychain (preload/Probes.cpp) gives the time up to it and
        // the time from it to the end, through the rename.
        WriteBytes(keychain_, kind.start);
        const wxString gate = tmp_ / (std::string("gate-") + kind.what);
        ASSERT_TRUE(MakeDir(gate));
        std::vector<std::string> measured = Env();
        const char* asan = std::getenv("ASAN_OPTIONS");
        measured.insert(measured.end(),
                        {std::string("LD_PRELOAD=") + PROBES_PRELOAD,
                         std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "")
                             + "verify_asan_link_order=0",
                         "FERROX_PAUSE_AT=flock", "FERROX_PAUSE_GATE=" + gate.utf8_string()});
        auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = Start(kind.words, measured, work_);
        while (!Exists(gate + "/paused.1") && since(t0) < std::chrono::seconds(20))
            std::this_thread::sleep_for(microseconds(100));
        const microseconds toLock = since(t0);
        WriteBytes(gate + "/go.1", "");
        t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(0, Wait(pid)) << kind.what;
        const microseconds rest = since(t0);
        ASSERT_NE(kind.start, ReadBytes(keychain_)) << kind.what << ": the measured run did its work";
        // The kills fall from shortly before the lock to the end of the run.
        const microseconds span = toLock + rest;
        std::uniform_int_distribution<long> when(static_cast<long>(toLock.count() * 8 / 10),
                                                 static_cast<long>(span.count()));

        int olds = 0, news = 0;
        for (int round = 0; round < 50; ++round) {
            WriteBytes(keychain_, kind.start);
            const std::chrono::microseconds delay(when(random));
            const pid_t victim = Start(kind.words, Env(), work_);
            std::this_thread::sleep_for(delay);
            ::kill(victim, SIGKILL);
            (void)Wait(victim);  // killed, or done before the kill
            const std::string now = ReadBytes(keychain_);
            const bool isProtected = now.find("[Protection]") != std::string::npos;
            const bool isNew = (kind.newPass[0] != 0) == isProtected
                               && (kind.oldPass[0] == 0 || kind.newPass[0] == 0 || now != kind.start);
            const char* pass = isNew ? kind.newPass : kind.oldPass;
            ASSERT_TRUE(SameKeys(keys, KeysWith(pass)))
                << kind.what << " killed after " << delay.count() << " us of " << span.count() << " us: "
                << (isNew ? "the new" : "the old") << " keychain does not open whole\n"
                << now;
            if (!isNew) {
                ASSERT_EQ(kind.start, now) << kind.what << " killed after " << delay.count() << " us";
            }
            (isNew ? news : olds)++;
        }
        std::printf("%s: %d rounds left the old keychain, %d the new one (the lock after %ld us, the run's "
                    "end %ld us later)\n",
                    kind.what, olds, news, static_cast<long>(toLock.count()), static_cast<long>(rest.count()));
    }
}

// ---- a terminal -------------------------------------------------------------

namespace {

// ferroxctl on a terminal of its own (a pseudo-terminal): the lines of
// `answers` are typed, each once its prompt (`prompt`) is shown with echo
// off.  Everything it wrote, and its exit status.
CtlRun OnTerminal(const std::vector<std::string>& words, const std::vector<std::string>& env, const wxString& dir,
                  const std::string& prompt, const std::vector<std::string>& answers, bool* echoOff)
{
    ExecLists lists(words, env);
    const std::string cwd = dir.utf8_string();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) == 0)
            ::execve(lists.Argv()[0], lists.Argv(), lists.Envp());
        ::_exit(127);
    }
    CtlRun r;
    *echoOff = true;
    size_t answered = 0, seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;  // the terminal's other side closed: the program ended
            r.out.append(buf, static_cast<size_t>(n));
        }
        if (answered < answers.size() && r.out.find(prompt, seen) != std::string::npos) {
            seen = r.out.find(prompt, seen) + prompt.size();
            termios t{};
            if (::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO))
                *echoOff = false;
            const std::string line = answers[answered++] + "\n";
            if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(master);
    r.code = Wait(pid);
    return r;
}

} // namespace

TEST_F(FerroxctlKeychain, OnATerminalThePassphraseIsAskedWithoutEcho)
{
    const std::vector<std::string> k = {"--keychain", keychain_.utf8_string()};
    const auto with = [&](std::vector<std::string> words) {
        words.insert(words.begin(), k.begin(), k.end());
        return words;
    };
    bool echoOff = false;
    // Protect asks twice; two different answers are refused.
    CtlRun r = OnTerminal(with({"keychain", "protect"}), Env(), work_, "assphrase", {"one", "two"}, &echoOff);
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("The passphrases do not match.")) << r.out;
    EXPECT_EQ("not protected\nnot remembered\n", Run({"keychain", "status"}).out);
    r = OnTerminal(with({"keychain", "protect"}), Env(), work_, "assphrase", {kPass, kPass}, &echoOff);
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_TRUE(echoOff);
    EXPECT_EQ(std::string::npos, r.out.find(kPass)) << "echoed: " << r.out;

    Plain("notes.txt", "the notes");
    const std::string prompt = "Passphrase for " + keychain_.utf8_string() + ": ";
    r = OnTerminal(with({"encrypt", "--vault", vaultDir_, "--key", "Work", "notes.txt"}), Env(), work_, prompt,
                   {kPass}, &echoOff);
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_TRUE(echoOff);
    EXPECT_NE(std::string::npos, r.out.find(prompt)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(kPass)) << "echoed: " << r.out;
    EXPECT_EQ("the notes", Opened("notes.txt"));
    r = OnTerminal(with({"verify", "--vault", vaultDir_}), Env(), work_, prompt, {"not it"}, &echoOff);
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("ferroxctl: Wrong passphrase")) << r.out;
}

// ---- the login keyring ------------------------------------------------------

class FerroxctlLoginKeyring : public FerroxctlKeychain {
protected:
    static void SetUpTestSuite()
    {
        session_ = new KeyringSession;
        session_->Start();
    }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        if (!session_->SkipReason().empty())
            GTEST_SKIP() << session_->SkipReason();
        FerroxctlKeychain::SetUp();
        bus_ = session_->Address();
    }

    static KeyringSession* session_;
};

KeyringSession* FerroxctlLoginKeyring::session_ = nullptr;

TEST_F(FerroxctlLoginKeyring, ARememberedPassphraseNeedsNoFile)
{
    CtlRun r = Run({"--passphrase-file", passFile_, "keychain", "protect", "--remember"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("protected\nremembered in the login keyring\n", Run({"keychain", "status"}).out);
    Plain("notes.txt", "the notes");
    r = Run({"encrypt", "--vault", vaultDir_, "--key", "Work", "notes.txt"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("the notes", Opened("notes.txt"));

    // A new passphrase replaces the remembered one.
    r = Run({"keychain", "change-passphrase", "--new-passphrase-file", nextFile_});
    ASSERT_EQ(0, r.code) << r.err;
    r = Run({"verify", "--vault", vaultDir_});
    EXPECT_EQ(0, r.code) << r.err;

    // Removing the protection forgets it.
    r = Run({"keychain", "unprotect"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ("not protected\nnot remembered\n", Run({"keychain", "status"}).out);
}
