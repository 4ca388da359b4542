/*
 * Sends each request as a libcurl POST from one worker thread, so callers of send() don't wait for
 * the network. send() appends to a queue and wakes run(), which takes one request at a time in
 * arrival order and hands it to perform(). The queue and the two flags are shared under one mutex,
 * which is released while a transfer runs. One condition variable wakes the worker, the other
 * wakes whoever waits for it to go idle.
 */
#include "app/core/UsagePingTransport.h"

#include <curl/curl.h>

#include <mutex>

namespace sorvane::app {

namespace {

// Claims the whole body as handled: a smaller count makes libcurl fail the transfer, and without a
// callback it would print the body to standard output.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void perform(const UsagePingRequest& request) {
    CURL* curl = curl_easy_init();
    if (!curl) return;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    // libcurl copies the body here using the size already set, so the size has to come first.
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
    // Worker threads must not take signals for DNS time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardBody);
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

}  // namespace

CurlUsagePingTransport::CurlUsagePingTransport() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    worker_ = std::thread([this] { run(); });
}

CurlUsagePingTransport::~CurlUsagePingTransport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void CurlUsagePingTransport::send(UsagePingRequest request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
    }
    wake_.notify_one();
}

void CurlUsagePingTransport::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // A request being sent has already left the queue, so an empty queue alone does not mean idle.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void CurlUsagePingTransport::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        UsagePingRequest request = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        perform(request);
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

UsagePingTransport& sharedUsagePingTransport() {
    // Never destroyed: a request in flight must not hold up the exit.
    static auto* transport = new CurlUsagePingTransport();
    return *transport;
}

}  // namespace sorvane::app
