#pragma once

#include "panels/core/FileSearchMatcher.h"
#include "panels/core/ProjectFileIndex.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace sorvane::panels {

/// The rows of the quick-open list: recent documents first, then matching
/// project files, each section under its heading, no file twice.
namespace FileSearchResults {

/// One file row. A project file's row points into the snapshot it came
/// from, which its list holds (or, for the plain-pointer rows(), which the
/// caller keeps alive): a list may hold 20,000 rows and is rebuilt on every
/// keystroke, so rows copy neither the candidate nor the root.
struct Entry {
    /// A recent document at `url`.
    Entry(std::filesystem::path url, FileSearchMatcher::Candidate candidate);
    /// A project file: `candidate` below `projectRoot`, both owned by `owner`
    /// (null when the caller keeps them alive).
    Entry(const std::filesystem::path& projectRoot, const FileSearchMatcher::Candidate& candidate,
          std::shared_ptr<const void> owner);

    /// The file opened when the row is chosen.
    std::filesystem::path url() const;
    /// Absent for recent documents.
    std::optional<std::filesystem::path> projectRoot() const;
    const FileSearchMatcher::Candidate& candidate() const { return *candidate_; }

    bool operator==(const Entry& other) const;

private:
    std::filesystem::path recentURL_;
    const std::filesystem::path* projectRoot_ = nullptr;
    const FileSearchMatcher::Candidate* candidate_ = nullptr;
    std::shared_ptr<const void> owner_;
};

struct Row {
    enum class Kind { file, recentHeading, filesHeading };
    Kind kind = Kind::file;
    std::optional<Entry> entry;  // file rows only

    static Row file(Entry entry) { return Row{Kind::file, std::move(entry)}; }
    static Row recentHeading() { return Row{Kind::recentHeading, std::nullopt}; }
    static Row filesHeading() { return Row{Kind::filesHeading, std::nullopt}; }
    bool isFile() const { return kind == Kind::file; }
    bool operator==(const Row&) const = default;
};

/// At most this many recent documents are listed for an empty query.
constexpr std::size_t kRecentLimitWithoutQuery = 10;

/// A file's identity for duplicates: links resolved as far as the path
/// exists, then standardized.
std::filesystem::path fileKey(const std::filesystem::path& path);

/// The rows for `query` as typed. Recent documents (`recentPaths`, most
/// recent first) are ranked by the query (absolute paths for path queries);
/// an empty query lists the first ten in their order and no project files.
/// Throws the task-cancellation error when `stop` is requested during
/// ranking.
std::vector<Row> rows(std::string_view query, const std::vector<std::filesystem::path>& recentPaths,
                      const ProjectFileIndex::Snapshot* snapshot, std::stop_token stop = {});
/// rows() whose project rows hold `snapshot`, for lists that outlive the
/// caller's hold on it.
std::vector<Row> rowsHoldingSnapshot(std::string_view query, const std::vector<std::filesystem::path>& recentPaths,
                                     std::shared_ptr<const ProjectFileIndex::Snapshot> snapshot,
                                     std::stop_token stop = {});

}  // namespace FileSearchResults

}  // namespace sorvane::panels
