// SPDX-License-Identifier: Apache-2.0
#include "support/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

// Runs a small HTTP or HTTPS server on the loopback address for tests. A constructor loads the
// certificate if there is one, then Listen binds a port and starts the worker thread. There Run
// accepts connections one at a time and hands each to Answer, which reads the request head,
// records the path and sends the configured response or keeps the connection open unanswered. The
// mutex guards the response settings and recorded paths, which the test's thread and the worker
// share.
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

// One connection, plain or TLS: the socket has a two-second receive
// time-out, so a silent client ends a read.
struct Connection {
    int fd = -1;
    // Null for plain HTTP. The struct frees nothing itself: Answer closes both handles or passes
    // them to held_.
    SSL* ssl = nullptr;

    // Both branches return a positive byte count, or zero or less for end, time-out and error, so
    // callers need only one test.
    long Receive(char* buf, size_t size)
    {
        if (ssl)
            return SSL_read(ssl, buf, static_cast<int>(size));
        return static_cast<long>(::recv(fd, buf, size, 0));
    }
    long Send(const char* data, size_t size)
    {
        if (ssl)
            return SSL_write(ssl, data, static_cast<int>(size));
        return static_cast<long>(::send(fd, data, size, MSG_NOSIGNAL));
    }
};

void SendAll(Connection& c, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const long n = c.Send(data.data() + done, data.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Reads the request head (up to the blank line, or two seconds of silence).
std::string ReadRequestHead(Connection& c)
{
    std::string head;
    char buf[1024];
    // The whole head is searched each time, so a blank line split between two reads is still
    // found. The size bound stops a client that never sends one.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const long n = c.Receive(buf, sizeof buf);
        if (n <= 0)
            break;
        head.append(buf, static_cast<size_t>(n));
    }
    return head;
}

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

TestCertificates TestCertificates::Make(const std::string& folder)
{
    TestCertificates t;
    t.folder = folder;
    t.authority = folder + "/ca.pem";
    t.certificate = folder + "/server.pem";
    t.key = folder + "/server.key";
    const std::string caKey = folder + "/ca.key";
    const std::string request = folder + "/server.csr";
    const std::string extensions = folder + "/server.ext";
    // -nodes leaves the keys unencrypted, so loading them asks for no passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    t.ok = Shell("openssl req -x509" + ec + " -keyout '" + caKey + "' -out '" + t.authority +
               "' -days 2 -subj '/CN=theFerrox test authority'"
               " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign") &&
           Shell("openssl req" + ec + " -keyout '" + t.key + "' -out '" + request + "' -subj '/CN=127.0.0.1'") &&
           Shell("printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n"
               "extendedKeyUsage=serverAuth\\n' > '" + extensions + "'") &&
           Shell("openssl x509 -req -in '" + request + "' -CA '" + t.authority + "' -CAkey '" + caKey +
               "' -CAcreateserial -out '" + t.certificate + "' -days 2 -extfile '" + extensions + "'");
    return t;
}

HttpServer::HttpServer()
{
    Listen();
}

HttpServer::HttpServer(const TestCertificates& tls)
{
    // Stored before the checks, so the destructor frees the context even when loading fails. In
    // that case no thread starts and Ok() is false.
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_ || !tls.ok || SSL_CTX_use_certificate_chain_file(tls_, tls.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, tls.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        tlsFailed_ = true;
        return;
    }
    Listen();
}

void HttpServer::Listen()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return;
    }
    // Set before the thread starts, because Run reads it without the lock.
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
}

HttpServer::~HttpServer()
{
    // The worker must have ended before the handles are released, since it uses them. After the
    // join, held_ needs no lock.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    for (const auto& [fd, ssl] : held_) {
        if (ssl)
            SSL_free(ssl);
        ::close(fd);
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (tls_)
        SSL_CTX_free(tls_);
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
        // The 50 ms time-out makes an idle worker look at stop_ regularly; a blocking accept would
        // leave the destructor waiting in join.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd >= 0)
            Answer(fd);
    }
}

void HttpServer::Answer(int fd)
{
    const timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    Connection c{fd, nullptr};
    if (tls_) {
        c.ssl = SSL_new(tls_);
        // A client that does not trust the certificate ends the handshake:
        // no request, nothing recorded.
        if (!c.ssl || SSL_set_fd(c.ssl, fd) != 1 || SSL_accept(c.ssl) != 1) {
            ERR_clear_error();
            if (c.ssl)
                SSL_free(c.ssl);
            ::close(fd);
            return;
        }
    }
    const std::string head = ReadRequestHead(c);
    // "GET /path HTTP/1.x"
    std::string path;
    const size_t sp1 = head.find(' ');
    // For "GET /a HTTP/1.0" the spaces are at 3 and 6, so the path is the two characters from 4. A
    // head without two spaces is recorded as an empty path.
    const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 != std::string::npos)
        path = head.substr(sp1 + 1, sp2 - sp1 - 1);

    std::string response;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        if (hang_) {
            // held_ now owns the socket and the TLS state, so this return must not close them; the
            // destructor does.
            held_.emplace_back(fd, c.ssl);
            return;
        }
        // Built under the lock so that status and body belong together, but sent after it is
        // released, so a slow client does not block Serve or Paths.
        response = "HTTP/1.0 " + std::to_string(status_) + " " + Reason(status_) +
                   "\r\nContent-Type: text/html\r\nContent-Length: " +
                   std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    }
    // Head and body in one go, so the client's first read finds the body there.
    SendAll(c, response);
    if (c.ssl) {
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
