/*
 * Runs an HTTP request with libcurl on a detached thread and gives the outcome back to an awaiting
 * coroutine. performHttpTransfer shares a Transfer between coroutine, thread and cancellation
 * handler; Transfer::run blocks in curl_easy_perform while the static callbacks collect headers,
 * pass the response and body to the handler and watch for a stop. Redirects are followed in run's
 * own loop, so that isPermittedURL judges every hop before a connection is made. Results and
 * exceptions travel back in a Delivery and are returned or rethrown in the coroutine.
 */
#include "platform/http/HttpTransfer.h"

#include "platform/concurrency/detail/PendingCompletion.h"
#include "platform/http/CurlEasy.h"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/use_awaitable.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cctype>
#include <exception>
#include <thread>
#include <utility>

namespace sorvane::platform::http {

namespace {

constexpr int maxRedirects = 10;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char
        // above 127 may be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Blank text gives an empty string. For " text/html\r\n", first is 1 and last is 9, so 9
// characters are kept and the line ending goes.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// 300 and 304 are left out, so they reach the handler as ordinary responses even when redirects
// are followed.
bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A dotted-quad address of 127.0.0.0/8.
bool isLoopbackIPv4(const std::string& host) {
    in_addr address{};
    // inet_pton takes numeric addresses alone, so a name such as "localhost" is false here and no
    // lookup takes place.
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    bool hasCredentials = false;
};

// Splits the URL with libcurl's own parser, so the check and the transfer agree on what the host
// is. With flags 0 a URL without a scheme is an error, which gives nullopt; a part that is absent
// stays empty.
std::optional<UrlParts> parseURL(const std::string& url) {
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<UrlParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        UrlParts found;
        // Each successful curl_url_get allocates a new string, which must go back through
        // curl_free before text is reused.
        char* text = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &text, 0) == CURLUE_OK) {
            found.scheme = text;
            curl_free(text);
        }
        if (curl_url_get(handle, CURLUPART_HOST, &text, 0) == CURLUE_OK) {
            found.host = text;
            curl_free(text);
        }
        for (auto part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
            if (curl_url_get(handle, part, &text, 0) == CURLUE_OK) {
                found.hasCredentials = true;
                curl_free(text);
            }
        }
        parts = std::move(found);
    }
    curl_url_cleanup(handle);
    return parts;
}

// Everything one transfer's thread touches.
struct Transfer {
    HttpRequest request;
    std::shared_ptr<HttpHandler> handler;
    // Set by the cancellation handler and read on the transfer thread, hence atomic.
    std::atomic<bool> cancelled{false};

    // Per attempt (one per redirect hop); touched on the transfer thread only.
    std::vector<HttpHeader> headers;
    bool skippingRedirect = false;
    bool delivered = false;  // the handler has its response; later header blocks are trailers
    // Also set when cancellation ends the transfer. It isn't reset between hops, because run
    // returns as soon as it sees it.
    bool stoppedByHandler = false;
    std::optional<HttpResponseHead> response;
    CURL* curl = nullptr;

    // Relaxed order is enough, as the flag guards no other data. Once it is set, keepGoing is no
    // longer asked.
    bool mayContinue() { return !cancelled.load(std::memory_order_relaxed) && handler->keepGoing(); }

