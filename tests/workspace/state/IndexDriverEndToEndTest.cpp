// A folder fed into the real indexes the way the library presentation feeds
// them: open, then changes queued per file. After every step a query and the
// sqlite3 program reading the index file agree with the folder.

#include "IndexDriverFixture.h"

#include <algorithm>
#include <filesystem>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;

class IndexDriverEndToEnd : public IndexDriverFixture {
protected:
    /// The library rescans the folder for real; waits for the new snapshot.
    void rescan()
    {
        const auto before = state->libraryTree.get();
        state->library->refresh();
        ASSERT_TRUE(settle([&] { return state->libraryTree.get() != before; }));
    }

    void queue(const std::vector<std::string>& upserts, const std::vector<std::string>& removals)
    {
        state->enqueueIndexChanges(upserts, removals, false);
        ASSERT_TRUE(settle([&] { return quiet(); }));
    }

    std::string sql(const std::string& statement)
    {
        return firstLineOf({"/usr/bin/sqlite3", state->searchIndex->databaseFileURL().string(), statement});
    }

    /// What the sqlite3 program reads from the open semantic index's file.
    std::string semanticSQL(const std::string& statement)
    {
        const auto file = runOnMain(harness.main, state->semanticIndex->databaseURL());
        EXPECT_TRUE(file);
        return file ? firstLineOf({"/usr/bin/sqlite3", file->string(), statement}) : std::string();
    }

    std::vector<std::string> found(const std::string& text)
    {
        search(text);
        return rowIDs();
    }
};

TEST_F(IndexDriverEndToEnd, TheIndexFollowsTheFolder)
{
    using Ids = std::vector<std::string>;
    openFolder({{"a.md", "apple orchard"}, {"b.md", "banana boat"}, {"c.md", "cherry tree"}});
    openIndex();
    EXPECT_EQ(found("orchard"), Ids{"a.md"});
    EXPECT_EQ(sql("select count(*) from search_records"), "3");
    EXPECT_EQ(sql("select content_hash from search_records where id = 'a.md'"),
              firstLineOf({"/usr/bin/sha256sum", (library / "a.md").string()}).substr(0, 64));

    // Added.
    library.write("d.md", "date palm");
    rescan();
    queue({"d.md"}, {});
    EXPECT_EQ(found("palm"), Ids{"d.md"});
    EXPECT_EQ(sql("select count(*) from search_records"), "4");

    // Renamed.
    fs::rename(library / "a.md", library / "e.md");
    rescan();
    queue({"e.md"}, {"a.md"});
    EXPECT_EQ(found("orchard"), Ids{"e.md"});
    EXPECT_EQ(sql("select count(*) from search_records where id = 'a.md'"), "0");
    EXPECT_EQ(sql("select count(*) from search_records"), "4");

    // Removed.
    fs::remove(library / "b.md");
    rescan();
    queue({}, {"b.md"});
    EXPECT_EQ(found("banana"), Ids{});
    EXPECT_EQ(sql("select group_concat(id, ',') from (select id from search_records order by id)"), "c.md,d.md,e.md");

    // Queued again with a new summary.
    state->summaryTexts.set({{"c.md", "plum summary"}});
    queue({"c.md"}, {});
    EXPECT_EQ(found("plum"), Ids{"c.md"});
    EXPECT_EQ(sql("select summary from search_records where id = 'c.md'"), "plum summary");

    // A provider: the semantic index is built from every file and fused results carry its hits.
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    state->resetSemanticProvider();
    ASSERT_TRUE(settle([&] { return quiet() && state->hybridEngine; }));
    EXPECT_EQ(found("orchard").front(), "e.md");
    EXPECT_EQ(sql("select count(*) from search_records"), "3");
    const auto fused = runOnMain(harness.main, state->dependencies().indexCalls.hybridSearch(
                                                   state->hybridEngine, "orchard", std::nullopt, SearchSort::relevance, 10, 0));
    ASSERT_FALSE(fused.hits.empty());
    EXPECT_EQ(fused.hits.front().recordID, "e.md");
    EXPECT_TRUE(fused.hits.front().matchedBy.contains(HybridMatchSource::semantic));
    EXPECT_TRUE(fused.hits.front().semanticChunk);
    const auto documents = runOnMain(harness.main, state->semanticIndex->documentCount());
    ASSERT_TRUE(documents);
    EXPECT_EQ(*documents, 3);
}

TEST_F(IndexDriverEndToEnd, AHugeNoteIsIndexedInPartBesideTheOtherNoteOfItsPass)
{
    std::string huge;
    while (huge.size() < 3'000'000) huge += "lighthouse ";
    huge.resize(3'000'000);
    openFolder({{"huge.md", huge}, {"small.md", "harbour"}});
    openIndex();
    EXPECT_EQ(state->searchState.get().value.index(), 3u) << "ready";
    EXPECT_EQ(found("lighthouse"), std::vector<std::string>{"huge.md"});
    EXPECT_EQ(found("harbour"), std::vector<std::string>{"small.md"});
    EXPECT_EQ(sql("select length(body) from search_records where id = 'huge.md'"), "2000000");
}

