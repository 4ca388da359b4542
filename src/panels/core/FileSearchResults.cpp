/*
 * Builds the quick-open rows in two passes: recent documents are ranked or taken in order and
 * reduced to one row per file key, then ranked project files are added unless their key was
 * already listed. Both public functions end in buildRows and differ in whether an owner travels
 * into the project rows. An entry reads its candidate through a raw pointer, so either its owner
 * or the caller has to keep the target alive.
 */
#include "panels/core/FileSearchResults.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <system_error>

namespace sorvane::panels::FileSearchResults {

namespace fs = std::filesystem;

namespace {

// Uses the matcher's own trimming, so a query of nothing but trimmed characters takes the same
// path here as an empty one.
bool isBlank(std::string_view query)
{
    return FileSearchMatcher::prepareQuery(query).text.empty();
}

std::vector<Row> buildRows(std::string_view query, const std::vector<fs::path>& recentPaths,
                           const ProjectFileIndex::Snapshot* snapshot, std::shared_ptr<const void> owner,
                           std::stop_token stop);

}  // namespace

Entry::Entry(fs::path url, FileSearchMatcher::Candidate c) : recentURL_(std::move(url))
{
    // The candidate moves to the heap and its address is taken before the pointer is handed to
    // owner_. Copies of the entry share that object, so candidate_ stays valid in them too.
    auto owned = std::make_shared<const FileSearchMatcher::Candidate>(std::move(c));
    candidate_ = owned.get();
    owner_ = std::move(owned);
}

Entry::Entry(const fs::path& projectRoot, const FileSearchMatcher::Candidate& c, std::shared_ptr<const void> owner)
    : projectRoot_(&projectRoot), candidate_(&c), owner_(std::move(owner))
{
}

fs::path Entry::url() const
{
    return projectRoot_ ? *projectRoot_ / candidate_->relativePath : recentURL_;
}

std::optional<fs::path> Entry::projectRoot() const
{
    if (!projectRoot_) return std::nullopt;
    return *projectRoot_;
}

// Compares values, not addresses, so rows built from two different snapshots are equal when they
// describe the same file.
bool Entry::operator==(const Entry& other) const
{
    return url() == other.url() && candidate() == other.candidate() && projectRoot() == other.projectRoot();
}

fs::path fileKey(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    // When resolving fails, the path as given is still normalised, so a key exists for such files
    // too.
    if (error) resolved = path;
    return resolved.lexically_normal();
}

std::vector<Row> rows(std::string_view query, const std::vector<fs::path>& recentPaths,
                      const ProjectFileIndex::Snapshot* snapshot, std::stop_token stop)
{
    return buildRows(query, recentPaths, snapshot, nullptr, std::move(stop));
}

std::vector<Row> rowsHoldingSnapshot(std::string_view query, const std::vector<fs::path>& recentPaths,
                                     std::shared_ptr<const ProjectFileIndex::Snapshot> snapshot, std::stop_token stop)
{
    // The raw pointer must be read before the call: the order in which arguments are evaluated is
    // unspecified, and the move could empty snapshot first.
    const auto* raw = snapshot.get();
    return buildRows(query, recentPaths, raw, std::move(snapshot), std::move(stop));
}

namespace {

std::vector<Row> buildRows(std::string_view query, const std::vector<fs::path>& recentPaths,
                           const ProjectFileIndex::Snapshot* snapshot, std::shared_ptr<const void> owner,
                           std::stop_token stop)
{
    const bool hasQuery = !isBlank(query);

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
        // The limit counts distinct keys, so a repeated path does not use up one of the ten
        // places.
        if (!hasQuery && recentKeys.size() >= kRecentLimitWithoutQuery) break;
        // The first path to claim a key keeps its row, which is the better ranked one with a query
        // and the earlier one without.
        if (!recentKeys.insert(fileKey(recentPaths[i])).second) continue;
        if (result.empty()) result.push_back(Row::recentHeading());
        result.push_back(Row::file(Entry(recentPaths[i], recentCandidates[i])));
    }

    if (!hasQuery || !snapshot) return result;
    const auto ranked = FileSearchMatcher::rank(query, snapshot->candidates, stop, snapshot->listingRanks);
    // Resolving links costs system calls for every path component; files the
    // walk knows are no links resolve through the root alone, so a recent
    // document inside the real root is found by its relative path.
    const bool knowsLinks = snapshot->linkedFiles.size() == snapshot->candidates.size();
    std::unordered_set<std::string> recentInsideRoot;
    if (!recentKeys.empty() && knowsLinks) {
        const std::string realRoot = fileKey(snapshot->root).string();
        // The closing slash keeps sibling folders out: with root /a/proj, the key
        // /a/proj/src/m.cpp yields src/m.cpp, while /a/project2/x does not match. A root of /
        // already ends in one.
        const std::string prefix = realRoot.ends_with('/') ? realRoot : realRoot + '/';
        for (const auto& key : recentKeys) {
            const std::string& text = key.native();
            if (text.size() > prefix.size() && text.starts_with(prefix)) {
                recentInsideRoot.insert(text.substr(prefix.size()));
            }
        }
    }
    auto isRecent = [&](std::size_t i) {
        if (recentKeys.empty()) return false;
        const auto& relative = snapshot->candidates[i].relativePath;
        // The walk writes relative paths without "." or ".." components.
        if (knowsLinks && !snapshot->linkedFiles[i]) {
            return !recentInsideRoot.empty() && recentInsideRoot.contains(relative);
        }
        // Linked files, and all files when the link list does not fit the candidates, need the
        // full resolution to be compared with the recent keys.
        return recentKeys.contains(fileKey(snapshot->root / relative));
    };
    result.reserve(result.size() + ranked.size() + 1);
    bool headed = false;
    for (const std::size_t i : ranked) {
        if (isRecent(i)) continue;
        // The heading waits for the first file that is not recent, so a section without rows gets
        // no heading.
        if (!headed) {
            result.push_back(Row::filesHeading());
            headed = true;
        }
        result.push_back(Row::file(Entry(snapshot->root, snapshot->candidates[i], owner)));
    }
    return result;
}

}  // namespace

}  // namespace sorvane::panels::FileSearchResults
