// Opening, closing and reopening the indexes of a library, and the queue of
// index operations, with index calls held where the order matters.

#include "IndexDriverFixture.h"

namespace sorvane::workspace::test {
namespace {

using Op = WorkspaceState::PendingIndexOp;

// Adds nothing to the fixture but a suite name. The tests hold an index call by name, step the
// main loop with settle until that call is parked, act while it waits, then unhold it and read the
// state's fields and the call log.
class IndexDriverLifecycle : public IndexDriverFixture {};

// Step 0 runs on a state that has opened no folder. Step 1 has a folder's snapshot but no index.
// In both, the changes must leave the queue, the reconcile flags and the drain untouched.
TEST_F(IndexDriverLifecycle, ChangesWithoutAnOpenIndexOrSnapshotAreNotQueued)
{
    // No snapshot and no index yet; then a snapshot but no index.
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        // Presenting the folder opens its index, so the teardown is what brings about a snapshot
        // without an index.
        if (step == 1) {
            openFolder({{"a.md", "alpha"}});
            state->tearDownIndexes();
        }
        // Read after the teardown, so that the comparison covers the enqueue alone.
        const auto generation = state->indexDrainGeneration;
        state->enqueueIndexChanges({"a.md"}, {"b.md"}, true);
        EXPECT_TRUE(state->pendingIndexOperations.empty());
        EXPECT_FALSE(state->indexNeedsInitialReconcile);
        EXPECT_FALSE(state->semanticNeedsFullReconcile);
        EXPECT_EQ(state->indexDrainGeneration, generation);
        EXPECT_FALSE(state->currentDrainID);
        EXPECT_FALSE(state->indexDrainTask.isRunning());
    }
}

TEST_F(IndexDriverLifecycle, TheLaterOperationOnAFileWinsAndOneDrainTakesWorkQueuedWhileItWrites)
{
    openFolder({{"a.md", "alpha"}, {"b.md", "beta"}, {"c.md", "gamma"}});
    openIndex();
    // Opening the index writes its first reconcile; clearing the log leaves just the writes of the
    // queued changes.
    held->log.clear();
    held->hold("upsert");

    // b.md is named both as an upsert and as a removal. The queue keeps one operation per path and
    // the removal replaces the upsert.
    state->enqueueIndexChanges({"a.md", "b.md"}, {"b.md"}, false);
    // No main-loop job has run since the enqueue, so the drain has not yet taken anything from the
    // queue.
    EXPECT_EQ(state->pendingIndexOperations, (std::map<std::string, Op>{{"a.md", Op::upsert}, {"b.md", Op::remove}}));
    const auto drain = state->currentDrainID;
    ASSERT_TRUE(drain);
    // Starting a drain while one is running must keep the running one, which the unchanged id
    // shows.
    state->startIndexDrain();
    EXPECT_EQ(state->currentDrainID, drain);

    ASSERT_TRUE(settle([&] { return held->parked("upsert") == 1; }));
    // The upsert of a.md has already left the queue and is parked, so the removal queued here
    // cannot replace it. Both reach the index, in that order.
    state->enqueueIndexChanges({"c.md"}, {}, false);
    state->enqueueIndexChanges({}, {"a.md"}, false);
    EXPECT_EQ(state->currentDrainID, drain);
    held->unhold("upsert");
    ASSERT_TRUE(settle([&] { return quiet(); }));

    std::vector<std::pair<std::string, std::vector<std::string>>> writes;
    for (const auto& call : held->log) {
        if (call.name == "upsert" || call.name == "remove" || call.name == "reconcile") writes.emplace_back(call.name, call.ids);
    }
    using Writes = decltype(writes);
    // Two batches from one drain: upsert a.md and remove b.md, then upsert c.md and remove a.md.
    // Within a batch upserts go before removals, even though a.md sorts before c.md in the queue.
    // A full reconcile would show up here as an extra entry.
    EXPECT_EQ(writes, (Writes{{"upsert", {"a.md"}}, {"remove", {"b.md"}}, {"upsert", {"c.md"}}, {"remove", {"a.md"}}}));
    EXPECT_FALSE(state->currentDrainID);
}

// Only an SQLite without FTS5 is told as such: a locked or foreign index,
// or one the library cannot have, says what went wrong.
TEST_F(IndexDriverLifecycle, AnIndexThatFailsToOpenSaysWhy)
{
    // One refused open: the error to inject, the id to open with and the exact text the user sees.
    struct Case {
        const char* what;
        std::optional<SearchError> failure;  // none: the real index refuses the library id
        std::string libraryID;
        std::string shown;
    };
    const std::string longID(2000, 'x');
    openFolder({{"a.md", "alpha"}});
    const Case cases[] = {
        {"no FTS5", SearchError::fts5Unavailable(), root, "无法打开搜索索引（FTS5 不可用）。"},
        {"locked", SearchError::database("database is locked", 5), root,
         "无法打开搜索索引：SQLite error (5): database is locked"},
        {"not a database", SearchError::database("file is not a database", 26), root,
         "无法打开搜索索引：SQLite error (26): file is not a database"},
        // A library id longer than any index accepts.
        {"library id", std::nullopt, longID, "无法打开搜索索引：Invalid library id: " + longID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A map's emplace does not replace an existing entry, so an earlier case's error has to go
        // first. The last case then runs with no injected error.
        held->failures.erase("open");
        if (c.failure) held->failures.emplace("open", *c.failure);
        state->openSearchIndex(c.libraryID);
        ASSERT_TRUE(settle([&] { return quiet(); }));
        // The missing FTS5 has a sentence of its own; the other errors append their description,
        // so code 5 reads "SQLite error (5): database is locked".
        EXPECT_EQ(state->searchState.get(), (WorkspaceSearchState{WorkspaceSearchState::Failed{c.shown}}));
        EXPECT_FALSE(state->searchIndex);
        // The folder's snapshot is still there, but after a failed open there is no index, so the
        // change is dropped instead of waiting for a later one.
        state->enqueueIndexChanges({"a.md"}, {}, true);
        EXPECT_TRUE(state->pendingIndexOperations.empty());
    }
    held->failures.erase("open");
}

TEST_F(IndexDriverLifecycle, IndexProgressDrivesTheSearchState)
{
    // Set before the folder opens its index, so that the observation started with the index reads
    // the values pushed below.
    held->progressStream = std::make_shared<SearchIndexActor::ProgressStream>(32);
    openFolder({{"a.md", "alpha"}});
    openIndex();
    using Phase = SearchIndexProgress::Phase;
    using S = WorkspaceSearchState;
    struct Case {
        const char* name;
        S before;
        Phase phase;
        S after;
    };
    // An idle phase ends Indexing but must not hide a failure or disturb Ready. The working phases
    // replace whatever was shown, a failure included. The value pushed below carries 10 and then
    // 3, and appears as Indexing{3, 10}.
    const std::vector<Case> cases = {
        {"idle keeps failed", {S::Failed{"x"}}, Phase::idle, {S::Failed{"x"}}},
        {"idle keeps ready", {S::Ready{}}, Phase::idle, {S::Ready{}}},
        {"idle ends indexing", {S::Indexing{1, 2}}, Phase::idle, {S::Ready{}}},
        {"indexing shows counts", {S::Ready{}}, Phase::indexing, {S::Indexing{3, 10}}},
        {"removing shows counts", {S::Failed{"x"}}, Phase::removing, {S::Indexing{3, 10}}},
        {"reconciling shows counts", {S::Idle{}}, Phase::reconciling, {S::Indexing{3, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->searchState.set(c.before);
        held->progressStream->push({c.phase, {}, 10, 3, 0});
        // With a condition that is already true, settle runs the jobs that are ready and returns.
        // Waiting for quiet() would say nothing here, since it leaves the progress task out.
        settle([] { return true; });
        EXPECT_EQ(state->searchState.get(), c.after);
    }

    // A value for another root ends the observation without a change.
    const auto kept = state->searchIndexRootPath;
    // Changed to another path instead of cleared, because checkInvariants requires a root path for
    // as long as an index is open.
    state->searchIndexRootPath = "/another/library";
    state->searchState.set({S::Ready{}});
    held->progressStream->push({Phase::indexing, {}, 10, 3, 0});
    ASSERT_TRUE(settle([&] { return !state->indexProgressTask.isRunning(); }));
    EXPECT_EQ(state->searchState.get(), (S{S::Ready{}}));
    // Put back so that the teardown in the fixture's destructor runs with the path of the index
    // that is open.
    state->searchIndexRootPath = kept;
}

TEST_F(IndexDriverLifecycle, OfTwoQuickProviderChangesOnlyTheSecondInstallsAnIndex)
{
    openFolder({{"a.md", "alpha words"}, {"b.md", "beta words"}});
    openIndex();
    // The first activation finds itself stale before it makes an index, or
    // after it made one, which it then closes.
    for (const bool firstIsMaking : {false, true}) {
        SCOPED_TRACE(firstIsMaking ? "first already making its index" : "first not yet started");
        // The first round leaves an index installed. Dropping the provider brings the second round
        // back to none, and the log is cleared afterwards so that a close made here is not
        // counted.
        if (state->semanticIndex) {
            state->semanticProvider.reset();
            state->resetSemanticProvider();
            ASSERT_TRUE(settle([&] { return quiet(); }));
        }
        held->log.clear();
        held->hold("makeSemantic");
        state->semanticProvider = std::make_shared<WordEmbeddingProvider>("first");
        state->resetSemanticProvider();
        // Without this wait no main-loop job runs between the two resets, so the first activation
        // is stale before it gets to make an index.
        if (firstIsMaking) ASSERT_TRUE(settle([&] { return held->parked("makeSemantic") == 1; }));
        state->semanticProvider = std::make_shared<WordEmbeddingProvider>("second");
        state->resetSemanticProvider();
        // A first activation that is already parked adds its own call to the second's; otherwise
        // the second's is the only one.
        const std::size_t makes = firstIsMaking ? 2 : 1;
        ASSERT_TRUE(settle([&] { return held->parked("makeSemantic") == makes; }));
        // Semantic search is announced as available while its index is still being made.
        EXPECT_TRUE(state->semanticAvailable.get());

        if (firstIsMaking) {
            // Lets the first activation finish alone. Its index is closed and never installed,
            // while the second still waits.
            held->release("makeSemantic");
            ASSERT_TRUE(settle([&] { return held->count("semanticClose") == 1; }));
            EXPECT_FALSE(state->semanticIndex);
        }
        EXPECT_EQ(held->count("setProvider"), 0u);

        held->unhold("makeSemantic");
        ASSERT_TRUE(settle([&] { return quiet(); }));
        EXPECT_EQ(held->count("makeSemantic"), makes);
        // One hand-over of the provider in both rounds: a stale activation closes its index
        // without reaching this call.
        EXPECT_EQ(held->count("setProvider"), 1u);
        EXPECT_EQ(held->count("semanticClose"), firstIsMaking ? 1u : 0u);
        EXPECT_TRUE(state->semanticIndex);
        EXPECT_TRUE(state->hybridEngine);
        EXPECT_TRUE(state->semanticAvailable.get());
        // The drain rebuilt the new index from every file.
        ASSERT_EQ(held->count("semanticDocumentIDs"), 1u);
        // Nothing was queued by the test, so an upsert naming both notes can come only from a full
        // pass over the folder.
        EXPECT_EQ(held->callsOf("semanticUpsert").back().ids, (std::vector<std::string>{"a.md", "b.md"}));
    }
}

// With no provider before or after, there is no activation to start. The revision and the epoch
// still move by one, and the request for a full reconcile stays set.
TEST_F(IndexDriverLifecycle, AProviderResetWithoutProviderOnlyMovesTheCounters)
{
    openFolder({{"a.md", "alpha"}});
    openIndex();
    const auto revision = state->recommendationRevision.get();
    const auto epoch = state->semanticProviderEpoch;
    state->resetSemanticProvider();
    EXPECT_FALSE(state->semanticAvailable.get());
    EXPECT_FALSE(state->semanticActivationTask.isRunning());
    EXPECT_EQ(state->recommendationRevision.get(), revision + 1);
    EXPECT_EQ(state->semanticProviderEpoch, epoch + 1);
    EXPECT_TRUE(state->semanticNeedsFullReconcile);
}

TEST_F(IndexDriverLifecycle, ASemanticIndexMadeAfterTeardownIsClosedAndNotInstalled)
{
    openFolder({{"a.md", "alpha"}});
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    held->hold("makeSemantic");
    // Not openIndex(), which waits for quiet() and would time out while the semantic activation is
    // parked.
    state->openSearchIndex(root);
    ASSERT_TRUE(settle([&] { return held->parked("makeSemantic") == 1; }));
    state->tearDownIndexes();
    held->unhold("makeSemantic");
    // The index arrives after the teardown, so the activation that asked for it has to close it.
    // The close is awaited by count, as quiet() alone does not show that it was made.
    ASSERT_TRUE(settle([&] { return held->count("semanticClose") == 1 && quiet(); }));
    EXPECT_FALSE(state->semanticIndex);
    EXPECT_FALSE(state->hybridEngine);
    EXPECT_FALSE(state->semanticAvailable.get());
}

TEST_F(IndexDriverLifecycle, ReopeningARootWaitsForEachCloseOfThatRoot)
{
    openFolder({{"a.md", "alpha"}});
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    openIndex();
    ASSERT_TRUE(state->semanticIndex);
    held->hold("close");
    held->hold("semanticClose");
    state->tearDownIndexes();
    // Reopens the same root while both closes are still to finish. The full-text and the semantic
    // index each wait for their own close.
    state->openSearchIndex(root);
    ASSERT_TRUE(settle([&] { return held->parked("close") == 1 && held->parked("semanticClose") == 1; }));
    // This is the open made by openIndex(); the one from presenting the folder was cleared from
    // the log.
    EXPECT_EQ(held->count("open"), 1u);

    held->unhold("close");
    // The full-text index opens as soon as its own close ends. quiet() cannot be awaited yet,
    // because the semantic activation is still waiting for the other close.
    ASSERT_TRUE(settle([&] { return held->count("open") == 2 && state->searchIndex; }));
    EXPECT_EQ(held->count("makeSemantic"), 1u);
    EXPECT_FALSE(state->searchIndexCloseTasks.contains(root));

    held->unhold("semanticClose");
    ASSERT_TRUE(settle([&] { return quiet() && state->semanticIndex; }));
    EXPECT_EQ(held->count("makeSemantic"), 2u);
    // Finished closes must leave no entry behind, or a later reopening would find a close to wait
    // for that is long over.
    EXPECT_TRUE(state->semanticCloseTasks.empty());
    EXPECT_TRUE(state->semanticCloseEnds.empty());
}

}  // namespace
}  // namespace sorvane::workspace::test
