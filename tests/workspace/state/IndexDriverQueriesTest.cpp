// Queries of the open index: what is published and when, the stars folder,
// the per-kind counts, and query text that must stay literal.

#include "IndexDriverFixture.h"

namespace sorvane::workspace::test {
namespace {

using S = WorkspaceSearchState;

// Adds the stars destination setting to the fixture. The tests tell the two kinds of search apart
// by their limit in the call log: 100 for the rows, 1 for a count.
class IndexDriverQueries : public IndexDriverFixture {
protected:
    // Takes effect without reopening anything: starsFolderPrefixes() gives the new folder on its
    // next call.
    void setDestination(const std::string& destination)
    {
        harness.defaults->setString("Workspace.stars.destination", destination);
    }
};

TEST_F(IndexDriverQueries, SampleModeAndABlankQueryPublishAsTheyShould)
{
    openFolder({{"a.md", "alpha"}});
    openIndex();
    // Serves as a marker: a query that published anything would replace it with Ready or a
    // failure.
    state->searchState.set({S::Indexing{1, 2}});
    state->usingSample.set(true);
    // In sample mode neither a real query nor a blank one may search the index or touch the search
    // state.
    for (const std::string text : {"alpha", ""}) {
        state->query.set(text);
        state->runSearch();
        ASSERT_TRUE(settle([&] { return quiet(); }));
        EXPECT_EQ(state->searchState.get(), (S{S::Indexing{1, 2}}));
        EXPECT_EQ(rowSearches(), 0u);
    }

    state->usingSample.set(false);
    search("alpha");
    ASSERT_EQ(rowIDs(), (std::vector<std::string>{"a.md"}));
    // No record has this id, so finding it afterwards proves that the blank query left the
    // selection alone.
    state->selectedID.set("kept");
    held->log.clear();
    // Spaces, tabs and line breaks alone count as blank. Rows, total and counts are cleared
    // without a single call to the index.
    search(" \n\t\n ");
    EXPECT_TRUE(state->searchHits.get().empty());
    EXPECT_EQ(state->searchTotalMatched.get(), 0);
    EXPECT_TRUE(state->searchKindCounts.get().empty());
    EXPECT_EQ(state->searchState.get(), (S{S::Ready{}}));
    EXPECT_EQ(state->selectedID.get(), "kept");
    EXPECT_EQ(rowSearches() + countSearches(), 0u);
}

TEST_F(IndexDriverQueries, TheStarsFolderFollowsTheDestinationByWholeComponents)
{
    openFolder({{"GitHub Stars/b.md", "b"}, {"GitHub Stars/a.md", "a"}, {"notes.md", "n"}});
    const auto parent = library.path().parent_path().string();
    struct Case {
        const char* name;
        std::string destination;
        std::string prefix;
    };
    // The prefix is relative to the library and ends in one slash, whether or not the setting
    // does. A destination that names no folder below the library falls back to the default. The
    // library's path followed by "2/Stars" starts with the same characters but is a sibling, so
    // comparing plain strings would wrongly accept it. The characters % and _ stay as they are.
    const std::vector<Case> cases = {
        {"unset", "", "GitHub Stars/"},
        {"outside the library", "/elsewhere/Stars", "GitHub Stars/"},
        {"the library itself", root, "GitHub Stars/"},
        {"inside", root + "/Notes/Stars", "Notes/Stars/"},
        {"inside, final slash", root + "/Notes/Stars/", "Notes/Stars/"},
        {"a sibling whose name starts with the library's", root + "2/Stars", "GitHub Stars/"},
        {"wildcard characters", root + "/Notes/50%_x", "Notes/50%_x/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setDestination(c.destination);
        EXPECT_EQ(state->starsFolderPrefixes(), (std::vector<std::string>{c.prefix}));
    }
    (void)parent;

    // Listed without a query in tree order, the first selected.
    setDestination("");
    openIndex();
    // On this route a blank query lists the folder, whereas on the search route it empties the
    // rows.
    search("", WorkspaceRoute::stars);
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"GitHub Stars/a.md", "GitHub Stars/b.md"}));
    EXPECT_EQ(state->selectedID.get(), "GitHub Stars/a.md");
    // notes.md lies outside the folder and is not counted.
    EXPECT_EQ(state->starredFileCount(), 2);
    EXPECT_EQ(state->selectedSearchHit()->id, "GitHub Stars/a.md");

    // A folder without files has to clear the selection left on a.md as well, or the reader would
    // keep a note that is no longer listed.
    setDestination(root + "/Nothing here");
    search("", WorkspaceRoute::stars);
    EXPECT_TRUE(rowIDs().empty());
    EXPECT_EQ(state->selectedID.get(), "");
    EXPECT_EQ(state->starredFileCount(), 0);
    EXPECT_FALSE(state->selectedSearchHit());
}

