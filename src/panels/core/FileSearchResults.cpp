#include "panels/core/FileSearchResults.h"

#include <set>
#include <system_error>

namespace sorvane::panels::FileSearchResults {

namespace fs = std::filesystem;

namespace {

bool isBlank(std::string_view query)
{
    return FileSearchMatcher::prepareQuery(query).text.empty();
}

}  // namespace

Entry::Entry(fs::path url, FileSearchMatcher::Candidate c) : candidate(std::move(c)), recentURL_(std::move(url)) {}

Entry::Entry(std::shared_ptr<const fs::path> projectRoot, FileSearchMatcher::Candidate c)
    : candidate(std::move(c)), projectRoot_(std::move(projectRoot))
{
}

fs::path Entry::url() const
{
    return projectRoot_ ? *projectRoot_ / candidate.relativePath : recentURL_;
}

std::optional<fs::path> Entry::projectRoot() const
{
    if (!projectRoot_) return std::nullopt;
    return *projectRoot_;
}

bool Entry::operator==(const Entry& other) const
{
    return url() == other.url() && candidate == other.candidate && projectRoot() == other.projectRoot();
}

fs::path fileKey(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = path;
    return resolved.lexically_normal();
}

std::vector<Row> rows(std::string_view query, const std::vector<fs::path>& recentPaths,
                      const ProjectFileIndex::Snapshot* snapshot, std::stop_token stop)
{
    const bool hasQuery = !isBlank(query);

    std::vector<Entry> recent;
    recent.reserve(recentPaths.size());
    std::vector<FileSearchMatcher::Candidate> recentCandidates;
    for (const auto& path : recentPaths) recentCandidates.emplace_back(path.string());

    std::vector<std::size_t> order;
    if (hasQuery) {
        order = FileSearchMatcher::rank(query, recentCandidates, stop);
    } else {
        for (std::size_t i = 0; i < recentPaths.size(); ++i) order.push_back(i);
    }

    std::set<fs::path> recentKeys;
    std::vector<Row> result;
    for (const std::size_t i : order) {
        if (!hasQuery && recentKeys.size() >= kRecentLimitWithoutQuery) break;
        if (!recentKeys.insert(fileKey(recentPaths[i])).second) continue;
        if (result.empty()) result.push_back(Row::recentHeading());
        result.push_back(Row::file(Entry(recentPaths[i], recentCandidates[i])));
    }

    if (!hasQuery || !snapshot) return result;
    const auto ranked = FileSearchMatcher::rank(query, snapshot->candidates, stop);
    // Resolving links costs system calls for every path component; files the
    // walk knows are no links resolve through the root alone.
    const bool knowsLinks = snapshot->linkedFiles.size() == snapshot->candidates.size();
    const fs::path realRoot = recentKeys.empty() || !knowsLinks ? fs::path() : fileKey(snapshot->root);
    auto keyOf = [&](std::size_t i, const fs::path& url) {
        if (knowsLinks && !snapshot->linkedFiles[i]) {
            return (realRoot / snapshot->candidates[i].relativePath).lexically_normal();
        }
        return fileKey(url);
    };
    const auto root = std::make_shared<const fs::path>(snapshot->root);
    result.reserve(result.size() + ranked.size() + 1);
    bool headed = false;
    for (const std::size_t i : ranked) {
        const auto& candidate = snapshot->candidates[i];
        if (!recentKeys.empty() && recentKeys.contains(keyOf(i, snapshot->root / candidate.relativePath))) continue;
        if (!headed) {
            result.push_back(Row::filesHeading());
            headed = true;
        }
        result.push_back(Row::file(Entry(root, candidate)));
    }
    return result;
}

}  // namespace sorvane::panels::FileSearchResults
