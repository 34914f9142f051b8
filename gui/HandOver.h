// SPDX-License-Identifier: Apache-2.0
// The sockets of the hand-over between two starts of the window program
// (the message: core/io/HandOver.h).  The first start of a user on a
// display listens on a Unix socket of its own (mode 0600, in a folder only
// the user may write in); a later start connects, sends the files it was
// given and ends once the running window has taken them.
//
// Both ends deal only with the user's own: the client uses a socket only
// when the socket and its folder belong to the user and the process that
// listens is the user's (SO_PEERCRED); the server closes every connection
// of another user's process.  The server never blocks the window: the
// listening socket and every connection are non-blocking and read when the
// toolkit's event loop (GLib's main context) says they are ready.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace handover {

// Where the socket of this user, display and home is.
struct Place {
    std::string folder;  // $XDG_RUNTIME_DIR, or /tmp/theferrox-UID
    std::string socket;  // folder + "/" + the socket's name
    bool fallback = false;  // the /tmp folder, which the program makes
};
Place Locate();
// Whether the place's folder is the user's own and no one else may write in
// it (the /tmp folder: mode 0700); it is made when it is missing.
bool UsableFolder(const Place& place);

// Sends `paths` (absolute) to the window program that listens at `place`;
// true once it has taken them.  False when there is none, when the socket,
// its folder or the listening process is not the user's own, or when no
// answer came within a few seconds: the caller then opens a window itself.
bool SendToRunning(const Place& place, const std::vector<std::string>& paths);

class Server {
public:
    // Takes a message's paths (empty: come to the front); true when the
    // running window took them.  Called from the event loop.
    using Receiver = std::function<bool(std::vector<std::string> paths)>;

    // Listens at `place` (a stale socket there is replaced); null when the
    // folder is not the user's own or the socket cannot be made.
    static std::unique_ptr<Server> Listen(const Place& place, Receiver receiver);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The event loop's calls: the listening socket is ready; a connection
    // is ready or has waited too long.
    struct Connection;
    void Accept();
    void Readable(Connection& connection);
    void TimedOut(Connection& connection);

private:
    Server(const Place& place, int fd, Receiver receiver);
    // Reads what is there; false when the connection is done with.
    bool Read(Connection& connection);
    void Close(Connection& connection);

    Place place_;
    int fd_ = -1;
    unsigned long inode_ = 0;  // the socket's, removed at the end only when it is still there
    unsigned watch_ = 0;
    Receiver receiver_;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

} // namespace handover
