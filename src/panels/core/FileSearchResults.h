#pragma once

#include "panels/core/FileSearchMatcher.h"
#include "panels/core/ProjectFileIndex.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace sorvane::panels {

/// The rows of the quick-open list: recent documents first, then matching
/// project files, each section under its heading, no file twice.
namespace FileSearchResults {

struct Entry {
    std::filesystem::path url;  // the file opened when the row is chosen
    FileSearchMatcher::Candidate candidate;
    std::optional<std::filesystem::path> projectRoot;  // absent for recent documents
    bool operator==(const Entry&) const = default;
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

}  // namespace FileSearchResults

}  // namespace sorvane::panels
