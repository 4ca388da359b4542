/*
 * Opens, connects and closes the keyword index and the semantic index of a library, and starts the
 * drain that writes changes to them. Opening tears down the old indexes, waits for earlier work on
 * the same root, publishes the new keyword index, then starts progress reports and semantic
 * activation and queues the whole tree. The tasks hold the state weakly: after a suspension they
 * lock it again and compare generation, token or drain id before they write to it. Closes run as
 * tasks of their own, and their ends are recorded by root path so that the next open can wait for
 * them.
 */
#include "workspace/state/WorkspaceState.h"

#include "platform/log/Logger.h"
#include "platform/paths/XdgPaths.h"
#include "workspace/state/detail/WorkspaceUUID.h"

#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <system_error>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoFTS5Text = "无法打开搜索索引（FTS5 不可用）。";
constexpr std::string_view kOpenFailedPrefix = "无法打开搜索索引：";

// Only an SQLite without full-text search is told as FTS5; a locked, foreign
// or unreadable index says what went wrong.
std::string openFailureText(const SearchOpenError& error)
{
    const auto* search = std::get_if<SearchError>(&error);
    if (search && search->is<SearchError::Fts5Unavailable>()) return std::string(kNoFTS5Text);
    return std::string(kOpenFailedPrefix) + describe(error);
}

const platform::Logger& indexLog()
{
    static const platform::Logger logger{platform::appSubsystem(), "workspace-index"};
    return logger;
}

// For tasks that write their results into the state themselves, so their completion has nothing
// left to do.
void ignoreOutcome(concurrency::TaskOutcome<void>) {}

// The index is taken by value so that the coroutine keeps it alive until the close ends; the state
// drops its own pointer right after starting this.
asio::awaitable<void> closeKeyword(IndexServiceCalls calls, std::shared_ptr<SearchIndexActor> index)
{
    co_await calls.close(std::move(index));
}

asio::awaitable<void> closeSemantic(IndexServiceCalls calls, std::shared_ptr<SemanticIndexActor> index)
{
    co_await calls.semanticClose(std::move(index));
}

using CloseTasks = std::map<std::string, concurrency::TaskHandle>;
using CloseEnds = std::map<std::string, std::shared_ptr<detail::TaskCompletion>>;

// A close task whose end is recorded for the next open of `rootPath`; the
// entry goes when the close ends, unless a newer close replaced it.
template <class Index, class Close>
void recordClose(WorkspaceState& state, CloseTasks WorkspaceState::*tasks, CloseEnds WorkspaceState::*ends,
                 const std::string& rootPath, std::shared_ptr<Index> index, Close close)
{
    auto end = std::make_shared<detail::TaskCompletion>();
    auto body = close(state.dependencies().indexCalls, std::move(index));
    auto done = [end, weak = state.weak_from_this(), tasks, ends, rootPath](concurrency::TaskOutcome<void>) {
        // Finished before the state is looked up, so a waiting open goes on even if the state is
        // gone or a newer close has taken the entry.
        end->finish();
        if (auto owner = weak.lock()) {
            auto& recorded = (*owner).*ends;
            // Compared by identity, not by path alone: if a root is closed, opened and closed
            // again, the first close may end while the entry already belongs to the second, and
            // erasing it would let the next open start too early.
            if (auto found = recorded.find(rootPath); found != recorded.end() && found->second == end) {
                recorded.erase(found);
                ((*owner).*tasks).erase(rootPath);
            }
        }
    };
    (state.*ends)[rootPath] = end;
    (state.*tasks)[rootPath] = concurrency::spawnTask(state.mainLoop().executor(), std::move(body), std::move(done));
}