TEST_F(IndexDriverEndToEnd, ANoteTooLongForTheSemanticIndexKeepsNoOtherNoteOutOfIt)
{
    // A glossary of 3,000 headed terms: more passages than the semantic
    // index takes from one note, though the full-text index takes it whole.
    std::string glossary;
    for (int i = 0; i < 3000; ++i) glossary += "## Term " + std::to_string(i) + "\nA short definition.\n\n";
    const std::string semanticIDs = "select group_concat(id, ',') from (select id from semantic_documents order by id)";
    auto passages = [&](const std::string& id) {
        return semanticSQL("select group_concat(source_text) from semantic_chunks where document_id = '" + id + "'");
    };
    openFolder({{"a.md", "apple orchard"}, {"b-glossary.md", "## Term\nA short definition."}, {"c.md", "lighthouse keeper"}});
    openIndex();
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    state->resetSemanticProvider();
    ASSERT_TRUE(settle([&] { return quiet() && state->hybridEngine; }));
    EXPECT_EQ(semanticSQL(semanticIDs), "a.md,b-glossary.md,c.md");

    // The glossary grows past the limit in the pass that also changes the
    // notes before and after it: both get their new text and the glossary's
    // old passages go.
    library.write("a.md", "apple orchard in spring");
    library.write("b-glossary.md", glossary);
    library.write("c.md", "lighthouse keeper at night");
    rescan();
    queue({"a.md", "b-glossary.md", "c.md"}, {});
    EXPECT_EQ(semanticSQL(semanticIDs), "a.md,c.md");
    EXPECT_EQ(passages("a.md"), "apple orchard in spring");
    EXPECT_EQ(passages("c.md"), "lighthouse keeper at night");
    EXPECT_EQ(sql("select count(*) from search_records where id = 'b-glossary.md'"), "1");

    // Another model: the rebuild from every file takes every other note.
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>("2");
    state->resetSemanticProvider();
    ASSERT_TRUE(settle([&] { return quiet() && state->hybridEngine; }));
    EXPECT_EQ(semanticSQL("select value from semantic_meta where key = 'model_revision'"), "2");
    EXPECT_EQ(semanticSQL(semanticIDs), "a.md,c.md");
    EXPECT_EQ(passages("a.md"), "apple orchard in spring");
}

TEST_F(IndexDriverEndToEnd, AReopenedLibraryKeepsItsSemanticVectorsAndEmbedsOnlyWhatChangedWhileClosed)
{
    const std::string semanticIDs = "select group_concat(id, ',') from (select id from semantic_documents order by id)";
    auto provider = std::make_shared<WordEmbeddingProvider>();
    auto reopen = [&] {
        provider->forgetEmbeddedDocuments();
        openIndex();
        ASSERT_TRUE(settle([&] { return quiet() && state->hybridEngine; }));
    };
    openFolder({{"a.md", "apple orchard"}, {"b.md", "banana boat"}, {"c.md", "cherry tree"}, {"d.md", "date palm"}});
    state->semanticProvider = provider;
    reopen();
    EXPECT_EQ(semanticSQL(semanticIDs), "a.md,b.md,c.md,d.md");
    EXPECT_EQ(provider->embeddedDocuments().size(), 4u);

    // Opened again as it was left: every stored vector is current.
    reopen();
    EXPECT_EQ(provider->embeddedDocuments(), std::vector<std::string>{});
    EXPECT_EQ(semanticSQL(semanticIDs), "a.md,b.md,c.md,d.md");

    // While the program was closed one note went, one was renamed and one
    // was rewritten: only the renamed and the rewritten ones are embedded.
    state->tearDownIndexes();
    ASSERT_TRUE(settle([&] { return quiet(); }));
    fs::remove(library / "b.md");
    fs::rename(library / "c.md", library / "e.md");
    library.write("d.md", "date palm grove");
    rescan();
    reopen();
    auto embedded = provider->embeddedDocuments();
    std::sort(embedded.begin(), embedded.end());
    EXPECT_EQ(embedded, (std::vector<std::string>{"cherry tree", "date palm grove"}));
    EXPECT_EQ(semanticSQL(semanticIDs), "a.md,d.md,e.md");
    EXPECT_EQ(semanticSQL("select relative_path from semantic_documents where id = 'e.md'"), "e.md");
    EXPECT_EQ(semanticSQL("select group_concat(source_text) from semantic_chunks where document_id = 'd.md'"),
              "date palm grove");
    EXPECT_EQ(semanticSQL("select count(*) from semantic_chunks where document_id in ('b.md', 'c.md')"), "0");
}

TEST_F(IndexDriverEndToEnd, SemanticSearchAnswersFromTheStoredVectorsOfCurrentNotesWhileAReopenedLibraryIsChecked)
{
    openFolder({{"a.md", "apple orchard"}, {"b.md", "banana boat"}});
    state->semanticProvider = std::make_shared<WordEmbeddingProvider>();
    openIndex();
    ASSERT_TRUE(settle([&] { return quiet() && state->hybridEngine; }));

    // Reopened after the banana note was deleted; the pass is held before it
    // embeds anything.
    state->tearDownIndexes();
    ASSERT_TRUE(settle([&] { return quiet(); }));
    fs::remove(library / "b.md");
    rescan();
    held->hold("semanticUpsert");
    state->openSearchIndex(root);
    ASSERT_TRUE(settle([&] { return held->parked("semanticUpsert") == 1; }));
    auto semanticHits = [&](const std::string& query) {
        const auto response =
            runOnMain(harness.main, state->semanticIndex->search(query, std::nullopt, SearchSort::relevance, 10, 0));
        EXPECT_TRUE(response);
        std::vector<std::string> ids;
        if (response) {
            for (const auto& hit : response->hits) ids.push_back(hit.recordID);
        }
        return ids;
    };
    const auto orchard = semanticHits("orchard");
    EXPECT_EQ(std::count(orchard.begin(), orchard.end(), "a.md"), 1) << orchard.size() << " hits";
    const auto banana = semanticHits("banana boat");
    EXPECT_EQ(std::count(banana.begin(), banana.end(), "b.md"), 0);
    held->unhold("semanticUpsert");
    ASSERT_TRUE(settle([&] { return quiet(); }));
}

}  // namespace
}  // namespace sorvane::workspace::test
