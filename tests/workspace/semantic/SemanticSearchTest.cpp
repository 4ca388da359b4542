/*
 * Checks what a search returns and in which order. The query text is embedded by the scripted
 * provider, stored chunks are compared with that vector, each document is represented by its best
 * chunk, and the hits are then sorted and cut to a page. Records use the texts "exact", "near" and
 * "far" as bodies or segments, so their similarity to the query "q" is known beforehand. The gate
 * holds a query embedding open while the index is reconfigured or closed.
 */
#include "SemanticIndexTestSupport.h"

#include <cmath>

namespace sorvane::workspace::test {
namespace {

// Keeps the order of the hits, so one comparison checks both the selection and the sorting.
std::vector<std::string> ids(const SemanticSearchResponse& response)
{
    std::vector<std::string> out;
    for (const auto& hit : response.hits) out.push_back(hit.recordID);
    return out;
}

// Replaces the title and path that `testRecord` derives from the id, so that sorting by them can
// differ from sorting by id.
SearchRecord titled(std::string id, std::string title, std::string path, std::string body, double modified)
{
    auto record = testRecord(std::move(id), std::move(body), modified);
    record.title = std::move(title);
    record.relativePath = std::move(path);
    return record;
}

class SemanticSearch : public SemanticHarness {
protected:
    void SetUp() override
    {
        provider = std::make_shared<ScriptedProvider>();
        // Query "q" is e1; "near" chunks have similarity 0.8, "exact" 1.
        provider->vectors["q"] = {1, 0, 0, 0};
        provider->vectors["exact"] = {1, 0, 0, 0};
        // 0.8² + 0.6² = 1, so this has unit length and its cosine with e1 is simply its first
        // component.
        provider->vectors["near"] = {0.8f, 0.6f, 0, 0};
        // Perpendicular to the query, with similarity 0.
        provider->vectors["far"] = {0, 1, 0, 0};
        index = createIndex(provider);
    }

    // For searches that must succeed: an error is recorded as a test failure and an empty response
    // returned. Tests that expect an error call the index directly.
    SemanticSearchResponse search(std::string query, SearchSort sort = SearchSort::relevance, std::int64_t limit = 50,
                                  std::int64_t offset = 0)
    {
        auto result = run(index->search(std::move(query), std::nullopt, sort, limit, offset));
        if (!result) {
            ADD_FAILURE() << result.error().description();
            return {};
        }
        return *result;
    }

