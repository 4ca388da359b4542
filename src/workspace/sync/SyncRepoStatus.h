#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// One changed path of git's status.
struct SyncFileChange {
    /// Index column then work-tree column; an unchanged column is a space,
    /// untracked files are "??".
    std::string statusCode;
    /// Repository-relative, exactly as git printed it.
    std::string path;
    /// The path before a rename or copy.
    std::optional<std::string> originPath;
    bool operator==(const SyncFileChange&) const = default;
};

/// What porcelain v2 status output says on its own.
struct ParsedPorcelainStatus {
    std::optional<std::string> branch;
    bool isDetached = false;
    bool isUnborn = false;
    std::vector<SyncFileChange> changes;
    bool operator==(const ParsedPorcelainStatus&) const = default;
};

/// A snapshot of the working tree before sync changes anything.
struct SyncRepoStatus {
    std::filesystem::path repositoryRoot;
    std::optional<std::string> branch;
    bool isDetached = false;
    bool isUnborn = false;
    std::optional<int> ahead;
    std::optional<int> behind;
    bool isIndexLocked = false;
    bool isMergeInProgress = false;
    bool isRebaseInProgress = false;
    bool isCherryPickInProgress = false;
    bool isRevertInProgress = false;
    bool isBisectInProgress = false;
    std::vector<SyncFileChange> changes;

    /// Parses `git status --porcelain=v2 --branch -z --untracked-files=all`;
    /// malformed records are skipped, invalid UTF-8 becomes U+FFFD.
    static ParsedPorcelainStatus parsePorcelain(std::string_view output);

    /// Entries with one of the unmerged codes DD AU UD UA DU AA UU.
    std::vector<SyncFileChange> unmergedChanges() const;
    /// Entries staged in the index: not unmerged, not untracked, index
    /// column not a space.
    std::vector<SyncFileChange> stagedChanges() const;

    bool operator==(const SyncRepoStatus&) const = default;
};

bool isUnmergedStatusCode(std::string_view code);

}  // namespace sorvane::workspace
