// SPDX-License-Identifier: Apache-2.0
#include "support/KeyringSession.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/keys/LoginKeyring.h"
#include "support/TempDir.h"

namespace {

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

} // namespace

KeyringSession::KeyringSession() = default;

KeyringSession::~KeyringSession()
{
    Stop();
}

bool KeyringSession::Start()
{
    if (!OnPath("dbus-run-session") || !OnPath("gnome-keyring-daemon")) {
        skipReason_ = "dbus-run-session or gnome-keyring-daemon is not installed (Debian's dbus and "
                      "gnome-keyring packages)";
        return false;
    }
    home_ = std::make_unique<TempDir>();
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
        return false;
    }
    // libsecret reaches the session bus named here.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
}

void KeyringSession::Stop()
{
    if (session_ > 0) {
        // This process lets go of the bus first: libsecret's proxy, and the
        // shared connection, which would end the process when its bus ends.
        fx::DisconnectLoginKeyring();
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        // The keyring daemon ends; dbus-run-session then ends its bus, reaps
        // both and ends itself.  What is left after 10 s is killed.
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
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    home_.reset();
}
