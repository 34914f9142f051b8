// SPDX-License-Identifier: Apache-2.0
// Fetching the version page without holding up the window: a worker thread
// asks the web server over HTTPS (libcurl, with the server's certificate
// checked) and the page comes back on the window's thread.
//
// The toolkit's own asynchronous request (wxWebRequest) is not built into
// the Debian wxWidgets 3.2 packages, so the worker uses libcurl directly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <wx/event.h>
#include <wx/string.h>

namespace fx {

// How long the check may wait for the web server before it gives up.
constexpr long kUpdateTimeoutSeconds = 3;

// One fetch of the first `limit` bytes of a page.  `arrived` runs once, on
// the thread that made the object, with the page when the server answered
// with a status below 400 within the time-out; on any failure it never runs
// and nothing is said.  Destroying the object cancels the fetch at once;
// `arrived` does not run after that.
//
// Certificates are checked against the system's authorities; the variables
// CURL_CA_BUNDLE (or SSL_CERT_FILE) and SSL_CERT_DIR name others, as they do
// for the curl command.
class PageFetch : public wxEvtHandler {
public:
    using Arrived = std::function<void(const std::string& page)>;

    PageFetch(const wxString& url, size_t limit, Arrived arrived);
    ~PageFetch() override;
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    // Fetches started and not yet over (answered, failed or cancelled) in
    // this process; a fetch is over once its answer has been handed on.
    static int Running();

    // The time-out of every fetch started from now on: kUpdateTimeoutSeconds
    // in the program; the window tests shorten it.
    static void SetTimeout(std::chrono::milliseconds timeout);

private:
    void Run(std::string url, size_t limit, long timeout, std::string caFile, std::string caFolder);
    void Finish(bool ok, std::string page);

    Arrived arrived_;
    bool over_ = false;
    std::atomic<bool> cancel_{false};
    std::mutex multiLock_;
    void* multi_ = nullptr;  // the worker's libcurl multi handle while it waits, for a wake-up
    std::thread worker_;
};

} // namespace fx
