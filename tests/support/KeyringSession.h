// SPDX-License-Identifier: Apache-2.0
// A real login keyring for tests: a private D-Bus session (dbus-run-session)
// with gnome-keyring-daemon in it, its login keyring made and unlocked with
// a test password in a temporary home.  Start() points this process's
// session bus (DBUS_SESSION_BUS_ADDRESS) at it, which libsecret then uses;
// Stop() ends the daemon and the bus.  Without the two programs, or when the
// daemon does not come up within 20 s, Start() leaves a reason to skip the
// tests with (the daemon's output is in session.log in that home).
#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

class TempDir;

class KeyringSession {
public:
    KeyringSession();
    ~KeyringSession();  // Stop()
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // True when the Secret Service is up; otherwise SkipReason() says why.
    // Nothing in this process may have connected to a session bus before.
    bool Start();
    void Stop();

    const std::string& SkipReason() const { return skipReason_; }
    // The private bus's address (empty until it is up).
    const std::string& Address() const { return address_; }

private:
    std::unique_ptr<TempDir> home_;
    pid_t session_ = 0;
    std::string address_;
    std::string skipReason_;
};
