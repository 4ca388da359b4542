/*
 * Fills the list of related documents for the open note in two passes. The first ranks by
 * discovery and summaries on a worker and shows a few results early; the second runs a semantic
 * search and merges its hits with that ranking. A RecommendationRun taken at the start decides
 * whether each result may still be published. The coroutine gives up its strong reference before
 * each wait, so a slow pass does not keep the workspace alive.
 */
#include "workspace/state/WorkspaceState.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "workspace/state/SearchRecordConstruction.h"

namespace sorvane::workspace {

namespace {

// Up to 12 links are ranked though only five are shown at first; the full ranking goes into the
// merge.
constexpr std::int64_t kLinkedCount = 12;
constexpr std::size_t kShownAtOnce = 5;
constexpr std::int64_t kQueryCharacters = 480;
constexpr std::int64_t kSemanticHits = 12;
constexpr std::int64_t kMergedCount = 5;

// The run's document is still the one shown, in the same library, with the
// same discovery and summaries.
struct RecommendationRun {
    std::string root;
    std::string documentID;
    std::int64_t discoveryGeneration = 0;
    std::int64_t revision = 0;

    bool isCurrent(const WorkspaceState& state) const
    {
        const auto& document = state.openDocument.get();
        return state.currentLibraryRootPath() == root && document && document->id == documentID &&
               state.discoveryGeneration == discoveryGeneration && state.recommendationRevision.get() == revision;
    }
};

}  // namespace

asio::awaitable<void> WorkspaceState::loadRecommendations(std::string documentID, std::stop_token stop)
{
    // Held only between suspensions.
    const std::weak_ptr<WorkspaceState> weak = weak_from_this();
    auto self = weak.lock();
    const auto root = currentLibraryRootPath();
    if (!root || !openDocument.get() || openDocument.get()->id != documentID || discoveryLoading.get()) co_return;

    const RecommendationRun run{*root, documentID, discoveryGeneration, recommendationRevision.get()};
    // The worker reads this unchanging copy, not the live discovery, which may be replaced
    // meanwhile.
    auto captured = std::make_shared<const LibraryDiscovery>(discovery.get());
    const SummaryTexts summaries(summaryTexts.get().begin(), summaryTexts.get().end());
    recommendationsLoading.set(true);
    const auto calls = dependencies_.indexCalls;

    // From here on `this` may be gone after a wait, so the code goes through `self` and the copies
    // taken above.
    self.reset();
    auto rank = [captured, summaries, documentID] {
        return RelatedRecommendation::recommendations(documentID, *captured, summaries, kLinkedCount);
    };
    auto links = co_await concurrency::runOn(concurrency::workerExecutor(), std::move(rank));
    self = weak.lock();
    if (!self || stop.stop_requested() || !run.isCurrent(*self)) co_return;
    // Three links are all shown; twelve are cut to the first five.
    self->recommendations.set(std::vector<RelatedRecommendation>(
        links.begin(), links.begin() + static_cast<std::ptrdiff_t>(std::min(links.size(), kShownAtOnce))));

    const auto note = captured->notes.find(documentID);
    if (auto semantic = self->semanticIndex; semantic && note != captured->notes.end()) {
        const auto summary = summaries.find(documentID);
        const std::string text = note->second.file.name + " " +
                                 (summary != summaries.end() ? summary->second : std::string()) + " " +
                                 note->second.excerpt;
        self.reset();
        auto found = co_await calls.semanticSearch(std::move(semantic), prefixOfCharacters(text, kQueryCharacters),
                                                   std::nullopt, SearchSort::relevance, kSemanticHits, 0);
        self = weak.lock();
        if (!self) co_return;
        // If the search fails, the list from the first pass stays.
        if (found && !stop.stop_requested() && run.isCurrent(*self)) {
            self->recommendations.set(RelatedRecommendation::semanticRecommendations(
                links, found->hits, documentID, *captured, kMergedCount));
        }
    }
    // An outdated run leaves the flag alone, as it may now belong to a newer run.
    if (run.isCurrent(*self)) self->recommendationsLoading.set(false);
}

}  // namespace sorvane::workspace
