#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// One repository as the GitHub REST API describes it; texts exactly as
/// received.
struct GitHubRepo {
    std::int64_t id = 0;
    std::optional<std::string> name;
    std::string fullName;
    std::optional<std::string> ownerLogin;
    std::optional<std::string> htmlURL;
    std::optional<std::string> description;
    std::optional<std::string> homepage;
    std::optional<std::string> language;
    std::optional<std::string> updatedAt;

    bool operator==(const GitHubRepo&) const = default;
};

/// One entry of a user's star list.
struct StarListItem {
    std::optional<std::string> starredAt;
    GitHubRepo repo;

    bool operator==(const StarListItem&) const = default;
};

/// The rate-limit figures of one response.
struct RateLimitInfo {
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> remaining;
    std::optional<std::int64_t> used;
    std::optional<std::chrono::system_clock::time_point> reset;

    bool operator==(const RateLimitInfo&) const = default;
};

/// One page of the star list.
struct StarListPage {
    std::vector<StarListItem> items;
    std::optional<std::string> nextURL;
    std::optional<RateLimitInfo> rateLimit;

    bool operator==(const StarListPage&) const = default;
};

/// The answer to a README request.
struct ReadmeResult {
    struct Content {
        std::string text;
        bool operator==(const Content&) const = default;
    };
    struct NotModified {
        bool operator==(const NotModified&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    using Kind = std::variant<Content, NotModified, NotFound>;

    Kind kind = NotFound{};
    std::optional<std::string> etag;
    std::optional<RateLimitInfo> rateLimit;

    bool operator==(const ReadmeResult&) const = default;
};

}  // namespace sorvane::workspace
