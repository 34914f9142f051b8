// SPDX-License-Identifier: Apache-2.0
// The hand-over between two starts of the window program of one user on one
// display: a second start sends the files it was given to the window that
// runs and ends.  This is the message and its limits, and the name of the
// socket it travels through; the sockets themselves are the window's
// (gui/HandOver).
//
// A message is the line "theFerrox hand-over 1\n", then each path followed
// by one NUL byte.  Every path is absolute and not empty; no paths at all
// asks the running window to come to the front.  A message is at most
// kHandOverMaxBytes long and names at most kHandOverMaxPaths paths; anything
// else is refused whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fx {

constexpr size_t kHandOverMaxBytes = 1024 * 1024;
constexpr size_t kHandOverMaxPaths = 4096;
// The first line of every message.
extern const char kHandOverHead[];
// The running window's reply once it has taken a message.
extern const char kHandOverTaken[];

struct [[nodiscard]] HandOverMessage {
    bool ok = false;
    std::vector<std::string> paths;  // in the order given; empty: bring the window to the front
    const char* refusal = "";        // why the message was refused (for the log)
};

// Reads a whole message (the bytes up to the sender's end of writing).
[[nodiscard]] HandOverMessage ParseHandOver(const std::string& bytes);

// The message for `paths` (absolute); empty when they do not fit in one.
std::string EncodeHandOver(const std::vector<std::string>& paths);

// The socket's file name for the user `uid` on the display `display` with
// the home folder `home` (one window program per user, display and home):
// "theferrox-UID-DISPLAY-HASH.sock", the display's characters other than
// letters, digits, '.', '-' and '_' as '_', HASH sixteen hexadecimal digits
// of the home folder's path.
std::string HandOverSocketName(unsigned uid, const std::string& display, const std::string& home);

// The folder the socket goes in: `runtimeDir` ($XDG_RUNTIME_DIR) when it is
// an absolute path, else "/tmp/theferrox-UID" (a folder of the user's own,
// mode 0700, which the window makes).
std::string HandOverFolder(const std::string& runtimeDir, unsigned uid);

} // namespace fx
