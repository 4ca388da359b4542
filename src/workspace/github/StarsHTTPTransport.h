#pragma once

#include <asio/awaitable.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

struct StarsHTTPRequest {
    std::string url;
    std::string method = "GET";
    /// Sent as they stand; an empty value is sent as an empty header.
    std::map<std::string, std::string> headers;

    bool operator==(const StarsHTTPRequest&) const = default;
};

/// A response as received: every status, redirects included.
struct StarsHTTPResponse {
    StarsHTTPResponse() = default;
    /// Keeps the headers under lower-cased names.
    StarsHTTPResponse(int statusCode, const std::map<std::string, std::string>& headers, std::string body);

    int statusCode = 0;
    /// Names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;

    /// The header of that name, in any case; nothing when absent.
    std::optional<std::string> header(std::string_view name) const;

    bool operator==(const StarsHTTPResponse&) const = default;
};

/// How the stars client sends its requests. Failures throw
/// StarsImportFailure; a cancelled send throws the cancellation error
/// (asio::error::operation_aborted).
class StarsHTTPTransport {
public:
    virtual ~StarsHTTPTransport() = default;
    virtual asio::awaitable<StarsHTTPResponse> send(StarsHTTPRequest request) = 0;
};

/// The production transport over libcurl: never follows a redirect, keeps no
/// cookies, decodes compressed bodies, gives up after 30 s without a
/// connection or 60 s without a byte, and sets no cap on the whole transfer's
/// time. A body that decodes to more than 16 MiB fails as malformedResponse.
/// Plain http goes only to loopback addresses.
class CurlStarsTransport final : public StarsHTTPTransport {
public:
    asio::awaitable<StarsHTTPResponse> send(StarsHTTPRequest request) override;
};

/// ASCII lower case, as header names and hosts are compared.
std::string asciiLowercased(std::string_view text);

}  // namespace sorvane::workspace
