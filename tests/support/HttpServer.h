// SPDX-License-Identifier: Apache-2.0
// A tiny HTTP server on 127.0.0.1 for the window tests: it listens on a free
// port in a thread of its own and answers every request with the configured
// status and body (or, when told to, never answers at all).  Given a
// certificate it speaks HTTPS instead (TestCertificates makes a throwaway
// authority and a certificate for 127.0.0.1 signed by it).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/string.h>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// A certificate authority made for this test run, and a server certificate
// for 127.0.0.1 it signed, as PEM files in `folder` (the `openssl` command
// makes them).
struct TestCertificates {
    std::string folder;
    std::string authority;  // the authority's certificate: what a client trusts
    std::string certificate;
    std::string key;
    bool ok = false;
    // Makes the files in `folder` (which must exist).
    static TestCertificates Make(const std::string& folder);
};

class HttpServer {
public:
    // Plain HTTP.
    HttpServer();
    // HTTPS with `tls`'s certificate and key.
    explicit HttpServer(const TestCertificates& tls);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool Ok() const { return listenFd_ >= 0 && !tlsFailed_; }
    int Port() const { return port_; }
    // "127.0.0.1:<port>", as the keychain's site host.
    wxString Host() const;

    // The answer to every following request.
    void Serve(int status, const std::string& body);
    // Accept connections and read the requests, but never answer them.
    void Hang();

    // Paths of the requests received so far.
    std::vector<std::string> Paths() const;

private:
    void Listen();
    void Run();
    void Answer(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    bool hang_ = false;
    std::vector<std::string> paths_;
    SSL_CTX* tls_ = nullptr;  // null: plain HTTP
    bool tlsFailed_ = false;
    std::vector<std::pair<int, SSL*>> held_;  // connections left unanswered, closed at the end
    std::thread thread_;
};
