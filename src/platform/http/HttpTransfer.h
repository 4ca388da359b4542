#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::platform::http {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

/// Status line and headers of the response a handler sees (never a redirect
/// that was followed, never an interim 1xx).
struct HttpResponseHead {
    int status = 0;
    std::vector<HttpHeader> headers;
    std::string url;  // the URL that answered

    /// The first header of that name, compared without case; nothing when absent.
    std::optional<std::string> header(std::string_view name) const;
};

enum class HttpMethod { get, head };

/// One request. No cookies, no credentials, TLS verification always on.
struct HttpRequest {
    std::string url;
    HttpMethod method = HttpMethod::get;
    std::vector<HttpHeader> headers;
    /// Follow at most 10 redirects, each to https only (plain http only to a
    /// loopback host). Off: a redirect is handed to the handler as it is.
    bool followRedirects = true;
    /// The transfer ends when no byte arrives for this long.
    std::chrono::seconds stallLimit{60};
    /// The whole transfer may take at most this long; zero sets no limit.
    std::chrono::seconds totalLimit{86400};
    std::chrono::seconds connectLimit{60};
    /// Offer every content coding libcurl can decode, and decode the body.
    bool acceptCompressed = false;
    /// Plain http also to any address of 127.0.0.0/8, not only 127.0.0.1.
    bool anyLoopbackAddress = false;
};

/// Receives a transfer's response on the transfer's own thread. Returning
/// false from any callback ends the transfer at once.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    /// Before any body byte.
    virtual bool onResponse(const HttpResponseHead& head) = 0;
    /// Each body chunk, in order.
    virtual bool onData(std::span<const char> chunk) = 0;
    /// Polled about once a second and between chunks, also while nothing
    /// arrives, so that a stop request ends a stalled transfer.
    virtual bool keepGoing() { return true; }
};

/// A transfer that failed below HTTP: connection, TLS, time limits, a refused
/// redirect or URL. what() is libcurl's description or ours.
class HttpTransportError : public std::runtime_error {
public:
    enum class Kind { transport, timedOut, refusedURL, tooManyRedirects };
    HttpTransportError(Kind kind, int curlCode, const std::string& message)
        : std::runtime_error(message), kind_(kind), curlCode_(curlCode) {}
    Kind kind() const { return kind_; }
    int curlCode() const { return curlCode_; }

private:
    Kind kind_;
    int curlCode_;
};

struct HttpTransferResult {
    /// The response the handler saw; absent when none arrived.
    std::optional<HttpResponseHead> response;
    /// A handler callback returned false.
    bool stoppedByHandler = false;
};

/// True for https, and for http to 127.0.0.1, ::1 or localhost (with
/// `anyLoopbackAddress`, to any address of 127.0.0.0/8); never for a URL that
/// carries a user name or password.
bool isPermittedURL(const std::string& url, bool anyLoopbackAddress = false);

/// A request header as libcurl must be given it: "Name: value", and
/// "Name;" for an empty value (libcurl drops a header written "Name:").
std::string requestHeaderLine(const HttpHeader& header);

/// Runs `request` on a thread of its own (never the caller's, never the shared
/// pool) and resumes the caller on its executor when it has ended. Transport
/// failures throw HttpTransportError. Cancelling the caller stops the
/// transfer at its next callback; the caller then gets operation_aborted.
asio::awaitable<HttpTransferResult> performHttpTransfer(HttpRequest request, std::shared_ptr<HttpHandler> handler);

}  // namespace sorvane::platform::http