// Opens the keyword index of one root and publishes it in the state. The arguments are values
// because the coroutine outlives the call that made it.
asio::awaitable<void> openIndexTask(std::weak_ptr<WorkspaceState> weak, std::string rootPath, std::int64_t generation,
                                    std::vector<std::shared_ptr<detail::TaskCompletion>> earlierEnds,
                                    std::stop_token stop)
{
    // Cancellation is checked where it matters, never by a throwing await.
    co_await asio::this_coro::throw_if_cancelled(false);
    // The database of a root is opened by one connection at a time: wait for
    // the close of the last index of this root and for an earlier open of it
    // that may still be running on a worker.
    for (const auto& end : earlierEnds) co_await end->wait();
    auto state = weak.lock();
    // The library may have changed during the wait; leaving here saves opening a database nobody
    // wants.
    if (!state || state->librarySessionGeneration != generation) co_return;
    auto open = state->dependencies().openSearchIndex;
    auto calls = state->dependencies().indexCalls;
    // Released before the long await, so that an open on a worker does not keep a closed window's
    // state alive.
    state.reset();

    // The database is opened on a worker: a migration of a large index
    // would otherwise hold up the window.
    auto opened = co_await open(WorkspaceState::applicationSupportDirectory(), rootPath);
    state = weak.lock();
    if (!opened) {
        indexLog().error("The search index of {} did not open: {}", rootPath, describe(opened.error()));
        // The failure is logged in any case but shown only if its library session is still the
        // current one, or it would overwrite the search state of another library.
        if (state && state->librarySessionGeneration == generation) {
            state->searchState.set({WorkspaceSearchState::Failed{openFailureText(opened.error())}});
        }
        co_return;
    }
    auto index = std::move(opened).value();
    if (!state) co_return;
    // A later open or teardown cancelled this one while it was opening.
    if (state->librarySessionGeneration != generation || stop.stop_requested()) {
        state.reset();
        co_await calls.close(std::move(index));
        co_return;
    }
    // The index and its path must be set before the calls below: enqueueIndexChanges returns at
    // once without them, and semantic activation needs the keyword index when it publishes.
    state->searchIndex = index;
    state->searchIndexRootPath = rootPath;
    state->observeSearchIndexProgress(index, rootPath);
    state->activateSemanticIndex(rootPath);
    std::vector<std::string> ids;
    if (const auto& snapshot = state->libraryTree.get()) {
        std::vector<LibraryFile> files;
        libraryFiles(snapshot->children, files);
        ids.reserve(files.size());
        for (auto& file : files) ids.push_back(std::move(file.id));
    }
    // Queues every file of the tree with the reconcile flag, so the first pass of the drain hands
    // the records of the whole library to a reconcile instead of an upsert.
    state->enqueueIndexChanges(ids, {}, true);
}

asio::awaitable<void> observeProgressTask(std::weak_ptr<WorkspaceState> weak, std::shared_ptr<SearchIndexActor> index,
                                          std::string rootPath, std::int64_t generation, IndexServiceCalls calls)
{
    // Cancellation is checked where it matters, never by a throwing await.
    co_await asio::this_coro::throw_if_cancelled(false);
    auto stream = co_await calls.progressUpdates(std::move(index));
    // Only the stream is held from here on, so it ends when the index goes.
    index.reset();
    if (!stream) co_return;
    for (;;) {
        std::optional<SearchIndexProgress> progress;
        try {
            progress = co_await stream->next();
        } catch (const std::system_error&) {
            co_return;  // cancelled
        }
        // An empty value means the stream has ended.
        if (!progress) co_return;
        // Locked anew for each report and released at the end of the round, so waiting for the
        // next report does not keep the state alive.
        auto state = weak.lock();
        if (!state || state->librarySessionGeneration != generation || state->searchIndexRootPath != rootPath) co_return;
        if (progress->phase == SearchIndexProgress::Phase::idle) {
            // Idle only ends a running Indexing state. A Failed state set by the drain stays
            // visible when the idle report comes after it.
            if (std::holds_alternative<WorkspaceSearchState::Indexing>(state->searchState.get().value)) {
                state->searchState.set({WorkspaceSearchState::Ready{}});
            }
        } else {
            state->searchState.set({WorkspaceSearchState::Indexing{progress->completed, progress->total}});
        }
    }
}

