// The drain: passes over the queue, their writes to both indexes, and the
// guards that keep a superseded pass from writing.

#include "IndexDriverFixture.h"

namespace sorvane::workspace::test {
namespace {

// Adds two helpers to the shared fixture: a filtered view of the call log, and a setup that stops
// a full semantic pass partway. The tests park a chosen step, change the state while it waits, let
// it go on, and then compare the log with the writes they expect.
class IndexDriverDrain : public IndexDriverFixture {
protected:
    std::vector<std::string> writeNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : held->log) {
            // The && binds tighter than the ||, so the search exclusion applies to the semantic
            // names alone. The prefix also admits "semanticDocumentIDs", which is a read but marks
            // a full rebuild; "makeSemantic" and "setProvider" do not match.
            if (call.name == "upsert" || call.name == "remove" || call.name == "reconcile" ||
                call.name.starts_with("semantic") && call.name != "semanticSearch") {
                names.push_back(call.name);
            }
        }
        return names;
    }

    // A library of a note and a picture whose full semantic pass, under a
    // first model, is held while it builds the picture's record (its caption).
    bool fullPassHeldAtTheCaption()
    {
        openFolder({{"a.md", "alpha"}, {"picture.png", "pixels"}});
        installHeldCaptions();
        // Held before the index is opened, so that even the first caption request parks.
        held->hold("captions");
        state->semanticProvider = std::make_shared<WordEmbeddingProvider>("first");
        state->openSearchIndex(root);
        // The reconcile builds the picture's record, then the full pass does again.
        if (!settle([&] { return held->parked("captions") == 1; })) return false;
        // Lets only the reconcile's request go. The name stays held, so the request of the full
        // pass parks in turn, and the helper returns with that pass stopped before its writes.
        held->release("captions");
        return settle([&] { return held->parked("captions") == 1 && state->semanticIndex; });
    }
};

// The drain id is set as soon as the drain starts, even with an empty queue, and is cleared again
// once the drain finds nothing to do.
TEST_F(IndexDriverDrain, ADrainWithoutWorkEndsAtOnce)
{
    openFolder({{"a.md", "alpha"}});
    openIndex();
    // Drops what opening the index logged, so that only the drain's own calls are judged.
    held->log.clear();
    state->startIndexDrain();
    EXPECT_TRUE(state->currentDrainID);
    ASSERT_TRUE(settle([&] { return quiet(); }));
    EXPECT_FALSE(state->currentDrainID);
    EXPECT_TRUE(writeNames().empty());
}

