/*
 * Sends summary requests over libcurl, one blocking transfer per detached thread, and hands each
 * outcome back to the awaiting coroutine. `send` registers the host with the redirect fence,
 * checks the URL, runs an exchange and loops while a permitted redirect comes back; `exchange`
 * does a single pass and registers nothing. An Exchange object, shared by the initiation, the
 * cancellation handler and the thread, holds the request, the received data and the flags that the
 * libcurl callbacks use. Only its `cancelled` flag is touched by more than one thread while the
 * transfer runs, hence the atomic.
 */
#include "workspace/summaries/CurlSummaryTransport.h"

#include "platform/concurrency/detail/PendingCompletion.h"
#include "platform/http/CurlEasy.h"
#include "workspace/summaries/SummaryEndpointValidator.h"
#include "workspace/summaries/SummaryRedirectFence.h"

#include <arpa/inet.h>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace sorvane::workspace {
namespace {

constexpr std::string_view kTooManyRedirects = "重定向次数过多。";

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/// 127.0.0.0/8, ::1, and IPv4 loopback written as an IPv6 mapped address.
bool isLoopbackAddress(const char* address)
{
    if (!address) return false;
    in_addr v4{};
    if (inet_pton(AF_INET, address, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address, &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// Converts a timeout for libcurl, where 0 would mean no limit: zero, negative and NaN inputs give
// 1, and fractions round up, so 0.0004 s becomes 1 ms and 1.2345 s becomes 1235 ms.
long milliseconds(double seconds)
{
    if (!(seconds > 0)) return 1;
    const double ms = std::ceil(seconds * 1000.0);
    if (ms >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    return static_cast<long>(ms);
}

// When `error` is set, the callers ignore the other fields. `location` is the first Location
// header of the final response head, not yet resolved.
struct ExchangeOutcome {
    std::optional<SummaryTransportError> error;
    long status = 0;
    std::string body;
    std::optional<std::string> location;
};

// Everything one exchange's thread touches.
struct Exchange {
    SummaryHTTPRequest request;
    CurlSummaryTransport::Options options;
    std::atomic<bool> cancelled{false};
    bool peerRefused = false;
    std::vector<std::pair<std::string, std::string>> headers;  // of the latest response head
    std::string body;

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto& exchange = *static_cast<Exchange*>(self);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        // A status line opens each response head, so headers of an earlier one, such as an interim
        // 100 reply, are dropped here.
        if (line.rfind("HTTP/", 0) == 0) {
            exchange.headers.clear();
            return length;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            exchange.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                          std::string(trimmed(line.substr(colon + 1))));
        }
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto& exchange = *static_cast<Exchange*>(self);
        // Any return other than the byte count ends the transfer; run() then reports the
        // cancellation, not the write error.
        if (exchange.cancelled.load(std::memory_order_relaxed)) return CURL_WRITEFUNC_ERROR;
        exchange.body.append(data, size * count);
        return size * count;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A nonzero return aborts the transfer. libcurl calls this also while no data arrives, so
        // a stalled request can be cancelled.
        return static_cast<Exchange*>(self)->cancelled.load(std::memory_order_relaxed) ? 1 : 0;
    }

    // Runs once the connection stands and before the request is sent.
    static int onConnected(void* self, char* peer, char*, int, int)
    {
        auto& exchange = *static_cast<Exchange*>(self);
        // Judging the connected peer rather than the host name catches a name that resolves
        // elsewhere; https passes here with any peer.
        if (exchange.request.url.scheme() == "https" || isLoopbackAddress(peer)) return CURL_PREREQFUNC_OK;
        exchange.peerRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }

    // Blocks the calling thread until the transfer ends. The callbacks run inside
    // curl_easy_perform on this same thread, so `headers`, `body` and `peerRefused` need no lock.
    ExchangeOutcome run()
    {
        ExchangeOutcome outcome;
        platform::http::CurlEasy easy;
        if (!easy) {
            outcome.error = SummaryTransportError::network("libcurl could not start");
            return outcome;
        }
        CURL* curl = easy.get();
        platform::http::CurlHeaderList headerList;
        for (const auto& [name, value] : request.headers) headerList.append((name + ": " + value).c_str());
        // libcurl adds "Expect: 100-continue" to larger bodies; the services do not need it.
        headerList.append("Expect:");
        curl_slist* resolve = nullptr;
        for (const auto& entry : options.resolve) resolve = curl_slist_append(resolve, entry.c_str());

        const bool loopback = SummaryEndpointValidator::isLoopbackHost(request.url.host());
        curl_easy_setopt(curl, CURLOPT_URL, request.url.text().c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
        // Without this libcurl may use signals for timeouts, which does not suit a process with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        if (loopback) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        const long total = milliseconds(request.timeout);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total);
        // Connecting gets at most 30 seconds of the total: a 60 s timeout gives 30000 ms here, a
        // 10 s one 10000 ms.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(total, 30000L));
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.body) {
            // CURLOPT_POSTFIELDS stores only the pointer, so request.body must stay unchanged
            // until the transfer ends. The explicit size lets the body hold NUL bytes.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        } else if (request.method == "GET") {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
        if (resolve) curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
        if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Exchange::onConnected);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);

        const CURLcode code = curl_easy_perform(curl);
        curl_slist_free_all(resolve);
        // The flags are tested before the code, since both kinds of abort also surface as a
        // libcurl error. A cancellation raised after a complete transfer still counts as
        // cancelled.
        if (peerRefused) {
            outcome.error = SummaryTransportError::of({SummaryFailureCode::redirectBlocked,
                                                       std::string(SummaryRedirectFence::kBlockedMessage)});
        } else if (cancelled.load()) {
            outcome.error = SummaryTransportError::cancelled();
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            outcome.error = SummaryTransportError::timedOut();
        } else if (code != CURLE_OK) {
            outcome.error = SummaryTransportError::network(curl_easy_strerror(code));
        } else {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
            if (outcome.status < 100) {
                outcome.error = SummaryTransportError::of({SummaryFailureCode::networkError, "服务返回了无法解析的响应。"});
            }
            for (const auto& [name, value] : headers) {
                if (equalsIgnoringCase(name, "location")) {
                    outcome.location = value;
                    break;
                }
            }
            outcome.body = std::move(body);
        }
        return outcome;
    }
};

asio::awaitable<ExchangeOutcome> runExchange(SummaryHTTPRequest request, CurlSummaryTransport::Options options)
{
    // Shared ownership keeps the request and buffers alive for the detached thread even if the
    // awaiting coroutine is destroyed first.
    auto state = std::make_shared<Exchange>();
    state->request = std::move(request);
    state->options = std::move(options);
    auto initiate = [state](auto completion) {
        using Completion = std::decay_t<decltype(completion)>;
        // Cancelling the caller only raises the flag; the thread notices it at
        // its next callback and completes as usual.
        auto slot = asio::get_associated_cancellation_slot(completion);
        if (slot.is_connected()) {
            slot.assign([state](asio::cancellation_type type) {
                if (type != asio::cancellation_type::none) state->cancelled.store(true);
            });
        }
        auto pending =
            std::make_shared<concurrency::detail::PendingCompletionFor<Completion, ExchangeOutcome>>(std::move(completion));
        // The error code stays empty, as a set one would make co_await throw; failures travel
        // inside ExchangeOutcome.
        std::thread([state, pending] { pending->tryComplete({}, state->run()); }).detach();
    };
    ExchangeOutcome outcome =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code, ExchangeOutcome)>(
            std::move(initiate), asio::use_awaitable);
    co_return outcome;
}

}  // namespace