// Identifies one semantic activation. It is current while the library session, the provider epoch
// and the activation id all still match; a second activation in the same session with the same
// provider differs by its id alone.
struct ActivationToken {
    std::int64_t generation = 0;
    std::int64_t epoch = 0;
    std::string activationID;

    bool isCurrent(const WorkspaceState& state) const
    {
        return state.librarySessionGeneration == generation && state.semanticProviderEpoch == epoch &&
               state.semanticActivationID == activationID;
    }
};

asio::awaitable<void> activateSemanticTask(std::weak_ptr<WorkspaceState> weak, std::string rootPath,
                                           ActivationToken token, std::shared_ptr<detail::TaskCompletion> closeEnd,
                                           SemanticIndexActor::Provider provider, std::stop_token stop)
{
    // Cancellation is checked where it matters, never by a throwing await.
    co_await asio::this_coro::throw_if_cancelled(false);
    if (weak.expired()) co_return;
    if (closeEnd) co_await closeEnd->wait();
    auto state = weak.lock();
    // Checked after the wait, since a newer activation may have begun while the old index was
    // closing.
    if (!state || !token.isCurrent(*state)) co_return;
    auto make = state->dependencies().makeSemanticIndex;
    auto calls = state->dependencies().indexCalls;
    state.reset();

    auto made = co_await make(WorkspaceState::applicationSupportDirectory(), rootPath, provider);
    state = weak.lock();
    if (!made) {
        indexLog().error("The semantic index of {} did not open: {}", rootPath, made.error().description());
        // Only the current activation may clear the flag; a late failure of a replaced one would
        // otherwise switch off what its successor has set.
        if (state && !stop.stop_requested() && token.isCurrent(*state)) state->semanticAvailable.set(false);
        co_return;
    }
    auto index = std::move(made).value();
    if (!state) co_return;
    if (!token.isCurrent(*state) || state->libraryIdentity->rootPath() != rootPath) {
        state.reset();
        // The state holds no pointer to this index yet, so its close has to happen here.
        co_await calls.semanticClose(std::move(index));
        co_return;
    }
    state.reset();

    auto provided = co_await calls.setProvider(index, provider);
    state = weak.lock();
    if (!provided) {
        indexLog().error("The semantic index of {} did not take its provider: {}", rootPath,
                         provided.error().description());
        if (state && !stop.stop_requested() && token.isCurrent(*state)) state->semanticAvailable.set(false);
        co_return;  // released without a close
    }
    if (!state) co_return;
    // tearDownIndexes changes no part of the token, so the token can still match after a teardown.
    // The check for a keyword index catches that case, and the hybrid engine needs both indexes
    // anyway.
    if (token.isCurrent(*state) && state->searchIndex) {
        state->semanticIndex = index;
        state->recommendationRevision.set(state->recommendationRevision.get() + 1);
        state->hybridEngine = state->dependencies().makeHybridEngine(state->searchIndex, index);
        state->semanticAvailable.set(true);
        // Makes the drain compare the semantic index with the whole library. The flag is set
        // before the start because a drain that is already running sees it in its loop condition,
        // while startIndexDrain then does nothing.
        state->semanticNeedsFullReconcile = true;
        state->startIndexDrain();
        co_return;
    }
    state.reset();
    co_await calls.semanticClose(std::move(index));
}

// The drain holds the state only between its suspensions.
asio::awaitable<void> runIndexDrain(std::weak_ptr<WorkspaceState> weak, std::string drainID, std::stop_token stop)
{
    auto state = weak.lock();
    if (!state) co_return;
    co_await asio::this_coro::throw_if_cancelled(false);
    auto drain = state->drainIndexOperations(drainID, std::move(stop));
    state.reset();
    try {
        // An exception is logged rather than passed on, so the cleanup below still runs. After a
        // normal end the drain has already cleared its id, and the second finishIndexDrain finds
        // no match and returns.
        co_await std::move(drain);
    } catch (const std::exception& error) {
        indexLog().error("The index drain ended early: {}", error.what());
    }
    // Every way out frees the slots this drain holds.
    if (auto ended = weak.lock()) ended->finishIndexDrain(drainID);
}

}  // namespace

