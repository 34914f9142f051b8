// SPDX-License-Identifier: Apache-2.0
#include "support/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// One background thread accepts connections and handles them one at a time, while the test thread
// changes the answer or reads the recorded paths. The mutex guards the status, body, hang flag and
// path list that both threads touch; the stop flag is atomic because the accept loop reads it
// without the lock. The listening socket and port are set before the thread starts and closed
// after it ends, so they need no lock.
const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, so the loop goes on at the first unsent byte.
        // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Reads the request head (up to the blank line, or two seconds of silence).
std::string ReadRequestHead(int fd)
{
    std::string head;
    char buf[1024];
    // Searching the whole head each time finds a blank line split across two reads. The size is
    // checked before a read, so the head can end up to 1023 bytes above the limit.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        head.append(buf, static_cast<size_t>(n));
    }
    return head;
}

} // namespace

HttpServer::HttpServer()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        // listenFd_ stays -1 and no thread starts, so Ok() is false and the destructor has nothing
        // to join.
        return;
    }
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
}

HttpServer::~HttpServer()
{
    // The thread must end before the descriptors are closed, because it still polls listenFd_ and
    // may add to held_.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    for (int fd : held_)
        ::close(fd);
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

wxString HttpServer::Host() const
{
    return wxString::Format("127.0.0.1:%d", port_);
}

void HttpServer::Serve(int status, const std::string& body)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = body;
    hang_ = false;
}

void HttpServer::Hang()
{
    std::lock_guard<std::mutex> lock(mutex_);
    hang_ = true;
}

std::vector<std::string> HttpServer::Paths() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
}

void HttpServer::Run()
{
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms timeout bounds how long an idle server takes to notice stop_.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd >= 0)
            Answer(fd);
    }
}

void HttpServer::Answer(int fd)
{
    const std::string head = ReadRequestHead(fd);
    // "GET /path HTTP/1.x"
    std::string path;
    const size_t sp1 = head.find(' ');
    // Passing npos on avoids npos + 1, which wraps to 0 and would search from the start. For "GET
    // /a HTTP/1.0" the spaces are at 3 and 6, so the path is the 2 characters from 4. A malformed
    // request is recorded with an empty path.
    const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 != std::string::npos)
        path = head.substr(sp1 + 1, sp2 - sp1 - 1);

    std::string response;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        if (hang_) {
            // The connection stays open so the client keeps waiting; the destructor closes it.
            held_.push_back(fd);
            return;
        }
        response = "HTTP/1.0 " + std::to_string(status_) + " " + Reason(status_) +
                   "\r\nContent-Type: text/html\r\nContent-Length: " +
                   std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    }
    // Head and body in one go, so the client's first read finds the body there.
    SendAll(fd, response);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