asio::awaitable<SummaryHTTPResult> CurlSummaryTransport::exchange(SummaryHTTPRequest request) const
{
    if (!SummaryRedirectFence::isAllowed(request.url)) {
        co_return SummaryTransportError::of(
            {SummaryFailureCode::redirectBlocked, std::string(SummaryRedirectFence::kBlockedMessage)});
    }
    ExchangeOutcome outcome = co_await runExchange(std::move(request), options_);
    if (outcome.error) co_return std::move(*outcome.error);
    co_return SummaryHTTPResponse{outcome.status, std::move(outcome.body)};
}

asio::awaitable<SummaryHTTPResult> CurlSummaryTransport::send(SummaryHTTPRequest request)
{
    SummaryHTTPRequest working = std::move(request);
    int redirects = 0;
    // The host is registered before the loop's check, which consults the same fence; redirect
    // targets are registered below only after passing isAllowedRedirect.
    SummaryRedirectFence::allowHost(working.url.host());
    for (;;) {
        if (!SummaryRedirectFence::isAllowed(working.url)) {
            co_return SummaryTransportError::of(
                {SummaryFailureCode::redirectBlocked, std::string(SummaryRedirectFence::kBlockedMessage)});
        }
        // Passed as a copy: the next hop reuses `working`, and its URL is the base for a relative
        // Location.
        ExchangeOutcome outcome = co_await runExchange(working, options_);
        if (outcome.error) co_return std::move(*outcome.error);
        // A 3xx without a Location, or with a target that does not resolve or is not allowed,
        // falls through and is returned as a plain response, for the caller to judge by its
        // status.
        if (outcome.status >= 300 && outcome.status <= 399 && outcome.location) {
            auto target = working.url.resolving(*outcome.location);
            if (target && SummaryEndpointValidator::isAllowedRedirect(working.url, *target)) {
                // Five redirects may be followed, making six exchanges at most; a sixth permitted
                // redirect gives the error.
                if (redirects == kMaxRedirects) {
                    co_return SummaryTransportError::of({SummaryFailureCode::networkError, std::string(kTooManyRedirects)});
                }
                working.url = std::move(*target);
                ++redirects;
                SummaryRedirectFence::allowHost(working.url.host());
                continue;
            }
        }
        co_return SummaryHTTPResponse{outcome.status, std::move(outcome.body)};
    }
}

}  // namespace sorvane::workspace