fs::path WorkspaceState::applicationSupportDirectory()
{
    if (auto directory = platform::appDataDirectory()) return *directory;
    // Without an app data directory the indexes go to the temporary directory, where they may not
    // last.
    return fs::temp_directory_path();
}

void WorkspaceState::openSearchIndex(const std::string& rootPath)
{
    // Must come before the lookup below: if an index is open, this records its close, which the
    // new open may have to wait for.
    tearDownIndexes();
    const auto generation = librarySessionGeneration;
    std::vector<std::shared_ptr<detail::TaskCompletion>> earlierEnds;
    for (auto* ends : {&searchIndexCloseEnds, &searchIndexOpenEnds}) {
        if (auto found = ends->find(rootPath); found != ends->end()) earlierEnds.push_back(found->second);
    }
    auto openEnd = std::make_shared<detail::TaskCompletion>();
    // Registered after the lookup, or the task would wait for its own end. Opens of one root form
    // a chain: with three in quick succession, the second waits for the first and the third for
    // the second.
    searchIndexOpenEnds[rootPath] = openEnd;
    auto body = [weak = weak_from_this(), rootPath, generation, earlierEnds](std::stop_token stop) {
        return openIndexTask(weak, rootPath, generation, earlierEnds, std::move(stop));
    };
    auto done = [openEnd, weak = weak_from_this(), rootPath](concurrency::TaskOutcome<void>) {
        openEnd->finish();
        if (auto state = weak.lock()) {
            auto found = state->searchIndexOpenEnds.find(rootPath);
            // Erased only if the entry is still this open's own; a later open of the same root has
            // put its end there.
            if (found != state->searchIndexOpenEnds.end() && found->second == openEnd) {
                state->searchIndexOpenEnds.erase(found);
            }
        }
    };
    searchActivationTask = concurrency::spawnTask(main_.executor(), std::move(body), std::move(done));
}

// Stops all index work and returns the search to its idle state. It does not wait for the closes
// it starts, and it leaves the session generation as it is.
void WorkspaceState::tearDownIndexes()
{
    indexDrainTask.cancel();
    indexDrainTask = {};
    // With no current id, a cancelled drain that resumes fails isIndexDrainCurrent and writes
    // nothing more.
    currentDrainID.reset();
    pendingIndexOperations.clear();
    // An open in flight learns of the teardown from this stop request, as the generation may be
    // unchanged; it then closes its index instead of publishing it.
    searchActivationTask.cancel();
    searchActivationTask = {};
    indexNeedsInitialReconcile = false;
    semanticNeedsFullReconcile = false;
    searchTask.cancel();
    searchTask = {};
    indexProgressTask.cancel();
    indexProgressTask = {};
    // The closes are recorded while the root path is still set, because it is the key under which
    // the next open looks for them.
    if (searchIndex && searchIndexRootPath) {
        recordClose(*this, &WorkspaceState::searchIndexCloseTasks, &WorkspaceState::searchIndexCloseEnds,
                    *searchIndexRootPath, searchIndex, &closeKeyword);
    }
    if (semanticIndex && searchIndexRootPath) {
        recordClose(*this, &WorkspaceState::semanticCloseTasks, &WorkspaceState::semanticCloseEnds, *searchIndexRootPath,
                    semanticIndex, &closeSemantic);
    }
    semanticActivationTask.cancel();
    semanticActivationTask = {};
    semanticIndex.reset();
    hybridEngine.reset();
    semanticAvailable.set(false);
    searchIndex.reset();
    searchIndexRootPath.reset();
    searchHits.set({});
    searchTotalMatched.set(0);
    searchTotalIsApproximate.set(false);
    searchKindCounts.set({});
    searchKindCountsApproximate.set(false);
    searchState.set({WorkspaceSearchState::Idle{}});
}