TEST_F(IndexDriverQueries, AStarsQueryFiltersOnTheFolderLiterally)
{
    // In an SQL LIKE pattern % and _ are wildcards, so 50%_x would also match 50abx, with % taking
    // "a" and _ taking "b". The note out.md turns up if the folder name is ever used as a pattern.
    openFolder({{"Notes/50%_x/in.md", "harbour"}, {"Notes/50abx/out.md", "harbour"}, {"Notes/other.md", "harbour"}});
    setDestination(root + "/Notes/50%_x/");
    openIndex();
    search("harbour", WorkspaceRoute::stars);
    ASSERT_FALSE(held->callsOf("search").empty());
    // The first logged search is the one for the rows; the counts come after it and carry no
    // folder.
    const auto filter = held->callsOf("search").front().filter;
    ASSERT_TRUE(filter);
    // The filter's prefix has no final slash, although the setting has one and
    // starsFolderPrefixes() adds one.
    EXPECT_EQ(filter->pathPrefix, "Notes/50%_x");
    EXPECT_FALSE(filter->kinds);
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"Notes/50%_x/in.md"}));

    // The counts ignore the folder.
    EXPECT_EQ(state->searchKindCounts.get().at(WorkspaceMedia::all), 3);
}

TEST_F(IndexDriverQueries, QueryTextIsMatchedLiterally)
{
    // In FTS5 syntax the quote opens a string, OR is an operator, title: names a column and * asks
    // for a prefix. Read that way, the text would fail to parse or could bring in title.md;
    // matched literally, it finds just the note that contains those words in a row.
    openFolder({{"literal.md", "before a\" OR title:* after"}, {"title.md", "a"}, {"other.md", "nothing"}});
    openIndex();
    search("a\" OR title:*");
    EXPECT_EQ(state->searchState.get(), (S{S::Ready{}}));
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"literal.md"}));
}

TEST_F(IndexDriverQueries, OfTwoQuickQueriesOnlyTheSecondPublishes)
{
    openFolder({{"alpha.md", "alpha"}, {"beta.md", "beta"}});
    openIndex();
    // The test calls runSearch() itself, so it sets the route that the search() helper would have
    // set.
    state->route.set(WorkspaceRoute::search);
    held->hold("search");
    state->query.set("alpha");
    state->runSearch();
    state->query.set("beta");
    state->runSearch();
    // Starting the second query does not take back the first one's call, so both are in flight and
    // the first can still answer.
    ASSERT_TRUE(settle([&] { return held->parked("search") == 2; }));
    // The second answers first, the first later.
    held->unhold("search");
    ASSERT_TRUE(settle([&] { return quiet(); }));
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"beta.md"}));
    EXPECT_EQ(state->selectedID.get(), "beta.md");
    // Four counts in all, not eight: the replaced query must not go on to count its kinds.
    EXPECT_EQ(countSearches(), 4u);
    for (const auto& call : held->callsOf("search")) {
        if (call.limit == 1) EXPECT_EQ(call.query, "beta");
    }
}

// The answer is held until the index it came from is gone, or has been replaced by a new one for
// the same root. In neither case may its rows appear.
TEST_F(IndexDriverQueries, AnAnswerForAClosedOrReopenedIndexIsDropped)
{
    openFolder({{"alpha.md", "alpha"}});
    for (const std::string way : {"closed", "reopened"}) {
        SCOPED_TRACE(way);
        openIndex();
        held->hold("search");
        state->query.set("alpha");
        state->runSearch();
        ASSERT_TRUE(settle([&] { return held->parked("search") == 1; }));
        if (way == "closed") {
            state->tearDownIndexes();
        } else {
            // No refresh after the new index's first pass: only the held answer could publish.
            state->query.set("");
            state->openSearchIndex(root);
        }
        // The new index has to be in place before the old answer is let through, so that the
        // answer meets a different index of the same root.
        ASSERT_TRUE(settle([&] { return !state->searchActivationTask.isRunning(); }));
        held->unhold("search");
        ASSERT_TRUE(settle([&] { return quiet(); }));
        EXPECT_TRUE(rowIDs().empty());
    }
}

TEST_F(IndexDriverQueries, TheMediaFilterNarrowsTheRowsWhileFourCountsCoverEveryKind)
{
    openFolder({{"a.md", "harbour"}, {"b.md", "harbour"}, {"shot.png", "pixels"}});
    // The image's bytes hold no searchable text; it matches "harbour" through this caption. The
    // model is installed before the index is opened so that the pass can use it.
    installHeldCaptions({{0.0, "harbour at night", 1.0}});
    openIndex();
    state->media.set(WorkspaceMedia::image);
    // Leaves just the five calls of the query below, whose order is checked.
    held->log.clear();
    search("harbour");
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"shot.png"}));
    EXPECT_EQ(state->searchHits.get().front().kind, WorkspaceMedia::image);
    std::vector<std::optional<std::set<SearchRecordKind>>> kinds;
    // A call without a filter and a filter without kinds both mean every kind, so they are
    // recorded alike.
    for (const auto& call : held->callsOf("search")) kinds.push_back(call.filter ? call.filter->kinds : std::nullopt);
    using K = std::set<SearchRecordKind>;
    // The rows come first, narrowed to images. The counts follow in a fixed order: all, document,
    // image, video.
    EXPECT_EQ(kinds, (std::vector<std::optional<K>>{K{SearchRecordKind::image}, std::nullopt, K{SearchRecordKind::document},
                                                    K{SearchRecordKind::image}, K{SearchRecordKind::video}}));
    // All is 2 documents + 1 image + 0 videos = 3. A kind without hits keeps its entry with a
    // zero.
    EXPECT_EQ(state->searchKindCounts.get(), (std::map<WorkspaceMedia, std::int64_t>{{WorkspaceMedia::all, 3},
                                                                                    {WorkspaceMedia::document, 2},
                                                                                    {WorkspaceMedia::image, 1},
                                                                                    {WorkspaceMedia::video, 0}}));
    EXPECT_FALSE(state->searchKindCountsApproximate.get());
}

