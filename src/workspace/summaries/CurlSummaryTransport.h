#pragma once

#include "workspace/summaries/SummaryHTTPTransport.h"

#include <string>
#include <vector>

namespace sorvane::workspace {

/// The summary transport over libcurl. Every exchange runs on a thread of its
/// own and resumes the caller on its executor. The transport follows
/// redirects itself (at most 5, each one checked by the redirect rule); the
/// client never follows one. Before every exchange the host must pass the
/// redirect fence, and for plain http the connected peer must be a loopback
/// address, checked before any byte is sent. Only http and https; no cookies,
/// netrc, HSTS or alt-svc files; TLS always verified; no proxy for a loopback
/// host; never verbose, so neither the key nor a body reaches a log.
class CurlSummaryTransport final : public SummaryHTTPTransport {
public:
    /// Test seam: curl's "host:port:address" resolve entries and a CA file
    /// in place of the system's trust store. Empty in the application.
    struct Options {
        std::vector<std::string> resolve;
        std::string caFile;
    };

    static constexpr int kMaxRedirects = 5;

    CurlSummaryTransport() = default;
    explicit CurlSummaryTransport(Options options) : options_(std::move(options)) {}

    asio::awaitable<SummaryHTTPResult> send(SummaryHTTPRequest request) override;

    /// One request and its response, without redirect handling and without
    /// registering its host: a host outside the fence fails before any
    /// connection is opened.
    asio::awaitable<SummaryHTTPResult> exchange(SummaryHTTPRequest request) const;

private:
    Options options_;
};

}  // namespace sorvane::workspace
