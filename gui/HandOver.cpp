// SPDX-License-Identifier: Apache-2.0
#include "gui/HandOver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib-unix.h>
#include <glib.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "core/io/HandOver.h"

namespace handover {

namespace {

// A connection that has not sent its whole message by then is closed.
constexpr unsigned kConnectionSeconds = 10;
// Connections read at once; more are closed as they come.
constexpr size_t kMostConnections = 8;
// How long a second start waits for the running window's answer.
constexpr int kClientSeconds = 10;

// Uses lstat, so a link in place of the folder fails the directory test instead of being followed.
// With `exact` the mode must be 0700 with no extra bits; otherwise it is enough that group and
// others cannot write. A folder of mode 0755 passes with `exact` false and fails with it true.
bool OwnFolder(const std::string& folder, bool exact)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return exact ? (st.st_mode & 07777) == 0700 : (st.st_mode & 0022) == 0;
}

// False when the path and its closing null do not fit in sun_path. On Linux that holds 108 bytes,
// so 107 is the longest path; a longer one is refused rather than cut, since a cut path would name
// another socket.
bool Address(const std::string& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel fills in the peer's user id, so the answer does not rest on anything the other
// process sends. A failing call counts as not ours.
bool PeerIsUs(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer
        && peer.uid == ::getuid();
}

// Whether a program listens at `address` (a connection is made, or waits
// to be accepted); asked without waiting.
bool Listening(const sockaddr_un& address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // EAGAIN means that the listener's queue is full, so a program is there. A socket file whose
    // program has ended gives ECONNREFUSED, which counts as not listening.
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listening;
}

// Closes its descriptor when a function returns early; release() hands the descriptor on, and the
// destructor then does nothing.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

gboolean ListenReady(gint, GIOCondition, gpointer self)
{
    static_cast<Server*>(self)->Accept();
    return G_SOURCE_CONTINUE;
}

} // namespace

// Both GLib sources hold a bare pointer to this object. The map owns it through a unique_ptr, so
// its address stays the same until Close() has removed the sources and erases the entry.
struct Server::Connection {
    Server* server = nullptr;
    int fd = -1;
    std::string bytes;
    guint watch = 0;
    guint timeout = 0;
};

namespace {

gboolean ConnectionReady(gint, GIOCondition, gpointer data)
{
    auto* connection = static_cast<Server::Connection*>(data);
    // Closing removes this source: G_SOURCE_CONTINUE then leaves GLib nothing to remove.
    connection->server->Readable(*connection);
    return G_SOURCE_CONTINUE;
}

gboolean ConnectionTimedOut(gpointer data)
{
    auto* connection = static_cast<Server::Connection*>(data);
    // The connection no longer exists after this call, so nothing may use it below.
    connection->server->TimedOut(*connection);
    return G_SOURCE_CONTINUE;
}

} // namespace

Place Locate()
{
    const unsigned uid = ::getuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, and DISPLAY wins when both are set: ":0" with "wayland-0"
    // gives ":0". Both starts must reach the same text here to find the same socket.
    const std::string display = x && *x ? x : (wayland && *wayland ? wayland : "");
    Place place;
    place.folder = fx::HandOverFolder(runtime ? runtime : "", uid);
    place.fallback = place.folder != (runtime ? runtime : "");
    place.socket = place.folder + "/"
        + fx::HandOverSocketName(uid, display, std::string(wxGetHomeDir().utf8_str()));
    return place;
}

bool SendToRunning(const Place& place, const std::vector<std::string>& paths)
{
    const std::string message = fx::EncodeHandOver(paths);
    if (message.empty())
        return false;
    // Only a socket of our own, in a folder no one else may change.
    if (!OwnFolder(place.folder, place.fallback))
        return false;
    struct stat st {};
    if (::lstat(place.socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return false;
    sockaddr_un address;
    if (!Address(place.socket, &address))
        return false;
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return false;
    // The limit holds for each blocking call by itself, not for the exchange as a whole.
    const timeval wait{kClientSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !PeerIsUs(fd.get()))
        return false;
    // One send may take only part of the message, so `sent` moves on by what was taken.
    // MSG_NOSIGNAL turns a listener that has gone into an error return; SIGPIPE would end this
    // program.
    for (size_t sent = 0; sent < message.size();) {
        const ssize_t n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd.get(), SHUT_WR);
    // Shutting down the writing side marks the end of the message: the server parses only once its
    // recv returns 0. The reading side stays open for the answer.
    const std::string taken = fx::kHandOverTaken;
    std::string reply;
    char buffer[64];
    while (reply.size() < taken.size()) {
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    // A connection closed without an answer, a timeout or a partial answer leaves `reply`
    // different, and the caller is told false.
    return reply == taken;
}

bool UsableFolder(const Place& place)
{
    // EEXIST is no failure here, because the folder may be left from an earlier start. Whose it is
    // and its mode are settled by OwnFolder below.
    if (place.fallback && ::mkdir(place.folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return OwnFolder(place.folder, place.fallback);
}

std::unique_ptr<Server> Server::Listen(const Place& place, Receiver receiver)
{
    if (!UsableFolder(place))
        return nullptr;
    sockaddr_un address;
    if (!Address(place.socket, &address))
        return nullptr;
    // A socket left by a program that has gone (the caller holds the
    // program's lock): only a socket is removed, never another kind of file.
    // A socket another program still listens on stays that program's.
    struct stat st {};
    if (::lstat(place.socket.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || Listening(address) || ::unlink(place.socket.c_str()) != 0)
            return nullptr;
    }
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return nullptr;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return nullptr;
    // bind has made the file by now, so a failure from here on must unlink it. listen comes last:
    // no one can connect before the mode is 0600 and the inode is known.
    if (::chmod(place.socket.c_str(), 0600) != 0 || ::lstat(place.socket.c_str(), &st) != 0
        || ::listen(fd.get(), 8) != 0) {
        ::unlink(place.socket.c_str());
        return nullptr;
    }
    std::unique_ptr<Server> server(new Server(place, fd.release(), std::move(receiver)));
    server->inode_ = st.st_ino;
    return server;
}

Server::Server(const Place& place, int fd, Receiver receiver)
    : place_(place), fd_(fd), receiver_(std::move(receiver))
{
    watch_ = g_unix_fd_add(fd_, G_IO_IN, ListenReady, this);
}

Server::~Server()
{
    // Close() erases the entry it is given, so begin() is a new one each round.
    while (!connections_.empty())
        Close(*connections_.begin()->second);
    if (watch_)
        g_source_remove(watch_);
    struct stat st {};
    // Another program may have put its own socket at this path since; a different inode leaves
    // that one alone.
    if (::lstat(place_.socket.c_str(), &st) == 0 && st.st_ino == inode_)
        ::unlink(place_.socket.c_str());
    ::close(fd_);
}

void Server::Accept()
{
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;  // none waits (EAGAIN), or it went meanwhile
        // With eight connections held, a ninth is closed at once, and its sender sees the end of
        // the stream without an answer.
        if (!PeerIsUs(fd) || connections_.size() >= kMostConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->server = this;
        connection->fd = fd;
        connection->watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                          ConnectionReady, connection.get());
        connection->timeout = g_timeout_add_seconds(kConnectionSeconds, ConnectionTimedOut, connection.get());
        connections_[fd] = std::move(connection);
    }
}

void Server::Readable(Connection& connection)
{
    if (!Read(connection))
        Close(connection);
}

void Server::TimedOut(Connection& connection)
{
    wxLogDebug("hand-over: a connection sent no whole message in time");
    Close(connection);
}

// True only when the socket is drained for now and more may come. End of message, refusal and
// error all give false, on which Readable() closes the connection.
bool Server::Read(Connection& connection)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0)
            break;
        connection.bytes.append(buffer, static_cast<size_t>(n));
        // Checked after each piece, so the buffer passes the limit by at most one read of 64 KiB.
        if (connection.bytes.size() > fx::kHandOverMaxBytes) {
            wxLogDebug("hand-over refused: longer than 1 MiB");
            return false;
        }
    }
    // The sender's whole message.
    fx::HandOverMessage message = fx::ParseHandOver(connection.bytes);
    if (!message.ok) {
        wxLogDebug("hand-over refused: %s", message.refusal);
        return false;
    }
    // Without the receiver's consent no answer is sent; the connection just closes, and the sender
    // takes that as a no.
    if (receiver_(std::move(message.paths))) {
        const std::string taken = fx::kHandOverTaken;
        (void)!::send(connection.fd, taken.data(), taken.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return false;
}

void Server::Close(Connection& connection)
{
    const int fd = connection.fd;
    // The sources go before the descriptor: the system may give the same number to the next
    // connection, which a leftover watch would then poll. `fd` is a copy because erase destroys
    // `connection`.
    g_source_remove(connection.watch);
    g_source_remove(connection.timeout);
    ::close(fd);
    connections_.erase(fd);
}

} // namespace handover