    // Returns false to end the transfer.
    bool headersEnded() {
        // Called at the blank line that closes a header block, and decides whether that block is
        // interim, a redirect to follow or the handler's response.
        if (delivered) return true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // The final response follows an interim one in the same attempt, so its headers must start
        // from an empty list.
        if (status >= 100 && status < 200) {
            headers.clear();
            return true;
        }
        if (request.followRedirects && isRedirect(status)) {
            skippingRedirect = true;
            return true;
        }
        HttpResponseHead head;
        head.status = static_cast<int>(status);
        head.headers = std::move(headers);
        headers.clear();
        char* effective = nullptr;
        // The string belongs to the curl handle, so it is copied into the head here.
        if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) head.url = effective;
        response = std::move(head);
        delivered = true;
        if (!mayContinue() || !handler->onResponse(*response)) {
            stoppedByHandler = true;
            return false;
        }
        return true;
    }

    // libcurl calls this once per complete header line, status line and closing blank line
    // included. The data isn't NUL-terminated, and returning anything but its length makes libcurl
    // fail the transfer.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (line.rfind("HTTP/", 0) == 0) {
            transfer.headers.clear();
            return length;
        }
        if (line == "\r\n" || line == "\n") return transfer.headersEnded() ? length : 0;
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            transfer.headers.push_back({trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1))});
        }
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        // A followed redirect's body is read and dropped, so the handler never sees it; onProgress
        // still notices a stop meanwhile.
        if (transfer.skippingRedirect) return length;
        if (!transfer.mayContinue() || !transfer.handler->onData(std::span<const char>(data, length))) {
            transfer.stoppedByHandler = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    }

    // libcurl calls this also while no data moves, which lets a silent connection be stopped; a
    // nonzero answer aborts the transfer.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& transfer = *static_cast<Transfer*>(self);
        if (transfer.mayContinue()) return 0;
        transfer.stoppedByHandler = true;
        return 1;
    }

    // Makes one attempt per hop on a single handle and returns at the first response that isn't a
    // followed redirect, or when stopped. Failures leave as HttpTransportError, which the thread
    // in performHttpTransfer catches.
    HttpTransferResult run() {
        CurlEasy easy;
        if (!easy) throw HttpTransportError(HttpTransportError::Kind::transport, CURLE_FAILED_INIT, "libcurl could not start");
        // A borrowed pointer for the callbacks: easy frees the handle when run returns.
        curl = easy.get();
        // libcurl doesn't copy the list, so it has to live across every curl_easy_perform below.
        CurlHeaderList requestHeaders;
        for (const auto& header : request.headers) requestHeaders.append(requestHeaderLine(header).c_str());

        std::string url = request.url;
        for (int hop = 0;; ++hop) {
            if (!isPermittedURL(url, request.anyLoopbackAddress)) {
                throw HttpTransportError(HttpTransportError::Kind::refusedURL, 0,
                                         "refused URL (only https, or http to this machine): " + url);
            }
            // Reset clears the options but keeps open connections for reuse, so every option has
            // to be set again for each hop.
            curl_easy_reset(curl);
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, hop by hop, after the URL check
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
            // Without this libcurl may use signals for timeouts, which doesn't suit a process with
            // several threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectLimit.count()));
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.totalLimit.count()));
            // Together with the next option: a speed below 1 byte per second for stallLimit
            // seconds ends the attempt as CURLE_OPERATION_TIMEDOUT, reported as timedOut.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallLimit.count()));
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
            if (request.acceptCompressed) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
            // A proxy's CONNECT answer is not the server's response.
            curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
            if (request.method == HttpMethod::head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            if (requestHeaders.get()) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, requestHeaders.get());
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
            // Progress calls are off by default; without this line onProgress would never run.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

            headers.clear();
            skippingRedirect = false;
            delivered = false;
            const CURLcode code = curl_easy_perform(curl);
            // Must come before the check of code, since a stop from a callback also makes libcurl
            // report an error.
            if (stoppedByHandler) return {std::move(response), true};
            if (code != CURLE_OK) {
                const auto kind = code == CURLE_OPERATION_TIMEDOUT ? HttpTransportError::Kind::timedOut
                                                                   : HttpTransportError::Kind::transport;
                throw HttpTransportError(kind, code, curl_easy_strerror(code));
            }
            if (!skippingRedirect) return {std::move(response), false};
            char* location = nullptr;
            // libcurl resolves a relative Location against the current URL, so this is absolute.
            // The handle owns the string, and it is copied into url before the next reset.
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (!location) {
                throw HttpTransportError(HttpTransportError::Kind::transport, 0, "redirect without a location: " + url);
            }
            // hop is 0 for the first request. The tenth redirect gives 9 + 1 = 10 and is followed;
            // the eleventh gives 11 and throws.
            if (hop + 1 > maxRedirects) {
                throw HttpTransportError(HttpTransportError::Kind::tooManyRedirects, CURLE_TOO_MANY_REDIRECTS,
                                         "more than 10 redirects: " + request.url);
            }
            url = location;
        }
    }
};

// What the thread hands to the coroutine: result counts only when error is null.
struct Delivery {
    HttpTransferResult result;
    std::exception_ptr error;
};

}  // namespace

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    for (const auto& header : headers) {
        // Servers differ in case, and HTTP/2 sends names in lower case, so "Content-Type" must
        // also find "content-type".
        if (equalsIgnoringCase(header.name, name)) return header.value;
    }
    return std::nullopt;
}

std::string requestHeaderLine(const HttpHeader& header) {
    if (header.value.empty()) return header.name + ";";
    return header.name + ": " + header.value;
}

bool isPermittedURL(const std::string& url, bool anyLoopbackAddress) {
    const auto parts = parseURL(url);
    // Credentials are tested first, so they rule out https and loopback URLs alike.
    if (!parts || parts->hasCredentials) return false;
    if (equalsIgnoringCase(parts->scheme, "https")) return !parts->host.empty();
    if (!equalsIgnoringCase(parts->scheme, "http")) return false;
    if (anyLoopbackAddress && isLoopbackIPv4(parts->host)) return true;
    return parts->host == "127.0.0.1" || parts->host == "[::1]" || parts->host == "::1" ||
           equalsIgnoringCase(parts->host, "localhost");
}

asio::awaitable<HttpTransferResult> performHttpTransfer(HttpRequest request, std::shared_ptr<HttpHandler> handler) {
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    transfer->handler = std::move(handler);
    auto initiate = [transfer](auto completion) {
        using Completion = std::decay_t<decltype(completion)>;
        // The caller's cancellation only raises the flag; the thread notices
        // it at its next callback and the completion follows as usual.
        auto slot = asio::get_associated_cancellation_slot(completion);
        if (slot.is_connected()) {
            slot.assign([transfer](asio::cancellation_type type) {
                if (type != asio::cancellation_type::none) transfer->cancelled.store(true);
            });
        }
        auto pending = std::make_shared<concurrency::detail::PendingCompletionFor<Completion, Delivery>>(std::move(completion));
        // Nobody joins the thread; its own references to transfer and pending keep both alive
        // until it ends.
        std::thread([transfer, pending] {
            // The outcome, an exception included, moves into the completion:
            // this thread keeps no reference to it (libstdc++'s exception_ptr
            // count is invisible to the thread sanitizer).
            Delivery delivery;
            // An exception that left the thread's function would terminate the process, so it is
            // carried over as a pointer.
            try {
                delivery.result = transfer->run();
            } catch (...) {
                delivery.error = std::current_exception();
            }
            pending->tryComplete({}, std::move(delivery));
        }).detach();
    };
    Delivery delivery = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code, Delivery)>(
        std::move(initiate), asio::use_awaitable);
    // Cancellation comes first: a transfer that finished or failed after the flag was raised still
    // reports operation_aborted.
    if (transfer->cancelled.load()) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
    // The exchange empties delivery.error, so the coroutine frame keeps no second reference to the
    // exception.
    if (delivery.error) std::rethrow_exception(std::exchange(delivery.error, nullptr));
    co_return std::move(delivery.result);
}

}  // namespace sorvane::platform::http
