// SPDX-License-Identifier: Apache-2.0
// The passphrase remembered in the login keyring, against a real
// gnome-keyring-daemon: the test starts a private D-Bus session
// (dbus-run-session) with the daemon in it, its login keyring made and
// unlocked with a test password in a temporary home, and ends both when the
// suite is done (their output goes to session.log in that home).  Without
// the two programs, or when the daemon does not come up, the tests are
// skipped and say why.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/keys/LoginKeyring.h"
#include "support/TempDir.h"

namespace {

fx::SecretString Secret(const std::string& bytes)
{
    fx::SecretString s;
    s.bytes = bytes;
    return s;
}

bool OnPath(const char* program)
{
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Whether the bus at `address` has an owner for the Secret Service's name,
// asked on a connection of its own (not the process's shared session bus).
bool ServiceIsUp(const std::string& address)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                  &error);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return owned;
}

// The child's shell: it notes the bus address and its own id (which the
// keyring daemon keeps, by exec), then runs the daemon with the test
// password on its standard input.
const char kSessionScript[] =
    "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$FX_STATE/bus.part\" && mv \"$FX_STATE/bus.part\" "
    "\"$FX_STATE/bus\" && echo $$ > \"$FX_STATE/keyring.pid\" && "
    "printf %s 'test login password' > \"$FX_STATE/password\" && "
    "exec gnome-keyring-daemon --foreground --unlock --components=secrets < \"$FX_STATE/password\"";

class LoginKeyringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!OnPath("dbus-run-session") || !OnPath("gnome-keyring-daemon")) {
            skipReason_ = "dbus-run-session or gnome-keyring-daemon is not installed (Debian's dbus and "
                          "gnome-keyring packages)";
            return;
        }
        home_ = new TempDir;
        const std::string home = home_->Path().utf8_string();
        const std::string runtime = home + "/run", data = home + "/data";
        ::mkdir(runtime.c_str(), 0700);
        ::mkdir(data.c_str(), 0700);

        session_ = ::fork();
        if (session_ == 0) {
            // A process group of its own: dbus-run-session, its bus and the daemon.
            ::setpgid(0, 0);
            const int log = ::open((home + "/session.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            ::setenv("FX_STATE", home.c_str(), 1);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", kSessionScript,
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(session_, session_);

        // Up to 20 s for the bus and the service on it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool up = false;
        while (!up && std::chrono::steady_clock::now() < deadline) {
            if (address_.empty()) {
                std::ifstream in(home + "/bus");
                std::getline(in, address_);
            }
            up = !address_.empty() && ServiceIsUp(address_);
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!up) {
            skipReason_ = "gnome-keyring-daemon did not offer the Secret Service in a private D-Bus session "
                          "within 20 s (see session.log)";
            return;
        }
        // libsecret reaches the session bus named here; nothing in this
        // process has connected to one before.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }

    static void TearDownTestSuite()
    {
        if (session_ > 0) {
            // The keyring daemon ends; dbus-run-session then ends its bus,
            // reaps both and ends itself.  What is left after 10 s is killed.
            int keyring = 0;
            std::ifstream(home_->Path().utf8_string() + "/keyring.pid") >> keyring;
            if (keyring > 0)
                ::kill(keyring, SIGTERM);
            int status = 0;
            pid_t done = 0;
            for (int i = 0; i < 200 && (done = ::waitpid(session_, &status, WNOHANG)) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done == 0) {
                ::kill(-session_, SIGKILL);
                ::waitpid(session_, &status, 0);
            }
            session_ = 0;
        }
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        delete home_;
        home_ = nullptr;
    }

    void SetUp() override
    {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
    }

    static pid_t session_;
    static TempDir* home_;
    static std::string address_;
    static std::string skipReason_;
};

pid_t LoginKeyringTest::session_ = 0;
TempDir* LoginKeyringTest::home_ = nullptr;
std::string LoginKeyringTest::address_;
std::string LoginKeyringTest::skipReason_;

TEST_F(LoginKeyringTest, RemembersLooksUpAndForgetsEachKeychainsPassphrase)
{
    const wxString work = "/home/ann/Library/Application Support/Ferrox.conf";
    const wxString portable = wxString::FromUTF8("/media/ann/St\xc3\xbc" "ck/theFerrox/Ferrox.conf");
    const std::string longPassphrase = "p\xc3\xa4ss phrase " + std::string(5000, 'x');

    ASSERT_TRUE(fx::RememberPassphrase(work, Secret("correct horse")).ok());
    ASSERT_TRUE(fx::RememberPassphrase(portable, Secret(longPassphrase)).ok());

    fx::SecretString found = Secret("left from before");
    fx::KeyringResult r = fx::LookUpPassphrase(work, found);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ("correct horse", found.bytes);
    r = fx::LookUpPassphrase(portable, found);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(longPassphrase, found.bytes);

    // Remembering again replaces: one item per keychain.
    ASSERT_TRUE(fx::RememberPassphrase(work, Secret("battery staple")).ok());
    ASSERT_TRUE(fx::LookUpPassphrase(work, found).ok());
    EXPECT_EQ("battery staple", found.bytes);

    // Another path, even one that only begins like a known one, has nothing.
    for (const wxString& other : {wxString("/home/ann/Library/Application Support/Ferrox.conf2"),
                                  wxString("/home/ann/Library/Application Support"), wxString("")}) {
        found = Secret("left from before");
        EXPECT_EQ(static_cast<int>(fx::KeyringStatus::NotFound),
                  static_cast<int>(fx::LookUpPassphrase(other, found).status))
            << other.utf8_string();
        EXPECT_EQ("", found.bytes);
    }

    // Forgetting one leaves the other.
    ASSERT_TRUE(fx::ForgetPassphrase(work).ok());
    EXPECT_EQ(static_cast<int>(fx::KeyringStatus::NotFound),
              static_cast<int>(fx::LookUpPassphrase(work, found).status));
    EXPECT_EQ(static_cast<int>(fx::KeyringStatus::NotFound), static_cast<int>(fx::ForgetPassphrase(work).status));
    ASSERT_TRUE(fx::LookUpPassphrase(portable, found).ok());
    EXPECT_EQ(longPassphrase, found.bytes);
    ASSERT_TRUE(fx::ForgetPassphrase(portable).ok());
}

TEST_F(LoginKeyringTest, RemembersAnEmptyPassphrase)
{
    const wxString path = "/tmp/empty/Ferrox.conf";
    ASSERT_TRUE(fx::RememberPassphrase(path, Secret("")).ok());
    fx::SecretString found = Secret("left from before");
    ASSERT_TRUE(fx::LookUpPassphrase(path, found).ok());
    EXPECT_EQ("", found.bytes);
    ASSERT_TRUE(fx::ForgetPassphrase(path).ok());
}

} // namespace