TEST_F(IndexDriverQueries, AFailedSearchKeepsTheRowsAndACancelledOneSaysNothing)
{
    openFolder({{"a.md", "alpha"}});
    openIndex();
    search("alpha");
    ASSERT_EQ(rowIDs(), (std::vector<std::string>{"a.md"}));
    struct Case {
        const char* name;
        SearchError error;
        S shown;
    };
    // A cancelled search is no failure to the user and leaves Ready standing; a database error is
    // shown with its description. Both keep the rows of the last good search.
    const std::vector<Case> cases = {
        {"cancelled", SearchError::cancelled(), S{S::Ready{}}},
        {"database", SearchError::database("database disk image is malformed", 11),
         S{S::Failed{"搜索失败：" + SearchError::database("database disk image is malformed", 11).description()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from Ready, so a failure that is shown comes from its own search.
        state->searchState.set({S::Ready{}});
        // Replaces the error of the case before, which emplace would have kept.
        held->failures.insert_or_assign("search", c.error);
        search("alpha");
        EXPECT_EQ(state->searchState.get(), c.shown);
        EXPECT_EQ(rowIDs(), (std::vector<std::string>{"a.md"}));
    }
}

TEST_F(IndexDriverQueries, AQueryRefreshedWhileAHitIsReadLeavesTheReaderOnIt)
{
    openFolder({{"first.md", "harbour harbour harbour"}, {"second.md", "harbour and more words"}});
    openIndex();
    search("harbour");
    ASSERT_EQ(rowIDs().size(), 2u);
    // The second row is opened on purpose: a refresh selects the first row of its results, and
    // that would pull the reader away. Rows are taken by position, so the test does not depend on
    // which note ranks higher.
    const SearchHitDisplay read = state->searchHits.get()[1];
    const std::string other = state->searchHits.get()[0].id;
    state->openSearchHit(read);
    ASSERT_TRUE(settle([&] { return quiet() && state->openDocument.get() && !state->isLoadingDocument.get(); }));
    ASSERT_EQ(state->openDocument.get()->id, read.id);

    // Each change of the library is indexed and refreshes the query still in
    // the search field; the reader stays on the hit that was opened.
    for (const std::string text : {"harbour, edited once", "harbour, edited twice over"}) {
        SCOPED_TRACE(text);
        // The note that is not being read is the one that changes. Its id is also its path in the
        // library.
        library.write(other, text);
        const auto before = state->libraryTree.get();
        state->library->refresh();
        // The test queues nothing itself: the new snapshot alone must lead to the index change and
        // the refreshed query.
        ASSERT_TRUE(settle([&] { return state->libraryTree.get() != before && quiet() && !state->isLoadingDocument.get(); }));
        EXPECT_EQ(state->route.get(), WorkspaceRoute::reader);
        EXPECT_EQ(state->selectedID.get(), read.id);
        ASSERT_TRUE(state->openDocument.get());
        EXPECT_EQ(state->openDocument.get()->id, read.id);
    }
    // Both edited texts still contain "harbour", so the edited note remains a hit.
    EXPECT_EQ(rowIDs().size(), 2u);
}

TEST_F(IndexDriverQueries, FusedResultsCarrySemanticHitsAndCountThroughTheEngine)
{
    openFolder({{"harbour.md", "harbour lights"}, {"other.md", "unrelated"}});
    // Set before the index is opened, so that the same activation also makes the semantic index
    // and the engine.
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    openIndex();
    ASSERT_TRUE(state->hybridEngine);
    held->log.clear();
    search("harbour");
    ASSERT_FALSE(rowIDs().empty());
    EXPECT_EQ(rowIDs().front(), "harbour.md");
    // One search for the rows and four for the counts, all through the engine. Counts taken from
    // the full-text index would leave out notes that match by meaning alone.
    EXPECT_EQ(held->count("hybridSearch"), 5u);
    EXPECT_EQ(countSearches(), 4u);
    EXPECT_EQ(held->count("search"), 0u);
}

}  // namespace
}  // namespace sorvane::workspace::test
