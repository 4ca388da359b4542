#pragma once

#include <filesystem>
#include <optional>

namespace sorvane::app {

/// What became of a watched file after it was deleted, renamed or revoked.
struct FileWatcherMoveResolution {
    enum class Kind {
        /// The file now lives at `url`.
        followRename,
        /// A file exists again at the watched path (an atomic save).
        reloadOriginal,
        /// The file can no longer be followed.
        unavailable,
    };

    Kind kind = Kind::unavailable;
    /// The new place; empty unless followRename.
    std::filesystem::path url;

    static FileWatcherMoveResolution followRename(std::filesystem::path url) { return {Kind::followRename, std::move(url)}; }
    static FileWatcherMoveResolution reloadOriginal() { return {Kind::reloadOriginal, {}}; }
    static FileWatcherMoveResolution unavailable() { return {Kind::unavailable, {}}; }

    bool operator==(const FileWatcherMoveResolution&) const = default;
};

/// Decides the outcome for the watched `url`, given the path the file's open
/// descriptor refers to now (nothing when unknown): the watched path exists
/// again → reloadOriginal; else a different existing path → followRename;
/// else unavailable. Checks the file system; any thread.
FileWatcherMoveResolution resolveFileWatcherMove(const std::filesystem::path& url,
                                                 const std::optional<std::filesystem::path>& currentPath);

}  // namespace sorvane::app
