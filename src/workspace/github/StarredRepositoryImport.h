#pragma once

#include "workspace/github/GitHubStarsClient.h"
#include "workspace/github/StarsFileStore.h"
#include "workspace/github/StarsImportValues.h"
#include "workspace/github/StarsManifest.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvane::workspace {

/// What one repository's step did.
struct StarsItemResult {
    StarsItemOutcome outcome;
    std::optional<StarsRenameRecord> rename;
    /// A new manifest item was stored.
    bool manifestChanged = false;
    /// A note was written or an old one deleted: until the new item is on
    /// disk, a crash would leave that file looking like someone else's.
    bool notesChanged = false;

    bool operator==(const StarsItemResult&) const = default;
};

/// Brings one starred repository's note up to date and records it in the
/// manifest. A note is replaced only while it still holds the bytes the
/// import wrote; anything else goes to an alternate name. A README withheld
/// for legal reasons (451) or refused because GitHub blocked the repository
/// (a 403 naming the block) is a failed outcome of this repository alone.
/// Throws the other README request errors, the cancellation error and write
/// errors other than destinationExists; those leave the manifest as it was.
asio::awaitable<StarsItemResult> importStarredRepository(StarListItem item, StarsManifest& manifest, StarsFileStore& store,
                                                         const GitHubStarsClient& client, std::optional<std::string> token,
                                                         std::function<std::chrono::system_clock::time_point()> now);

/// (owner, repository) of "owner/repository" when both pieces are safe names.
std::optional<std::pair<std::string, std::string>> splitRepositoryFullName(std::string_view fullName);
bool isSafeRepositoryNameComponent(std::string_view component);
std::string contentSHA256Hex(std::string_view bytes);
/// The ETag without surrounding quotes when it is a 40-digit hexadecimal SHA.
std::optional<std::string> readmeSHAFromETag(const std::optional<std::string>& etag);

}  // namespace sorvane::workspace
