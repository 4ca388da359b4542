#pragma once

#include "panels/core/FileSearchMatcher.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace sorvane::concurrency {
class Clock;
}

namespace sorvane::panels {

/// Lower-cased file extensions (without the dot) that count as Markdown.
const std::unordered_set<std::string>& markdownFileExtensions();

/// Folder names whose contents are never walked, compared case-sensitively.
const std::unordered_set<std::string>& skippedDirectoryNames();

/// Whether `path`'s lower-cased extension is a Markdown one.
bool hasMarkdownExtension(const std::filesystem::path& path);

/// A folder's path with "." and ".." components and trailing separators
/// removed, so that different spellings of one folder compare equal.
std::filesystem::path standardizedFolder(const std::filesystem::path& folder);

/// The Markdown files below project folders, prepared for matching. Walks
/// run on the worker pool; a folder's walk is reused for five seconds after
/// it finished, and requests that arrive while it runs share it. At most
/// eight folders stay cached (the oldest build goes first). Thread-safe.
class ProjectFileIndex {
public:
    struct Snapshot {
        std::filesystem::path root;  // standardized
        // Walk order; paths relative to root, without "." or ".." components.
        std::vector<FileSearchMatcher::Candidate> candidates;
        bool isTruncated = false;
        /// Per candidate, whether the file itself is a symbolic link; the
        /// walk fills it. Every other listed file's real path is the real
        /// root joined with its relative path, since the walk enters no
        /// linked folder. Empty when unknown.
        std::vector<bool> linkedFiles;
        /// The candidates' FileSearchMatcher::listingRanks(); the walk
        /// fills it. Empty when unknown.
        std::vector<std::uint32_t> listingRanks;
        bool operator==(const Snapshot&) const = default;
    };

    using Builder = std::function<Snapshot(const std::filesystem::path& root)>;

    static constexpr std::size_t kCandidateLimit = 20000;
    static constexpr int kMaxDepth = 12;
    /// A walk that visits this many entries ends as truncated.
    static constexpr std::size_t kVisitLimit = 200000;
    static constexpr std::size_t kCachedFolderLimit = 8;

    /// `builder` replaces the folder walk (tests count walks with it).
    explicit ProjectFileIndex(concurrency::Clock& clock, Builder builder = {});
    ~ProjectFileIndex();
    ProjectFileIndex(const ProjectFileIndex&) = delete;
    ProjectFileIndex& operator=(const ProjectFileIndex&) = delete;

    /// The instance every window shares, on the system clock.
    static ProjectFileIndex& shared();

    /// The folder's snapshot: the cached one when it is less than five
    /// seconds old, else the running walk's or a new walk's. Never fails; a
    /// folder that cannot be read gives an empty snapshot.
    std::shared_future<Snapshot> snapshot(const std::filesystem::path& folder);
    /// A new walk of the folder, started now whatever is cached or running:
    /// for a folder known to have changed. Later snapshot() calls share it
    /// instead of the cached walk.
    std::shared_future<Snapshot> freshSnapshot(const std::filesystem::path& folder);

    /// The walk itself, synchronous: Markdown files down to `maxDepth` folder
    /// levels, hidden names and skipped folders left out, links not followed
    /// into folders, at most `limit` files.
    static Snapshot buildSnapshot(const std::filesystem::path& root, std::size_t limit = kCandidateLimit,
                                  int maxDepth = kMaxDepth, std::size_t visitLimit = kVisitLimit);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace sorvane::panels