// Runs queued changes through a real drain and compares call names, ids and order. In the last
// case the upserts are queued as b.md, a.md and written as a.md, b.md, with the removal after
// them.
TEST_F(IndexDriverDrain, QueuedWorkBecomesTheRightWrites)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> upserts;
        std::vector<std::string> removals;
        bool reconcile;
        std::vector<std::pair<std::string, std::vector<std::string>>> writes;
    };
    using Writes = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const std::vector<Case> cases = {
        {"an id missing from the snapshot is dropped", {{"a.md", "alpha"}}, {"ghost.md"}, {}, false, Writes{}},
        {"a reconcile of an empty library writes no records", {}, {}, {}, true, Writes{{"reconcile", {}}}},
        {"a reconcile sends no separate removal", {{"a.md", "alpha"}}, {"a.md"}, {"gone.md"}, true,
         Writes{{"reconcile", {"a.md"}}}},
        {"upserts then removals", {{"a.md", "alpha"}, {"b.md", "beta"}}, {"b.md", "a.md"}, {"old.md"}, false,
         Writes{{"upsert", {"a.md", "b.md"}}, {"remove", {"old.md"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sorvane::test::TempDir folder{"index-driver-case"};
        for (const auto& [path, contents] : c.files) folder.write(path, contents);
        // Clears the previous case's tree, so it cannot be taken for the tree of the library
        // opened next.
        state->libraryTree.set(nullptr);
        harness.openLibrary(folder.path());
        root = *state->libraryIdentity->rootPath();
        openIndex();
        held->log.clear();
        state->enqueueIndexChanges(c.upserts, c.removals, c.reconcile);
        ASSERT_TRUE(settle([&] { return quiet(); }));
        Writes writes;
        // Only the three full-text writes are compared, together with their ids, so an unwanted
        // extra write fails the case as well.
        for (const auto& call : held->log) {
            if (call.name == "upsert" || call.name == "remove" || call.name == "reconcile") writes.emplace_back(call.name, call.ids);
        }
        EXPECT_EQ(writes, c.writes);
        // The indexes are closed and the work left to settle inside the loop, because the case's
        // temporary folder is deleted at the end of the iteration.
        state->tearDownIndexes();
        ASSERT_TRUE(settle([&] { return !state->hasRunningTask() || quiet(); }));
    }
}

// Stops the drain while it builds records, makes it stale in one of two ways, and expects no write
// at all, not even for a.md, which needs no caption.
TEST_F(IndexDriverDrain, NothingIsWrittenWhenTheLibraryChangesOrTheDrainIsCancelledWhileRecordsAreBuilt)
{
    for (const std::string way : {"library switched", "drain cancelled"}) {
        SCOPED_TRACE(way);
        // The second round reuses the index opened in the first, since neither way closes it.
        if (!state->searchIndex) {
            openFolder({{"picture.png", "pixels"}, {"a.md", "alpha"}});
            openIndex();
        }
        installHeldCaptions();
        held->hold("captions");
        held->log.clear();
        state->enqueueIndexChanges({"a.md", "picture.png"}, {}, false);
        ASSERT_TRUE(settle([&] { return held->parked("captions") == 1; }));
        const auto generation = state->librarySessionGeneration;
        if (way == "library switched") {
            // Only the generation number is raised. That is enough for the drain to see, when it
            // resumes, that its session is no longer the current one.
            ++state->librarySessionGeneration;
        } else {
            state->indexDrainTask.cancel();
        }
        // The drain has to be woken, or it would never reach the check under test and the empty
        // log would prove nothing.
        held->unhold("captions");
        ASSERT_TRUE(settle([&] { return quiet(); }));
        EXPECT_TRUE(writeNames().empty());
        EXPECT_FALSE(state->currentDrainID);
        // Puts the old generation back, so the next round's drain belongs to the current session
        // again.
        state->librarySessionGeneration = generation;
    }
}

// Fails the upsert of a pass that also has a removal queued, then queues fresh work. A database
// error is shown to the user, while a cancelled write leaves the state at Ready.
TEST_F(IndexDriverDrain, AFailedWriteShowsItsErrorSkipsItsPassAndLaterWorkStillRuns)
{
    openFolder({{"a.md", "alpha"}, {"b.md", "beta"}, {"c.md", "gamma"}});
    openIndex();
    struct Case {
        const char* name;
        SearchError error;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"database error", SearchError::database("disk I/O error", 10),
         "索引更新失败：" + SearchError::database("disk I/O error", 10).description()},
        {"cancelled write", SearchError::cancelled(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a failure showing, so each one starts from Ready.
        state->searchState.set({WorkspaceSearchState::Ready{}});
        held->failures.insert_or_assign("upsert", c.error);
        held->log.clear();
        const auto revision = state->recommendationRevision.get();
        state->enqueueIndexChanges({"a.md"}, {"b.md"}, false);
        ASSERT_TRUE(settle([&] { return quiet(); }));
        EXPECT_EQ(state->searchState.get(),
                  c.shown ? WorkspaceSearchState{WorkspaceSearchState::Failed{*c.shown}} : WorkspaceSearchState{WorkspaceSearchState::Ready{}});
        EXPECT_EQ(state->recommendationRevision.get(), revision);
        // Removals come after upserts in a pass, so a failed upsert must end the pass before b.md
        // is removed.
        EXPECT_EQ(held->count("remove"), 0u);

        held->failures.clear();
        state->enqueueIndexChanges({"c.md"}, {}, false);
        ASSERT_TRUE(settle([&] { return quiet(); }));
        // Only c.md is written, so the a.md from the failed pass is not retried. The revision then
        // rises by exactly one, for the pass that succeeded.
        EXPECT_EQ(held->callsOf("upsert").back().ids, (std::vector<std::string>{"c.md"}));
        EXPECT_EQ(state->recommendationRevision.get(), revision + 1);
    }
}

// Parks the full-text upsert, switches the semantic index on meanwhile, and checks by the
// unchanged drain id that no second drain is started for the rebuild.
TEST_F(IndexDriverDrain, ASemanticIndexActivatedDuringAPassIsRebuiltByTheSameDrain)
{
    openFolder({{"a.md", "alpha"}, {"b.md", "beta"}});
    openIndex();
    held->log.clear();
    held->hold("upsert");
    state->enqueueIndexChanges({"a.md"}, {}, false);
    ASSERT_TRUE(settle([&] { return held->parked("upsert") == 1; }));
    const auto drain = state->currentDrainID;
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    state->resetSemanticProvider();
    ASSERT_TRUE(settle([&] { return state->semanticIndex != nullptr; }));
    EXPECT_EQ(state->currentDrainID, drain);
    held->unhold("upsert");
    ASSERT_TRUE(settle([&] { return quiet(); }));
    // The parked upsert comes first. The id read marks the full rebuild, whose upsert carries both
    // notes although only a.md was queued.
    EXPECT_EQ(writeNames(),
              (std::vector<std::string>{"upsert", "semanticUpsert", "semanticDocumentIDs", "semanticUpsert"}));
    EXPECT_EQ(held->callsOf("semanticUpsert").back().ids, (std::vector<std::string>{"a.md", "b.md"}));
}

// Replaces the provider while the first model's full pass is parked, then resumes that pass. It
// must stop without reading or clearing anything in the index that took its place.
TEST_F(IndexDriverDrain, ARebuildForAReplacedSemanticIndexDoesNotClearTheNewOne)
{
    ASSERT_TRUE(fullPassHeldAtTheCaption());
    ASSERT_EQ(held->count("semanticDocumentIDs"), 0u);

    state->semanticProvider = std::make_shared<WordEmbeddingProvider>("second");
    state->resetSemanticProvider();
    // Wakes only the old pass. Captions stay held until the second provider has been logged, so a
    // later pass that needs one still waits.
    held->release("captions");
    ASSERT_TRUE(settle([&] { return held->count("setProvider") == 2; }));
    held->unhold("captions");
    ASSERT_TRUE(settle([&] { return quiet(); }));
    // One rebuild only, and only after the second index took its provider.
    ASSERT_EQ(held->count("semanticDocumentIDs"), 1u);
    // The log is in call order, so the number of providers seen so far tells which index the id
    // read belongs to.
    std::size_t providers = 0;
    for (const auto& call : held->log) {
        if (call.name == "setProvider") ++providers;
        if (call.name == "semanticDocumentIDs") EXPECT_EQ(providers, 2u);
    }
}

// Differs from the test above in timing: the second model's activation has finished before the old
// pass wakes, so that pass must not count as the new model's full pass.
TEST_F(IndexDriverDrain, AModelChangedWhileTheFullPassBuildsItsRecordsStillGetsItsOwnPass)
{
    ASSERT_TRUE(fullPassHeldAtTheCaption());

    // The new model's index is in place before the old pass resumes.
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>("second");
    state->resetSemanticProvider();
    ASSERT_TRUE(settle([&] { return state->hybridEngine && !state->semanticActivationTask.isRunning(); }));
    held->unhold("captions");
    ASSERT_TRUE(settle([&] { return quiet(); }));
    EXPECT_FALSE(state->semanticNeedsFullReconcile);
    // Asks the real index how many documents it holds. Two means that both the note and the
    // picture reached the second model's index.
    const auto documents = runOnMain(harness.main, state->semanticIndex->documentCount());
    ASSERT_TRUE(documents);
    EXPECT_EQ(*documents, 2);
}

// A query is searched again after a pass only if it has something besides white space. The
// ideographic space U+3000 counts as blank, while " alpha\t" still causes one search.
TEST_F(IndexDriverDrain, APassRefreshesANonBlankQueryOnly)
{
    openFolder({{"a.md", "alpha"}});
    openIndex();
    struct Case {
        std::string query;
        std::size_t searches;
    };
    const std::vector<Case> cases = {
        {"alpha", 1}, {"", 0}, {" \t ", 0}, {"\u3000", 0}, {" alpha\t", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        state->query.set(c.query);
        // Cleared after the query is set, so the count starts with the pass queued next.
        held->log.clear();
        state->enqueueIndexChanges({"a.md"}, {}, false);
        ASSERT_TRUE(settle([&] { return quiet(); }));
        EXPECT_EQ(rowSearches(), c.searches);
    }
    // Sample mode refreshes nothing.
    state->query.set("alpha");
    state->usingSample.set(true);
    held->log.clear();
    state->enqueueIndexChanges({"a.md"}, {}, false);
    ASSERT_TRUE(settle([&] { return quiet(); }));
    EXPECT_EQ(rowSearches(), 0u);
}

}  // namespace
}  // namespace sorvane::workspace::test
