#pragma once

#include "workspace/github/GitHubValues.h"
#include "workspace/github/StarsHTTPTransport.h"
#include "workspace/github/StarsImportError.h"
#include "workspace/github/StarsRequestPolicy.h"
#include "workspace/github/StarsTokenProvider.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The GitHub REST API base address the import uses.
inline constexpr std::string_view kGitHubAPIBaseURL = "https://api.github.com";

/// Wall-clock time and sleeping as the client sees them; tests inject both.
struct StarsClientTiming {
    std::function<std::chrono::system_clock::time_point()> now;
    /// Cancellable: a cancelled sleep throws the cancellation error.
    std::function<asio::awaitable<void>(std::chrono::duration<double>)> sleep;
    /// A jitter in [0, 0.25] for each backoff.
    std::function<double()> jitter;

    /// The system clock, the steady clock's timers and the system random source.
    static StarsClientTiming system();
};

/// The only code that speaks the GitHub REST API for the stars import: the
/// star list page by page and conditional README requests, through one
/// request loop that keeps the token to the API's own origin, checks every
/// target before sending to it, follows redirects itself, retries server
/// errors and waits out rate limits. Immutable; state lives in each call.
/// Failures throw StarsImportFailure or the cancellation error.
/// Whether an error is GitHub's refusal of a repository it has blocked for
/// its terms (DMCA, abuse): a README 403 whose message says "Repository
/// access blocked" in any letter case. Such a refusal concerns that one
/// repository, not the token or the account.
bool isRepositoryAccessBlocked(const StarsImportError& error);

class GitHubStarsClient {
public:
    using RateLimitWaitCallback = std::function<void(double seconds, const std::string& explanation)>;

    GitHubStarsClient(std::shared_ptr<StarsHTTPTransport> transport, std::string baseURL,
                      std::shared_ptr<StarsTokenProvider> tokenProvider, StarsRequestPolicy policy,
                      RateLimitWaitCallback onRateLimitWait, StarsClientTiming timing = StarsClientTiming::system());

    asio::awaitable<StarListPage> starListPage(std::string username, int perPage) const;
    asio::awaitable<StarListPage> starListPage(std::string url) const;
    asio::awaitable<ReadmeResult> readme(std::string owner, std::string repo, std::optional<std::string> etag) const;

    static std::optional<RateLimitInfo> parseRateLimit(const StarsHTTPResponse& response);
    /// Relation name (lower case) to URL, the later of two equal names winning.
    static std::map<std::string, std::string> parseLinkHeader(std::string_view header);
    /// Star items, or plain repositories wrapped as items; malformedResponse otherwise.
    static std::vector<StarListItem> decodeStarList(std::string_view body);

    const std::string& baseURL() const { return baseURL_; }

private:
    asio::awaitable<StarsHTTPResponse> send(std::string url, std::string accept, std::optional<std::string> etag) const;
    asio::awaitable<StarListPage> fetchStarListPage(std::string url, std::optional<std::string> username) const;
    void validateTarget(const std::string& url) const;
    bool mayCarryToken(const std::string& url) const;
    std::optional<std::string> requestURL(std::string_view path, std::string_view query) const;
    double backoff(int attempt) const;

    std::shared_ptr<StarsHTTPTransport> transport_;
    std::string baseURL_;
    std::shared_ptr<StarsTokenProvider> tokenProvider_;
    StarsRequestPolicy policy_;
    RateLimitWaitCallback onRateLimitWait_;
    StarsClientTiming timing_;
};

}  // namespace sorvane::workspace
