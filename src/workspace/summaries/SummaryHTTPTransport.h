#pragma once

#include "workspace/summaries/SummaryFailure.h"
#include "workspace/summaries/SummaryResult.h"
#include "workspace/summaries/SummaryURL.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// One request to the summary service.
struct SummaryHTTPRequest {
    SummaryURL url;
    std::string method;  // "POST" or "GET"
    std::map<std::string, std::string> headers;
    std::optional<std::string> body;
    /// Seconds the whole exchange may take.
    double timeout = 60;
};

/// The status and body of the final response; its header fields are not kept.
struct SummaryHTTPResponse {
    std::int64_t statusCode = 0;
    std::string body;
};

/// Why a send produced no response. `failure` carries a SummaryFailure that
/// the provider passes on as it is (the fence, a broken reply, too many
/// redirects); `network` carries the HTTP client's own description, which
/// never holds the request's headers or body.
struct SummaryTransportError {
    enum class Kind { failure, cancelled, timedOut, network };

    Kind kind = Kind::network;
    SummaryFailure failure;
    std::string description;

    static SummaryTransportError of(SummaryFailure failure) { return {Kind::failure, std::move(failure), {}}; }
    static SummaryTransportError cancelled() { return {Kind::cancelled, {}, {}}; }
    static SummaryTransportError timedOut() { return {Kind::timedOut, {}, {}}; }
    static SummaryTransportError network(std::string description) { return {Kind::network, {}, std::move(description)}; }
};

using SummaryHTTPResult = SummaryResult<SummaryHTTPResponse, SummaryTransportError>;

/// The road of every remote summary request; replaceable in tests.
class SummaryHTTPTransport {
public:
    virtual ~SummaryHTTPTransport() = default;
    /// One request with the redirects the transport follows itself. Resumes
    /// on the caller's executor; cancelling the caller ends it as cancelled.
    virtual asio::awaitable<SummaryHTTPResult> send(SummaryHTTPRequest request) = 0;
};

}  // namespace sorvane::workspace