void WorkspaceState::observeSearchIndexProgress(const std::shared_ptr<SearchIndexActor>& index,
                                                const std::string& rootPath)
{
    // Replaces the observer of an earlier index, so two of them do not write to the search state
    // in turn.
    indexProgressTask.cancel();
    auto body = observeProgressTask(weak_from_this(), index, rootPath, librarySessionGeneration,
                                    dependencies_.indexCalls);
    indexProgressTask = concurrency::spawnTask(main_.executor(), std::move(body), &ignoreOutcome);
}

void WorkspaceState::activateSemanticIndex(const std::string& rootPath)
{
    semanticActivationTask.cancel();
    hybridEngine.reset();
    semanticIndex.reset();
    // Set as soon as there is a provider, before the index is open; activateSemanticTask takes it
    // back if the open fails.
    semanticAvailable.set(semanticProvider != nullptr);
    if (!semanticProvider) return;
    semanticActivationID = detail::newUUID();
    // Built after the new id is set, so tokens of earlier activations no longer match.
    const ActivationToken token{librarySessionGeneration, semanticProviderEpoch, semanticActivationID};
    std::shared_ptr<detail::TaskCompletion> closeEnd;
    if (auto found = semanticCloseEnds.find(rootPath); found != semanticCloseEnds.end()) closeEnd = found->second;
    // The provider is copied into the task, which keeps the one it started with even if the state
    // gets another meanwhile.
    auto body = [weak = weak_from_this(), rootPath, token, closeEnd, provider = semanticProvider](std::stop_token stop) {
        return activateSemanticTask(weak, rootPath, token, closeEnd, provider, std::move(stop));
    };
    semanticActivationTask = concurrency::spawnTask(main_.executor(), std::move(body), &ignoreOutcome);
}

void WorkspaceState::resetSemanticProvider()
{
    // Makes running activations stale, so an index made for the old provider is closed rather than
    // published.
    ++semanticProviderEpoch;
    semanticNeedsFullReconcile = true;
    semanticActivationID = detail::newUUID();
    semanticActivationTask.cancel();
    semanticActivationTask = {};
    if (semanticIndex) {
        // The close must be recorded before activateSemanticIndex runs below, which looks it up
        // and waits for it before making an index on the same root.
        if (const auto root = libraryIdentity->rootPath()) {
            recordClose(*this, &WorkspaceState::semanticCloseTasks, &WorkspaceState::semanticCloseEnds, *root,
                        semanticIndex, &closeSemantic);
        }
    }
    semanticIndex.reset();
    hybridEngine.reset();
    recommendationRevision.set(recommendationRevision.get() + 1);
    semanticAvailable.set(semanticProvider != nullptr);
    if (const auto root = libraryIdentity->rootPath()) activateSemanticIndex(*root);
}

void WorkspaceState::enqueueIndexChanges(const std::vector<std::string>& upserts,
                                         const std::vector<std::string>& removals, bool reconcile)
{
    // Changes that arrive before the index is open are dropped; openIndexTask queues the whole
    // tree once it is.
    if (!searchIndex || !searchIndexRootPath || !libraryTree.get()) return;
    for (const auto& id : upserts) pendingIndexOperations[id] = PendingIndexOp::upsert;
    // An id has one pending operation and the last one wins. Removals come second, so an id in
    // both lists is removed.
    for (const auto& id : removals) pendingIndexOperations[id] = PendingIndexOp::remove;
    if (reconcile) {
        indexNeedsInitialReconcile = true;
        ++indexDrainGeneration;
    }
    startIndexDrain();
}

void WorkspaceState::startIndexDrain()
{
    // One drain runs at a time. A running one picks up new operations and flags when its loop
    // comes round, so nothing has to be started for them.
    if (indexDrainTask.isRunning()) return;
    const std::string drainID = detail::newUUID();
    // Set before the task is spawned, since the drain stops at once if the current id is not its
    // own.
    currentDrainID = drainID;
    auto body = [weak = weak_from_this(), drainID](std::stop_token stop) {
        return runIndexDrain(weak, drainID, std::move(stop));
    };
    indexDrainTask = concurrency::spawnTask(main_.executor(), std::move(body), &ignoreOutcome);
}

}  // namespace sorvane::workspace
