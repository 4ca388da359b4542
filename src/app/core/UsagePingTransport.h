#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sorvane::app {

/// One analytics event on its way: a JSON POST.
struct UsagePingRequest {
    std::string url;
    std::string body;
    std::chrono::seconds timeout{60};

    bool operator==(const UsagePingRequest&) const = default;
};

/// Sends requests and forgets them: nothing comes back to the caller.
class UsagePingTransport {
public:
    virtual ~UsagePingTransport() = default;
    /// Any thread; returns at once.
    virtual void send(UsagePingRequest request) = 0;
};

/// libcurl on a worker thread of its own: no cookies, no cache, no redirects,
/// TLS verification on, 10 s to connect and the request's time-out overall.
/// The response and any failure are ignored.
class CurlUsagePingTransport final : public UsagePingTransport {
public:
    CurlUsagePingTransport();
    /// Waits for the request in flight (bounded by its time-out); drops any
    /// still queued.
    ~CurlUsagePingTransport() override;

    void send(UsagePingRequest request) override;

    /// Blocks until every request sent so far has finished (or failed).
    void waitUntilIdle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<UsagePingRequest> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

/// The process's transport, made on first use and kept until exit.
UsagePingTransport& sharedUsagePingTransport();

}  // namespace sorvane::app
