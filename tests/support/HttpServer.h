// SPDX-License-Identifier: Apache-2.0
// A tiny HTTP server on 127.0.0.1 for the window tests: it listens on a free
// port in a thread of its own and answers every request with the configured
// status and body (or, when told to, never answers at all).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool Ok() const { return listenFd_ >= 0; }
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
    std::vector<int> held_;  // connections left unanswered, closed at the end
    std::thread thread_;
};
