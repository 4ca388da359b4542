#pragma once

#include "HeldIndexCalls.h"
#include "IndexDriverTestSupport.h"
#include "WorkspaceStateHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace sorvane::workspace::test {

/// A workspace state over a library folder with the real indexes behind
/// held calls. Every pump checks what must hold between any two steps of
/// the main loop.
class IndexDriverFixture : public ::testing::Test {
protected:
    IndexDriverFixture()
    {
        held = HeldIndexCalls::install(harness.dependencies);
        harness.start();
        state = harness.state;
    }

    ~IndexDriverFixture() override
    {
        for (const auto* name : {"open", "makeSemantic", "upsert", "remove", "reconcile", "search", "close",
                                 "setProvider", "semanticUpsert", "semanticRemove", "semanticRemoveAll",
                                 "semanticDocumentIDs", "semanticSearch", "semanticClose", "hybridSearch", "captions"}) {
            held->unhold(name);
        }
        state->tearDownIndexes();
        // An open still running on a worker answers the main loop later; the
        // loop dies with the test, so wait for that answer too.
        EXPECT_TRUE(settle([&] { return !state->hasRunningTask() && held->factoryCallsInFlight == 0; }));
    }

    /// Writes the files (relative path to contents) and opens the folder as
    /// the library. Presenting it opens its index; the calls the test sees
    /// start after that.
    void openFolder(const std::map<std::string, std::string>& files)
    {
        for (const auto& [path, contents] : files) library.write(path, contents);
        harness.openLibrary(library.path());
        ASSERT_TRUE(state->libraryIdentity->rootPath());
        root = *state->libraryIdentity->rootPath();
        settlePresentation();
    }

    /// Waits for what presenting a library starts (its index and discovery)
    /// and forgets the calls it made.
    void settlePresentation()
    {
        ASSERT_TRUE(settle([&] {
            return quiet() && held->factoryCallsInFlight == 0 && !state->discoveryTask.isRunning();
        }));
        held->log.clear();
    }

    /// Opens the full-text index of the library again (with the semantic
    /// provider the test set) and waits until its first reconcile is written.
    void openIndex()
    {
        state->openSearchIndex(root);
        ASSERT_TRUE(settle([&] { return quiet(); }));
        ASSERT_TRUE(state->searchIndex);
    }

    /// No index work is under way (the progress observation aside).
    bool quiet() const
    {
        return !state->searchActivationTask.isRunning() && !state->semanticActivationTask.isRunning() &&
               !state->indexDrainTask.isRunning() && !state->searchTask.isRunning() &&
               !state->kindCountTask.isRunning();
    }

    void checkInvariants()
    {
        EXPECT_EQ(state->searchIndex != nullptr, state->searchIndexRootPath.has_value());
        EXPECT_EQ(state->semanticIndex != nullptr, state->hybridEngine != nullptr);
        if (state->hybridEngine) EXPECT_TRUE(state->searchIndex);
        EXPECT_EQ(state->indexDrainTask.isRunning(), state->currentDrainID.has_value());
    }

    /// Runs main-loop jobs one at a time, checking the invariants after each,
    /// and waits for worker results until `done` holds.
    bool settle(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            while (harness.main.runOne()) checkInvariants();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    /// Runs a query on `route` and waits for its rows and counts.
    void search(const std::string& text, WorkspaceRoute route = WorkspaceRoute::search)
    {
        state->query.set(text);
        if (state->route.get() != route) state->route.set(route);
        state->runSearch();
        ASSERT_TRUE(settle([&] { return quiet(); }));
    }

    std::vector<std::string> rowIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& row : state->searchHits.get()) ids.push_back(row.id);
        return ids;
    }

    /// Searches of the rows (not the counts).
    std::size_t rowSearches() const
    {
        std::size_t count = 0;
        for (const auto& call : held->log) {
            if ((call.name == "search" || call.name == "hybridSearch") && call.limit == 100) ++count;
        }
        return count;
    }

    std::size_t countSearches() const
    {
        std::size_t count = 0;
        for (const auto& call : held->log) {
            if ((call.name == "search" || call.name == "hybridSearch") && call.limit == 1) ++count;
        }
        return count;
    }

    /// A caption model whose calls the test can hold ("captions").
    void installHeldCaptions(std::vector<MediaTextHit> hits = {{0.0, "caption words", 1.0}});

    WorkspaceStateHarness harness;
    std::shared_ptr<HeldIndexCalls> held;
    std::shared_ptr<WorkspaceState> state;
    sorvane::test::TempDir library{"index-driver-library"};
    std::string root;
};

inline asio::awaitable<std::vector<MediaTextHit>> heldCaptions(std::shared_ptr<HeldIndexCalls> held,
                                                               std::filesystem::path file,
                                                               std::vector<MediaTextHit> hits)
{
    held->log.push_back({"captions", {file.filename().string()}, {}, std::nullopt, {}, 0});
    co_await held->gate("captions");
    co_return hits;
}

inline void IndexDriverFixture::installHeldCaptions(std::vector<MediaTextHit> hits)
{
    state->mediaCaptionProvider = [held = held, hits](std::filesystem::path file) {
        return heldCaptions(held, std::move(file), hits);
    };
}

}  // namespace sorvane::workspace::test
