// SPDX-License-Identifier: Apache-2.0
#include "gui/UpdateFetch.h"

#include <initializer_list>

#include <curl/curl.h>

#include <wx/utils.h>

namespace fx {

namespace {

std::atomic<int> running{0};
std::atomic<long> timeoutMs{kUpdateTimeoutSeconds * 1000L};

struct Body {
    std::string data;
    size_t limit = 0;
};

// Keeps the first `limit` bytes; the transfer ends once they are in.
size_t Keep(char* ptr, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    const size_t room = body->limit - body->data.size();
    body->data.append(ptr, n < room ? n : room);
    return n <= room && body->data.size() < body->limit ? n : 0;
}

// The value of the first of `names` set in the environment, or "".
std::string FromEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        wxString value;
        if (wxGetEnv(name, &value) && !value.empty())
            return value.utf8_string();
    }
    return std::string();
}

} // namespace

PageFetch::PageFetch(const wxString& url, size_t limit, Arrived arrived) : arrived_(std::move(arrived))
{
    // libcurl's global set-up is not safe to run on two threads at once:
    // do it here, on the window's thread, once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    ++running;
    // The certificate authorities named in the environment, as the curl
    // command reads them; the system's when none is named.
    worker_ = std::thread(&PageFetch::Run, this, url.utf8_string(), limit, timeoutMs.load(),
                          FromEnvironment({"CURL_CA_BUNDLE", "SSL_CERT_FILE"}), FromEnvironment({"SSL_CERT_DIR"}));
}

PageFetch::~PageFetch()
{
    {
        const std::lock_guard<std::mutex> lock(multiLock_);
        cancel_ = true;
        if (multi_)
            curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
    if (worker_.joinable())
        worker_.join();
    // An answer still queued for this object is dropped with it.
    if (!over_)
        --running;
}

int PageFetch::Running()
{
    return running;
}

void PageFetch::SetTimeout(std::chrono::milliseconds timeout)
{
    timeoutMs = static_cast<long>(timeout.count());
}

void PageFetch::Run(std::string url, size_t limit, long timeout, std::string caFile, std::string caFolder)
{
    Body body;
    body.limit = limit;
    bool ok = false;

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy && multi) {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);  // no error page is examined
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Keep);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (!caFile.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        if (!caFolder.empty())
            curl_easy_setopt(easy, CURLOPT_CAPATH, caFolder.c_str());
        curl_multi_add_handle(multi, easy);
        {
            const std::lock_guard<std::mutex> lock(multiLock_);
            multi_ = multi;
        }
        int active = 1;
        CURLcode result = CURLE_OK;
        while (!cancel_ && active) {
            if (curl_multi_perform(multi, &active) != CURLM_OK)
                break;
            // The destructor's wake-up ends the wait at once.
            if (active && curl_multi_poll(multi, nullptr, 0, 200, nullptr) != CURLM_OK)
                break;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                // A body cut off at the limit is what was asked for.
                ok = result == CURLE_OK || (result == CURLE_WRITE_ERROR && body.data.size() == limit);
            }
        }
        {
            const std::lock_guard<std::mutex> lock(multiLock_);
            multi_ = nullptr;
        }
        curl_multi_remove_handle(multi, easy);
    }
    if (multi)
        curl_multi_cleanup(multi);
    if (easy)
        curl_easy_cleanup(easy);

    if (cancel_)
        return;
    CallAfter([this, ok, page = std::move(body.data)]() mutable { Finish(ok, std::move(page)); });
}

void PageFetch::Finish(bool ok, std::string page)
{
    if (over_)
        return;
    over_ = true;
    --running;
    if (ok && arrived_)
        arrived_(page);
}

} // namespace fx
