/*
 * Builds canned GitHub API answers for a loopback HTTP server. Star items are joined into a page,
 * the page is wrapped as a JSON reply, and a list of replies becomes a route that plays them in
 * order.
 */
#pragma once

#include "support/LoopbackHttpServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::workspace::test {

using Reply = sorvane::test::LoopbackHttpServer::Response;

/// A route that answers with the scripted replies in order, repeating the
/// last one once the script is used up.
inline sorvane::test::LoopbackHttpServer::Route scripted(std::vector<Reply> replies) {
    struct Script {
        std::mutex mutex;
        std::vector<Reply> replies;
        std::size_t next = 0;
    };
    // Shared ownership lets copies of the route advance one common position.
    auto script = std::make_shared<Script>();
    script->replies = std::move(replies);
    return [script](const auto&) {
        std::lock_guard lock(script->mutex);
        // With two replies, successive requests get index 0, 1, 1 and so on. The list must hold at
        // least one reply, as size() - 1 would wrap round on an empty one.
        const auto index = std::min(script->next, script->replies.size() - 1);
        ++script->next;
        return script->replies[index];
    };
}

inline Reply json(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}, int status = 200) {
    headers.emplace_back("Content-Type", "application/json");
    return Reply{.status = status, .headers = std::move(headers), .body = std::move(body)};
}

/// One starred repository in the star media type's shape.
inline std::string starItem(long long id, const std::string& fullName, const std::string& starredAt = "2024-01-01T00:00:00Z") {
    // For octo/hello the owner is octo and the name hello. The values go in without JSON escaping,
    // so they must not contain quotes or backslashes.
    const auto slash = fullName.find('/');
    return R"({"starred_at":")" + starredAt + R"(","repo":{"id":)" + std::to_string(id) + R"(,"name":")" +
           fullName.substr(slash + 1) + R"(","full_name":")" + fullName + R"(","owner":{"login":")" +
           fullName.substr(0, slash) + R"("},"html_url":"https://github.com/)" + fullName +
           R"(","description":"About )" + fullName + R"(","homepage":null,"language":"C","updated_at":"2024-01-02T00:00:00Z"}})";
}

inline std::string starPage(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

}  // namespace sorvane::workspace::test
