// A folder fed into the real indexes the way the library presentation feeds
// them: open, then changes queued per file. After every step a query and the
// sqlite3 program reading the index file agree with the folder.

#include "IndexDriverFixture.h"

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

}  // namespace
}  // namespace sorvane::workspace::test
