/*
 * Turns the query, route and media choice into rows, totals and counts per kind. With text in the
 * query, runSearch spawns queryTask, which asks the hybrid engine if there is one and the plain
 * index otherwise, then hands the answer to publishRows. That in turn starts the counts for each
 * kind. With no text, the stars page lists files straight from the tree and other pages are
 * cleared. Answers can arrive late, so a stop token and the values captured at the start decide
 * whether they are still published.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/state/detail/WorkspaceText.h"
#include "workspace/state/detail/WorkspaceUUID.h"

#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <system_error>

namespace sorvane::workspace {

namespace {

// Caps the rows only; searchTotalMatched carries the total that the search reports, which can be
// higher.
constexpr std::int64_t kRowLimit = 100;
constexpr std::string_view kSearchFailedPrefix = "搜索失败：";

// The tasks publish their results themselves, so there is nothing to take from the outcome.
void ignoreOutcome(concurrency::TaskOutcome<void>) {}

// An empty optional means no restriction by kind, which is how `all` reaches every record.
std::optional<std::set<SearchRecordKind>> kindFilter(WorkspaceMedia media)
{
    switch (media) {
    case WorkspaceMedia::all: return std::nullopt;
    case WorkspaceMedia::document: return std::set{SearchRecordKind::document};
    case WorkspaceMedia::image: return std::set{SearchRecordKind::image};
    case WorkspaceMedia::video: return std::set{SearchRecordKind::video};
    }
    return std::nullopt;
}

// What a query captured at its start, to tell whether its answer still belongs.
struct QueryStamp {
    std::int64_t generation = 0;
    std::string queryID;
    std::shared_ptr<SearchIndexActor> index;
    std::optional<std::string> rootPath;
};

// The stop token alone covers cancellation; the other fields catch a new library session, a newer
// query or a replaced index. The index is compared by pointer, so a rebuilt one counts as
// different even for the same root.
bool stillPublishes(const WorkspaceState& state, const QueryStamp& stamp, const std::stop_token& stop)
{
    return !stop.stop_requested() && state.librarySessionGeneration == stamp.generation &&
           state.currentQueryGeneration == stamp.queryID && state.searchIndex == stamp.index &&
           state.searchIndexRootPath == stamp.rootPath;
}

// Totals and rows are set before the state turns Ready, so whoever reacts to Ready finds them in
// place. A template, because the hybrid and the plain search return their hits in different
// containers.
template <class Hits>
void publishRows(WorkspaceState& state, const Hits& hits, std::int64_t total, bool approximate)
{
    std::vector<SearchHitDisplay> rows;
    rows.reserve(hits.size());
    for (const auto& hit : hits) rows.push_back(searchHitDisplay(hit));
    state.searchTotalMatched.set(total);
    state.searchTotalIsApproximate.set(approximate);
    state.searchHits.set(std::move(rows));
    state.searchState.set({WorkspaceSearchState::Ready{}});
    // The hits are the list only on the search and stars pages. A query
    // refreshed while a note is read leaves the selection on that note: the
    // reader follows the selected file.
    const auto route = state.route.get();
    // Read back from searchHits, since `rows` has been moved from.
    if (!state.searchHits.get().empty() && (route == WorkspaceRoute::search || route == WorkspaceRoute::stars))
        state.selectedID.set(state.searchHits.get().front().id);
    state.refreshSearchKindCounts();
}

asio::awaitable<void> queryTask(std::weak_ptr<WorkspaceState> weak, std::shared_ptr<HybridSearchEngine> engine,
                                std::string query, std::optional<SearchFilter> filter, SearchSort sort,
                                QueryStamp stamp, IndexServiceCalls calls, std::stop_token stop)
{
    // Cancellation is checked where it matters, never by a throwing await.
    co_await asio::this_coro::throw_if_cancelled(false);
    if (engine) {
        auto response = co_await calls.hybridSearch(std::move(engine), std::move(query), std::move(filter), sort,
                                                    kRowLimit, 0);
        auto state = weak.lock();
        if (!state || !stillPublishes(*state, stamp, stop)) co_return;
        // A keyword error fails the whole query; hits in the same response are not shown.
        if (response.keywordError) {
            state->searchState.set({WorkspaceSearchState::Failed{std::string(kSearchFailedPrefix) + *response.keywordError}});
            co_return;
        }
        publishRows(*state, response.hits, response.totalMatched, response.totalMatchedIsApproximate);
        co_return;
    }
    // Declared outside the try so that it outlives it. Past the catch it is always filled, and
    // `!*response` then tests the result inside for an error.
    std::optional<SearchResult<SearchResponse>> response;
    try {
        response = co_await calls.search(stamp.index, std::move(query), std::move(filter), sort, kRowLimit, 0);
    } catch (const std::system_error&) {
        co_return;  // the task was cancelled
    }
    auto state = weak.lock();
    if (!state) co_return;
    if (!*response) {
        const auto& error = response->error();
        // A cancelled search is not shown as a failure; the state stays as it is.
        if (error.is<SearchError::Cancelled>()) co_return;
        if (!stop.stop_requested() && state->librarySessionGeneration == stamp.generation &&
            state->currentQueryGeneration == stamp.queryID) {
            state->searchState.set({WorkspaceSearchState::Failed{std::string(kSearchFailedPrefix) + error.description()}});
        }
        co_return;
    }
    if (!stillPublishes(*state, stamp, stop)) co_return;
    const auto& value = response->value();
    publishRows(*state, value.hits, value.totalMatched, value.isTotalMatchedApproximate);
}

// Counts the four choices one after another and publishes them together at the end, so a partly
// filled map is never shown.
asio::awaitable<void> kindCountTaskBody(std::weak_ptr<WorkspaceState> weak, std::string query, std::int64_t generation,
                                        std::string queryID, std::stop_token stop)
{
    // Cancellation is checked where it matters, never by a throwing await.
    co_await asio::this_coro::throw_if_cancelled(false);
    std::map<WorkspaceMedia, std::int64_t> counts;
    bool approximate = false;
    for (const auto kind : {WorkspaceMedia::all, WorkspaceMedia::document, WorkspaceMedia::image, WorkspaceMedia::video}) {
        if (stop.stop_requested()) co_return;
        // Zero stands if the workspace is gone; the check after the loop then drops the whole map.
        std::pair<std::int64_t, bool> counted{0, false};
        if (auto state = weak.lock()) {
            auto count = state->countSearchMatches(query, kindFilter(kind));
            state.reset();
            counted = co_await std::move(count);
        }
        counts[kind] = counted.first;
        // One flag serves all four counts: a single approximate count marks them all as
        // approximate.
        approximate = approximate || counted.second;
    }
    auto state = weak.lock();
    if (!state || stop.stop_requested() || state->librarySessionGeneration != generation ||
        state->currentQueryGeneration != queryID) {
        co_return;
    }
    state->searchKindCounts.set(std::move(counts));
    state->searchKindCountsApproximate.set(approximate);
}

}  // namespace

// Does nothing for the sample library or before an index exists, which leaves the current rows
// standing.
void WorkspaceState::runSearch()
{
    if (usingSample.get()) return;
    if (!searchIndex) return;
    const auto capturedRoute = route.get();
    QueryStamp stamp{librarySessionGeneration, {}, searchIndex, searchIndexRootPath};
    // Cancelled before the branches, so emptying the query also stops a search that is still
    // running.
    searchTask.cancel();
    const std::string trimmed(detail::trimmedWhitespaceAndNewlines(query.get()));

    if (!trimmed.empty()) {
        const auto kinds = kindFilter(media.get());
        std::optional<SearchFilter> filter;
        std::string prefix;
        if (capturedRoute == WorkspaceRoute::stars) {
            // front() needs at least one prefix to be returned here.
            const auto prefixes = starsFolderPrefixes();
            // Slashes are stripped from both ends: `/a/b/` becomes `a/b`. A prefix of slashes
            // alone ends up empty, and the search then has no folder restriction.
            std::string_view first = prefixes.front();
            while (!first.empty() && first.front() == '/') first.remove_prefix(1);
            while (!first.empty() && first.back() == '/') first.remove_suffix(1);
            prefix = std::string(first);
        }
        if (!prefix.empty()) {
            filter = SearchFilter{kinds, prefix, std::nullopt, std::nullopt};
        } else if (kinds) {
            filter = SearchFilter{kinds, std::nullopt, std::nullopt, std::nullopt};
        }
        const auto sort = sortByDate.get() ? SearchSort::mostRecent : SearchSort::relevance;
        // A fresh id for each run, even for the same text, makes answers to earlier runs fail
        // stillPublishes. The stamp has to receive it before the lambda below copies the stamp.
        currentQueryGeneration = detail::newUUID();
        stamp.queryID = currentQueryGeneration;
        // Everything is captured by value: the task outlives this call, and later changes to the
        // sort or engine must not affect a query already started.
        auto body = [weak = weak_from_this(), engine = hybridEngine, trimmed, filter, sort, stamp,
                     calls = dependencies_.indexCalls](std::stop_token stop) {
            return queryTask(weak, engine, trimmed, filter, sort, stamp, calls, std::move(stop));
        };
        searchTask = concurrency::spawnTask(main_.executor(), std::move(body), &ignoreOutcome);
        return;
    }

    // An empty query on the stars page lists the files from the tree, without asking the index.
    if (capturedRoute == WorkspaceRoute::stars) {
        const auto prefixes = starsFolderPrefixes();
        std::vector<LibraryFile> files;
        if (const auto& snapshot = libraryTree.get()) libraryFiles(snapshot->children, files);
        std::vector<SearchHitDisplay> rows;
        for (const auto& file : files) {
            for (const auto& prefix : prefixes) {
                if (file.id.starts_with(prefix)) {
                    rows.push_back(searchHitDisplay(file));
                    // Stops at the first match, so a file under two overlapping prefixes is listed
                    // once.
                    break;
                }
            }
        }
        // Taken before `rows` is moved away. With no rows the id is empty, which clears the
        // selection.
        const std::string first = rows.empty() ? std::string() : rows.front().id;
        searchTotalMatched.set(static_cast<std::int64_t>(rows.size()));
        searchHits.set(std::move(rows));
        searchTotalIsApproximate.set(false);
        searchKindCounts.set({});
        searchKindCountsApproximate.set(false);
        searchState.set({WorkspaceSearchState::Ready{}});
        selectedID.set(first);
        return;
    }

    // On other pages an empty query gives an empty, Ready list and leaves the selection as it was.
    searchHits.set({});
    searchTotalMatched.set(0);
    searchTotalIsApproximate.set(false);
    searchKindCounts.set({});
    searchKindCountsApproximate.set(false);
    searchState.set({WorkspaceSearchState::Ready{}});
}

void WorkspaceState::refreshSearchKindCounts()
{
    const std::string trimmed(detail::trimmedWhitespaceAndNewlines(query.get()));
    if (trimmed.empty()) {
        searchKindCounts.set({});
        searchKindCountsApproximate.set(false);
        return;
    }
    kindCountTask.cancel();
    // Carries the id of the query it belongs to, so kindCountTaskBody can drop counts that finish
    // after a newer query has begun.
    auto body = [weak = weak_from_this(), trimmed, generation = librarySessionGeneration,
                 queryID = currentQueryGeneration](std::stop_token stop) {
        return kindCountTaskBody(weak, trimmed, generation, queryID, std::move(stop));
    };
    kindCountTask = concurrency::spawnTask(main_.executor(), std::move(body), &ignoreOutcome);
}

// Asks for a single row, as only the total is used. A keyword error from the hybrid engine falls
// back to the plain index, and if that fails as well, or there is none, the count is an
// exact-looking 0.
asio::awaitable<std::pair<std::int64_t, bool>> WorkspaceState::countSearchMatches(
    std::string query, std::optional<std::set<SearchRecordKind>> kinds)
{
    const std::weak_ptr<WorkspaceState> weak = weak_from_this();
    const auto calls = dependencies_.indexCalls;
    std::optional<SearchFilter> filter;
    if (kinds) filter = SearchFilter{std::move(kinds), std::nullopt, std::nullopt, std::nullopt};
    if (auto engine = hybridEngine) {
        // The query and filter are passed without moving, because the plain search below may still
        // need them.
        auto response = co_await calls.hybridSearch(std::move(engine), query, filter, SearchSort::relevance, 1, 0);
        if (!response.keywordError) co_return std::pair{response.totalMatched, response.totalMatchedIsApproximate};
        // searchIndex is a member, so it must not be read if the workspace went away during the
        // wait.
        if (weak.expired()) co_return std::pair<std::int64_t, bool>{0, false};
    }
    if (auto index = searchIndex) {
        try {
            auto response = co_await calls.search(std::move(index), std::move(query), std::move(filter),
                                                  SearchSort::relevance, 1, 0);
            if (response) co_return std::pair{response->totalMatched, response->isTotalMatchedApproximate};
        } catch (const std::system_error&) {
        }
    }
    co_return std::pair<std::int64_t, bool>{0, false};
}

// Applies the same prefix rule as the empty-query list in runSearch, so the number matches the
// rows shown there.
std::int64_t WorkspaceState::starredFileCount() const
{
    const auto& snapshot = libraryTree.get();
    if (!snapshot) return 0;
    const auto prefixes = starsFolderPrefixes();
    std::vector<LibraryFile> files;
    libraryFiles(snapshot->children, files);
    std::int64_t count = 0;
    for (const auto& file : files) {
        for (const auto& prefix : prefixes) {
            if (file.id.starts_with(prefix)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// Empty when the selection is not among the rows, for example when a query was refreshed while
// another note is being read.
std::optional<SearchHitDisplay> WorkspaceState::selectedSearchHit() const
{
    for (const auto& row : searchHits.get()) {
        if (row.id == selectedID.get()) return row;
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace
