// Related notes for the open document: the link-based list at once, then
// the list merged with semantic neighbours, each only while still current.

#include "IndexDriverFixture.h"

#include "platform/text/Graphemes.h"

namespace sorvane::workspace::test {
namespace {

// The tests start one run with `load` and then pump the loop until `*done` is true, so what they
// check afterwards is the state the finished run left behind.
class IndexDriverRecommendations : public IndexDriverFixture {
protected:
    // A library of the current note and `related` others sharing its tag.
    void openLibraryOf(int related, const std::string& excerpt = "an excerpt",
                       const sorvane::test::TempDir* folder = nullptr)
    {
        std::map<std::string, std::string> files{{"current.md", "current"}};
        for (int i = 0; i < related; ++i) files.emplace("related-" + std::to_string(i) + ".md", "related");
        // A test that opens several libraries in turn passes a folder for each. The old tree is
        // cleared first, so the loop further down cannot pick up files of the previous library.
        if (folder) {
            for (const auto& [path, contents] : files) folder->write(path, contents);
            state->libraryTree.set(nullptr);
            harness.openLibrary(folder->path());
            settlePresentation();
        } else {
            openFolder(files);
        }
        // The discovery is written by hand. All notes carry the same tag, which relates them to
        // the current one, and only the current note's excerpt varies because it goes into the
        // semantic query.
        LibraryDiscovery found;
        for (const auto& [id, file] : state->libraryTree.get()->filesByID) {
            LibraryNote note;
            note.file = file;
            note.tags = {"harbour"};
            note.excerpt = id == "current.md" ? excerpt : "other";
            found.notes.emplace(id, note);
        }
        state->discovery.set(found);
        state->openDocument.set(state->makeDocument(harness.file("current.md"), "current"));
    }

    void load(const std::string& id = "current.md", std::stop_token stop = {})
    {
        // A fresh flag per run, captured by value: a run that ends late sets its own flag and not
        // that of a newer run.
        done = std::make_shared<bool>(false);
        auto flag = done;
        concurrency::spawnTask(harness.main.executor(), state->loadRecommendations(id, stop),
                               [flag](concurrency::TaskOutcome<void>) { *flag = true; });
    }

    std::shared_ptr<bool> done;
};

TEST_F(IndexDriverRecommendations, NothingHappensWhileDiscoveryLoadsForAnotherDocumentOrInTheSample)
{
    openLibraryOf(3);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string id;
    };
    // The cases build on one another. The second switches discovery loading off again, so only the
    // foreign id can stop it, and the third is then stopped by sample mode alone.
    const std::vector<Case> cases = {
        {"discovery loading", [&] { state->discoveryLoading.set(true); }, "current.md"},
        {"not the open document", [&] { state->discoveryLoading.set(false); }, "related-0.md"},
        {"sample mode", [&] { state->usingSample.set(true); }, "current.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        load(c.id);
        ASSERT_TRUE(settle([&] { return *done; }));
        EXPECT_TRUE(state->recommendations.get().empty());
        EXPECT_FALSE(state->recommendationsLoading.get());
    }
}

TEST_F(IndexDriverRecommendations, TheLinkedListShowsAtMostFiveWithoutASemanticIndex)
{
    // Three related notes stay below the cap and all show; nine are cut to min(9, 5) = 5.
    for (const int related : {3, 9}) {
        SCOPED_TRACE(related);
        sorvane::test::TempDir folder{"index-driver-recommend"};
        openLibraryOf(related, "an excerpt", &folder);
        load();
        ASSERT_TRUE(settle([&] { return *done; }));
        EXPECT_EQ(state->recommendations.get().size(), std::min<std::size_t>(related, 5));
        EXPECT_FALSE(state->recommendationsLoading.get());
        EXPECT_EQ(held->count("semanticSearch"), 0u);
    }
}

TEST_F(IndexDriverRecommendations, TheSemanticQueryIsCutAndASummaryArrivingMeanwhileDropsTheResult)
{
    // The excerpt of 600 characters is longer than the query may be, so the cut must show.
    openLibraryOf(3, std::string(600, 'x'));
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    openIndex();
    ASSERT_TRUE(state->semanticIndex);

    // A note missing from the discovery asks the semantic index nothing.
    const auto complete = state->discovery.get();
    auto without = complete;
    without.notes.erase("current.md");
    state->discovery.set(without);
    load();
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_EQ(held->count("semanticSearch"), 0u);
    EXPECT_FALSE(state->recommendationsLoading.get());
    state->discovery.set(complete);

    load();
    ASSERT_TRUE(settle([&] { return *done; }));
    ASSERT_EQ(held->count("semanticSearch"), 1u);
    const auto query = held->callsOf("semanticSearch").front().query;
    // The 480 characters cover the whole query, with the name and two spaces in front, so fewer
    // than 480 of the 600 x's remain.
    EXPECT_EQ(platform::graphemeCount(query), 480u);
    EXPECT_TRUE(query.starts_with(harness.file("current.md").name + "  x"));
    EXPECT_FALSE(state->recommendationsLoading.get());
    EXPECT_EQ(state->recommendations.get().size(), 3u);

    // A summary during the semantic search: the run's results are dropped.
    state->recommendations.set({});
    held->hold("semanticSearch");
    load();
    ASSERT_TRUE(settle([&] { return held->parked("semanticSearch") == 1; }));
    EXPECT_EQ(state->recommendations.get().size(), 3u);
    // Emptied once more while the run is parked: a merged list written after the summary change
    // would show up here. The dropped run also leaves the loading flag set.
    state->recommendations.set({});
    state->summaryTexts.set({{"current.md", "a new summary"}});
    held->unhold("semanticSearch");
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_TRUE(state->recommendations.get().empty());
    EXPECT_TRUE(state->recommendationsLoading.get());
}

}  // namespace
}  // namespace sorvane::workspace::test