    std::shared_ptr<ScriptedProvider> provider;
    std::shared_ptr<SemanticIndexActor> index;
};

TEST_F(SemanticSearch, BlankQueriesAndQueryLength)
{
    EXPECT_EQ(search(" \n\t "), SemanticSearchResponse::empty());
    EXPECT_TRUE(provider->queryCalls.empty());

    // The length is measured after trimming: 512 letters with blanks around them pass, and the
    // provider receives the bare letters.
    const std::string longest(512, 'a');
    EXPECT_TRUE(run(index->search("  " + longest + "\n", std::nullopt, SearchSort::relevance, 10, 0)));
    ASSERT_EQ(provider->queryCalls.size(), 1u);
    EXPECT_EQ(provider->queryCalls[0], std::vector<std::string>{longest});
    // Length counts characters, not bytes: "é" adds one, giving 513, though it takes two bytes in
    // UTF-8. The query is refused before it is embedded, so the call log doesn't grow.
    EXPECT_EQ(run(index->search(longest + "é", std::nullopt, SearchSort::relevance, 10, 0)).error(),
              SemanticError::queryTooLong(512, 513));
    EXPECT_EQ(provider->queryCalls.size(), 1u);

    auto unconfigured = run(SemanticIndexActor::create(dir.path(), "other", nullptr, {}, context.get_executor()));
    // A missing provider is reported even for a blank query, which would otherwise be answered
    // with an empty response.
    EXPECT_EQ(run((*unconfigured)->search(" ", std::nullopt, SearchSort::relevance, 10, 0)).error(),
              SemanticError::providerUnavailable("no embedding provider configured"));
    run(index->close());
    EXPECT_EQ(run(index->search("q", std::nullopt, SearchSort::relevance, 10, 0)).error(), SemanticError::closed());
}

TEST_F(SemanticSearch, QueryEmbeddingFailures)
{
    struct Case {
        std::string name;
        ScriptedProvider::Script script;
        SemanticError expected;
    };
    // One query must come back as exactly one vector of the model's length. A length error carries
    // the label "query" where an upsert would name the batch.
    const std::vector<Case> cases = {
        {"two vectors", [](auto, auto&) -> std::optional<ScriptedProvider::Result> {
             return std::vector<SemanticVector>{{1, 0, 0, 0}, {1, 0, 0, 0}};
         },
         SemanticError::invalidVector("provider returned 2 query vectors for 1 query")},
        {"own failure", [](auto, auto&) -> std::optional<ScriptedProvider::Result> { return SemanticProviderError(std::string("busy")); },
         SemanticError::providerUnavailable("embedQueries failed: busy")},
        {"wrong length", [](auto, auto&) -> std::optional<ScriptedProvider::Result> {
             return std::vector<SemanticVector>{{1, 0, 0}};
         },
         SemanticError::dimensionMismatch(4, 3, "query")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->queryScript = c.script;
        EXPECT_EQ(run(index->search("q", std::nullopt, SearchSort::relevance, 10, 0)).error(), c.expected);
    }
}

TEST_F(SemanticSearch, OneHitPerDocumentWithItsBestChunk)
{
    // The best segment sits in the middle, at index 1, so taking the first or last chunk of the
    // document would be noticed.
    auto media = testRecord("two", "", 1000.0, std::vector<SearchRecordSegment>{{"far", 1.0}, {"exact", 2.0}, {"near", 3.0}});
    ASSERT_TRUE(run(index->upsert({media, testRecord("one", "near")})));
    ASSERT_EQ(*run(index->chunkCount()), 4);
    for (const auto sort : {SearchSort::relevance, SearchSort::mostRecent}) {
        SCOPED_TRACE(static_cast<int>(sort));
        auto found = search("q", sort);
        // Both documents have the same date, so under `mostRecent` similarity decides: 1 for "two"
        // against 0.8 for "one". By id alone the order would be reversed.
        EXPECT_EQ(ids(found), (std::vector<std::string>{"two", "one"}));
        EXPECT_EQ(found.totalMatched, 2);
        ASSERT_TRUE(found.hits[0].bestChunk);
        EXPECT_EQ(found.hits[0].bestChunk->sourceText, "exact");
        EXPECT_EQ(found.hits[0].bestChunk->chunkIndex, 1);
        EXPECT_EQ(found.hits[0].bestChunk->kind, SemanticChunkKind::segment);
        EXPECT_EQ(found.hits[0].bestChunk->startSecond, 2.0);
        EXPECT_FLOAT_EQ(found.hits[0].bestSimilarity, 1.0f);
        EXPECT_EQ(found.hits[0].title, "Title two");
    }
    // Counts the chunks compared, three of "two" and one of "one", not the documents returned.
    EXPECT_EQ(search("q").evaluatedChunks, 4);
}

TEST_F(SemanticSearch, SortOrders)
{
    ASSERT_TRUE(run(index->upsert({
        titled("d1", "Beta", "notes/b.md", "near", 100),
        titled("d2", "beta", "notes/A10.md", "exact", 200),
        titled("d3", "Gamma", "notes/a2.md", "near", 300),
        titled("d4", "Beta", "notes/c.md", "near", 300),
    })));
    struct Case {
        SearchSort sort;
        std::vector<std::string> expected;
    };
    // d2 has similarity 1, the others 0.8. By relevance d3 and d4, both dated 300, precede d1 at
    // 100, and the id puts d3 first. By title d1 precedes d4 although d4 is newer, as the date
    // plays no part there. By path a2 comes before A10 because 2 is less than 10.
    const std::vector<Case> cases = {
        // Equal similarity: the newer first, then the smaller id.
        {SearchSort::relevance, {"d2", "d3", "d4", "d1"}},
        {SearchSort::mostRecent, {"d3", "d4", "d2", "d1"}},
        {SearchSort::oldest, {"d1", "d2", "d3", "d4"}},
        // Titles equal but for case: the more similar first, then by id.
        {SearchSort::title, {"d2", "d1", "d4", "d3"}},
        // Case ignored, numbers by value.
        {SearchSort::path, {"d3", "d2", "d1", "d4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sort));
        EXPECT_EQ(ids(search("q", c.sort)), c.expected);
    }
}

TEST_F(SemanticSearch, PagesAreClampedAndOffsetsBounded)
{
    std::vector<SearchRecord> records;
    // Starting at 1000 gives all ids the same number of digits. Dates rise with `i`, so the newest
    // record is r1204.
    for (int i = 0; i < 205; ++i) records.push_back(testRecord("r" + std::to_string(1000 + i), "near", 100.0 + i));
    ASSERT_TRUE(run(index->upsert(records)));
    struct Case {
        std::int64_t limit;
        std::int64_t offset;
        std::size_t hits;
        std::string first;
    };
    // The limit is held between 1 and 200, and a negative offset acts as 0. From offset 200 five
    // of the 205 records are left, starting with r1004. The largest offset checks that adding the
    // limit to it doesn't overflow into a valid page.
    const std::vector<Case> cases = {
        {0, 0, 1, "r1204"}, {-4, 0, 1, "r1204"}, {500, 0, 200, "r1204"}, {10, -5, 10, "r1204"},
        {10, 200, 5, "r1004"}, {10, 205, 0, ""}, {10, std::numeric_limits<std::int64_t>::max(), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " from " + std::to_string(c.offset));
        auto page = search("q", SearchSort::mostRecent, c.limit, c.offset);
        // The total covers all matches, whatever page was asked for, even one past the end.
        EXPECT_EQ(page.totalMatched, 205);
        ASSERT_EQ(page.hits.size(), c.hits);
        if (c.hits) EXPECT_EQ(page.hits[0].recordID, c.first);
    }
}

TEST_F(SemanticSearch, TotalIsApproximateOnlyWhenTheRelevanceScanDroppedChunks)
{
    SemanticIndexConfiguration narrow;
    // The relevance scan keeps only the two best chunks. With three stored, one is dropped, so its
    // document is missing from the total of 2 and the total is marked approximate.
    narrow.scanTopChunks = 2;
    sorvane::test::TempDir own;
    auto limited = createIndex(provider, narrow, own.path());
    ASSERT_TRUE(run(limited->upsert({testRecord("a", "near"), testRecord("b", "near"), testRecord("c", "exact")})));
    auto relevance = run(limited->search("q", std::nullopt, SearchSort::relevance, 10, 0));
    EXPECT_TRUE(relevance->totalMatchedIsApproximate);
    EXPECT_EQ(relevance->totalMatched, 2);
    // Sorting by date can't leave out chunks by similarity, so all three documents are counted and
    // the total is exact.
    auto recent = run(limited->search("q", std::nullopt, SearchSort::mostRecent, 10, 0));
    EXPECT_FALSE(recent->totalMatchedIsApproximate);
    EXPECT_EQ(recent->totalMatched, 3);
}

TEST_F(SemanticSearch, ProviderChangeOrCloseWhileTheQueryIsEmbedded)
{
    ASSERT_TRUE(run(index->upsert({testRecord("a", "near")})));
    provider->gateQueryCall = 0;
    auto pending = spawn(index->search("q", std::nullopt, SearchSort::relevance, 10, 0));
    settle();
    ASSERT_EQ(provider->gate.waiting(), 1u);
    // The vector being computed belongs to the model that is replaced here, so the search must end
    // instead of comparing it with the new provider's index.
    spawn(index->setProvider(std::make_shared<ScriptedProvider>("R2")));
    settle();
    provider->gate.open();
    settle();
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.value().error(), SemanticError::superseded());

    // The provider's log already holds the call from the first half, so its next query call has
    // index 1.
    provider->gateQueryCall = 1;
    ASSERT_TRUE(run(index->setProvider(provider)));
    pending = spawn(index->search("q", std::nullopt, SearchSort::relevance, 10, 0));
    settle();
    ASSERT_EQ(provider->gate.waiting(), 1u);
    spawn(index->close());
    settle();
    provider->gate.open();
    settle();
    ASSERT_TRUE(pending.done());
    // A search interrupted by closing reports `closed`, whereas an upsert in the same position
    // reports `superseded`.
    EXPECT_EQ(pending.value().error(), SemanticError::closed());
}

}  // namespace
}  // namespace sorvane::workspace::test
