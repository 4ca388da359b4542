/*
 * Tests the engine that asks a keyword index and a semantic index the same question and fuses
 * their two rankings into one response. The fixture supplies a semantic index over a scripted
 * embedding provider, while the keyword side is either a real index or a fake whose answer the
 * test writes. When one half fails, the other half's hits must survive and the failure must show
 * up as a state or a text. Tests with a gated provider call hold a search midway to check
 * overtaking and cancellation. The fusion tests call the static function directly, and the last
 * test runs real indexes on the worker pool.
 */
#include "SemanticIndexTestSupport.h"

#include "workspace/search/SearchIndexActor.h"
#include "workspace/semantic/HybridSearchEngine.h"

#include "platform/text/Graphemes.h"

#include "platform/concurrency/ThreadPool.h"

#include <asio/error.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <future>

#include <stdexcept>
#include <system_error>

namespace sorvane::workspace::test {
namespace {

using Reason = HybridDegradedReason;

HybridSemanticState degraded(Reason reason)
{
    return HybridSemanticState{HybridSemanticState::Degraded{std::move(reason)}};
}

std::vector<std::string> ids(const std::vector<HybridSearchHit>& hits)
{
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.recordID);
    return out;
}

/// A keyword index whose answer the test writes; it logs what it was asked.
class FakeKeywordIndex : public KeywordSearching {
public:
    // Called inside the coroutine, so an answer that throws surfaces from the engine's co_await
    // just like a failure in a real index. A test can therefore script both returned errors and
    // exceptions.
    std::function<SearchResult<SearchResponse>()> answer = [] { return SearchResponse{}; };
    std::vector<std::int64_t> limits;

    asio::awaitable<SearchResult<SearchResponse>> search(std::string, std::optional<SearchFilter>, SearchSort, std::int64_t limit,
                                                         std::int64_t offset, std::stop_token) override
    {
        limits.push_back(limit);
        // The engine cuts the requested page out of the fused list, so each half has to be read
        // from its first hit; an offset passed down here would shift the ranks. The check is an
        // EXPECT because ASSERT macros contain a plain return, which a coroutine does not allow.
        EXPECT_EQ(offset, 0);
        co_return answer();
    }
};

// A negative total means as many as there are hits. A larger explicit total imitates an index that
// matched more than it returned, which is what the approximate flag depends on.
SearchResponse keywordResponse(std::vector<std::string> recordIDs, std::int64_t total = -1)
{
    SearchResponse response;
    for (auto& id : recordIDs) {
        SearchHit hit;
        hit.recordID = id;
        hit.relativePath = id + ".md";
        hit.title = id;
        // The same time for every hit, so time does not decide an order unless a test changes it.
        hit.modifiedAt = searchTimeFromSeconds(500);
        response.hits.push_back(std::move(hit));
    }
    response.totalMatched = total < 0 ? static_cast<std::int64_t>(response.hits.size()) : total;
    response.terms = {"word"};
    return response;
}

class HybridSearch : public SemanticHarness {
protected:
    // All vectors have length 1 (0.9 and 0.43589 square to 0.81 + 0.19), so the cosine with
    // "apple" is simply the first component: 1 for "pear tree", 0.9 for "plum tree", 0.8 for the
    // harvest text and -1 for "an apple a day". That fixes the semantic order and leaves the last
    // text as a keyword match only.
    void SetUp() override
    {
        provider = std::make_shared<ScriptedProvider>();
        provider->vectors["apple"] = {1, 0, 0, 0};
        provider->vectors["pear tree"] = {1, 0, 0, 0};
        provider->vectors["plum tree"] = {0.9f, 0.43589f, 0, 0};
        provider->vectors["Apple harvest in the orchard"] = {0.8f, 0.6f, 0, 0};
        provider->vectors["an apple a day"] = {-1, 0, 0, 0};
        semantic = createIndex(provider);
    }

    // Each call builds a new engine over the one semantic index of the fixture, so records stored
    // once are seen by every engine of a test, while the published response belongs to a single
    // engine.
    std::shared_ptr<HybridSearchEngine> engine(std::shared_ptr<KeywordSearching> keyword,
                                               HybridSearchConfiguration configuration = {})
    {
        return std::make_shared<HybridSearchEngine>(std::move(keyword), semantic, configuration, context.get_executor());
    }

    HybridSearchResponse search(HybridSearchEngine& engine, std::string query, SearchSort sort = SearchSort::relevance,
                                std::int64_t limit = 100, std::int64_t offset = 0)
    {
        return run(engine.search(std::move(query), std::nullopt, sort, limit, offset));
    }

    std::shared_ptr<ScriptedProvider> provider;
    std::shared_ptr<SemanticIndexActor> semantic;
};

TEST_F(HybridSearch, FusesARealKeywordAndSemanticIndexByReciprocalRank)
{
    // k1 is first for the keyword half (its title matches too) and third for
    // the semantic half; k2 only matches keywords, second there.
    auto k1 = testRecord("k1", "Apple harvest in the orchard", 300);
    // The title match lifts k1 above k2 in the keyword half, which the expected rank sum 1/61 +
    // 1/63 relies on.
    k1.title = "Apple";
    const std::vector<SearchRecord> library = {k1, testRecord("k2", "an apple a day", 200), testRecord("s1", "pear tree", 100),
                                               testRecord("s2", "plum tree", 100)};
    auto keyword = SearchIndexActor::open(dir.path(), "lib", SearchIndexConfiguration::defaultConfiguration(), context.get_executor());
    ASSERT_TRUE(keyword);
    std::shared_ptr<SearchIndexActor> fullText(std::move(*keyword));
    ASSERT_TRUE(run(fullText->upsert(library)));
    ASSERT_TRUE(run(semantic->upsert(library)));

    auto hybrid = engine(fullText);
    // The blanks around the word must be trimmed, since the embedding is looked up for "apple" and
    // the terms are expected without them.
    auto response = search(*hybrid, "  apple ");
    ASSERT_EQ(response.semanticState, (HybridSemanticState{HybridSemanticState::Active{provider->model()}}));
    EXPECT_EQ(response.keywordError, std::nullopt);
    EXPECT_EQ(response.terms, std::vector<std::string>{"apple"});
    // With 60 added to each rank, k1 gets 1/61 + 1/63 = 0.0323, s1 gets 1/61 = 0.0164, and k2 and
    // s2 both get 1/62 = 0.0161. The order of the last two therefore comes from the tie-break
    // rules, which OrderOfCandidates checks on their own.
    ASSERT_EQ(ids(response.hits), (std::vector<std::string>{"k1", "s1", "k2", "s2"}));
    EXPECT_EQ(response.totalMatched, 4);
    EXPECT_FALSE(response.totalMatchedIsApproximate);

    const auto& first = response.hits[0];
    EXPECT_DOUBLE_EQ(first.fusedScore, 1.0 / 61 + 1.0 / 63);
    EXPECT_EQ(first.matchedBy, (std::set<HybridMatchSource>{HybridMatchSource::keyword, HybridMatchSource::semantic}));
    EXPECT_TRUE(first.keywordScore.has_value());
    EXPECT_TRUE(first.semanticSimilarity.has_value());
    ASSERT_TRUE(first.snippet);
    EXPECT_FALSE(first.snippet->highlightRanges.empty()) << "the keyword snippet is kept";
    const auto& keywordOnly = response.hits[2];
    EXPECT_DOUBLE_EQ(keywordOnly.fusedScore, 1.0 / 62);
    EXPECT_EQ(keywordOnly.matchedBy, std::set<HybridMatchSource>{HybridMatchSource::keyword});
    EXPECT_FALSE(keywordOnly.semanticSimilarity.has_value());
    const auto& semanticOnly = response.hits[1];
    EXPECT_EQ(semanticOnly.keywordScore, std::nullopt);
    EXPECT_TRUE(semanticOnly.keywordMatchedTerms.empty());
    EXPECT_TRUE(semanticOnly.keywordMatchedFields.empty());
    ASSERT_TRUE(semanticOnly.snippet);
    EXPECT_EQ(semanticOnly.snippet->text, "pear tree");

    // Compared before the next searches, because a later search that is not overtaken replaces the
    // published response.
    EXPECT_EQ(run(hybrid->latestPublishedResponse()), response);
    // Paging works on the fused list: offset 1 and limit 2 of k1, s1, k2, s2 leave s1 and k2. An
    // offset of 4 is past the end and gives no hits, yet the total still counts all four.
    EXPECT_EQ(ids(search(*hybrid, "apple", SearchSort::relevance, 2, 1).hits), (std::vector<std::string>{"s1", "k2"}));
    auto beyond = search(*hybrid, "apple", SearchSort::relevance, 10, 4);
    EXPECT_TRUE(beyond.hits.empty());
    EXPECT_EQ(beyond.totalMatched, 4);
}

// A query of blanks ends before either half is asked, so the fake has logged no limit and the
// provider no call. The empty response is still published, so that it takes the place of older
// results.
TEST_F(HybridSearch, EmptyQueryCallsNeitherIndex)
{
    auto keyword = std::make_shared<FakeKeywordIndex>();
    auto hybrid = engine(keyword);
    auto response = search(*hybrid, " \n\t");
    EXPECT_EQ(response.semanticState, degraded(Reason{Reason::EmptyQuery{}}));
    EXPECT_TRUE(response.hits.empty());
    EXPECT_EQ(response.totalMatched, 0);
    EXPECT_TRUE(keyword->limits.empty());
    EXPECT_TRUE(provider->queryCalls.empty());
    EXPECT_EQ(run(hybrid->latestPublishedResponse()), response);
}

// The configured depth is clamped to the range 1 to 200 and passed to the keyword half as its
// limit, whatever page size the caller wants. The keyword total of 1 stays under both the depth
// and the ceiling except at depth 1, where it equals the depth, so the flag can only come from the
// 250 semantic documents.
TEST_F(HybridSearch, DepthIsClampedAndTheTotalIsApproximateWhenAHalfHadMore)
{
    std::vector<SearchRecord> records;
    for (int i = 0; i < 250; ++i) records.push_back(testRecord("r" + std::to_string(i), "pear tree", i));
    ASSERT_TRUE(run(semantic->upsert(records)));
    struct Case {
        std::string name;
        std::int64_t depth;
        std::int64_t ceiling;
        std::int64_t keywordTotal;
        SearchSort sort;
        std::int64_t askedDepth;
        bool approximate;
    };
    const std::vector<Case> cases = {
        {"semantic total 250 over depth 200", 200, 2000, 1, SearchSort::mostRecent, 200, true},
        {"depth 5000 asks for 200", 5000, 2000, 1, SearchSort::mostRecent, 200, true},
        {"depth 0 asks for 1", 0, 2000, 1, SearchSort::mostRecent, 1, true},
        {"relevance scan of 250 chunks", 200, 2000, 1, SearchSort::relevance, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keyword = std::make_shared<FakeKeywordIndex>();
        const auto total = c.keywordTotal;
        keyword->answer = [total] { return SearchResult<SearchResponse>(keywordResponse({"k"}, total)); };
        HybridSearchConfiguration configuration;
        configuration.fusionCandidateLimit = c.depth;
        configuration.keywordResultCeiling = c.ceiling;
        auto hybrid = engine(keyword, configuration);
        // The page size of 500 exceeds every depth in the table, which shows that it does not
        // raise the number of candidates: at depth 200 the total is 200 semantic hits plus 1
        // keyword hit, 201.
        auto response = run(hybrid->search("pear", std::nullopt, c.sort, 500, 0));
        EXPECT_EQ(keyword->limits, std::vector<std::int64_t>{c.askedDepth});
        // The semantic half gave `depth` of its 250 documents, plus the keyword hit.
        EXPECT_EQ(response.totalMatched, c.askedDepth + 1);
        EXPECT_EQ(response.totalMatchedIsApproximate, c.approximate);
    }
}

// The flag is set when the keyword total reaches the ceiling or exceeds the depth. The two limits
// differ at equality: 5 of ceiling 5 is approximate because the index may have stopped counting
// there, whereas 2 at depth 2 is exact because every match was fetched.
TEST_F(HybridSearch, KeywordTotalsDecideTheApproximateFlagAlone)
{
    // No semantic documents: only the keyword rules count.
    struct Case {
        std::int64_t total;
        std::int64_t ceiling;
        std::int64_t depth;
        bool approximate;
    };
    const std::vector<Case> cases = {
        {2000, 2000, 200, true}, {1999, 2000, 200, true}, {5, 5, 200, true}, {4, 5, 200, false}, {3, 2000, 2, true}, {2, 2000, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " / " + std::to_string(c.ceiling) + " / " + std::to_string(c.depth));
        auto keyword = std::make_shared<FakeKeywordIndex>();
        const auto total = c.total;
        keyword->answer = [total] { return SearchResult<SearchResponse>(keywordResponse({"k"}, total)); };
        HybridSearchConfiguration configuration;
        configuration.keywordResultCeiling = c.ceiling;
        configuration.fusionCandidateLimit = c.depth;
        EXPECT_EQ(search(*engine(keyword, configuration), "word").totalMatchedIsApproximate, c.approximate);
    }
}

// Failures fall into three groups. Errors about embedding the query become QueryEmbeddingFailed,
// superseded and cancelled both become Cancelled, and the rest, foreign exceptions included,
// become SemanticSearchFailed. Most texts are the error's own description, but an unavailable
// provider passes its message on as it is.
TEST_F(HybridSearch, DegradedReasonForEverySemanticFailure)
{
    struct Case {
        std::string name;
        HybridSearchEngine::SemanticFailure failure;
        Reason expected;
    };
    const auto database = SemanticError::database("disk I/O error", 10);
    const std::vector<Case> cases = {
        {"provider unavailable", SemanticError::providerUnavailable("embedQueries failed: busy"),
         Reason{Reason::QueryEmbeddingFailed{"embedQueries failed: busy"}}},
        {"invalid descriptor", SemanticError::invalidModelDescriptor("x"),
         Reason{Reason::QueryEmbeddingFailed{SemanticError::invalidModelDescriptor("x").description()}}},
        {"dimension", SemanticError::dimensionMismatch(4, 3, "query"),
         Reason{Reason::QueryEmbeddingFailed{"Embedding dimension mismatch (query): expected 4, got 3."}}},
        {"invalid vector", SemanticError::invalidVector("v"), Reason{Reason::QueryEmbeddingFailed{"Invalid embedding vector: v"}}},
        {"query too long", SemanticError::queryTooLong(512, 600), Reason{Reason::QueryEmbeddingFailed{"Query is 600 characters, limit is 512."}}},
        {"superseded", SemanticError::superseded(), Reason{Reason::Cancelled{}}},
        {"cancelled", SemanticError::cancelled(), Reason{Reason::Cancelled{}}},
        {"invalid record", SemanticError::invalidRecord("a", "b"), Reason{Reason::SemanticSearchFailed{"Invalid semantic record a: b"}}},
        {"record too large", SemanticError::recordTooLarge("a", "body", 1, 2),
         Reason{Reason::SemanticSearchFailed{SemanticError::recordTooLarge("a", "body", 1, 2).description()}}},
        {"database version", SemanticError::unsupportedDatabaseVersion(2),
         Reason{Reason::SemanticSearchFailed{SemanticError::unsupportedDatabaseVersion(2).description()}}},
        {"library", SemanticError::libraryMismatch("a", "b"),
         Reason{Reason::SemanticSearchFailed{SemanticError::libraryMismatch("a", "b").description()}}},
        {"model", SemanticError::modelMismatch("a", "b"),
         Reason{Reason::SemanticSearchFailed{SemanticError::modelMismatch("a", "b").description()}}},
        {"database", database, Reason{Reason::SemanticSearchFailed{"SQLite error (10): disk I/O error"}}},
        {"closed", SemanticError::closed(), Reason{Reason::SemanticSearchFailed{"The semantic index has been closed."}}},
        {"other type", std::make_exception_ptr(std::runtime_error("bad_alloc")), Reason{Reason::SemanticSearchFailed{"bad_alloc"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mapping is static and needs no engine, so errors that are hard to provoke in a real
        // index can be checked as plain values.
        EXPECT_EQ(HybridSearchEngine::degradedReason(c.failure), c.expected);
    }
}

TEST_F(HybridSearch, AFailedSemanticHalfLeavesTheKeywordHits)
{
    auto keyword = std::make_shared<FakeKeywordIndex>();
    keyword->answer = [] { return SearchResult<SearchResponse>(keywordResponse({"k1", "k2"})); };
    ASSERT_TRUE(run(semantic->upsert({testRecord("s1", "pear tree")})));
    auto hybrid = engine(keyword);

    // One character over the limit of 512, so the semantic half refuses the query while the
    // keyword half still answers it.
    auto tooLong = search(*hybrid, std::string(513, 'q'));
    EXPECT_EQ(tooLong.semanticState, degraded(Reason{Reason::QueryEmbeddingFailed{"Query is 513 characters, limit is 512."}}));
    EXPECT_EQ(ids(tooLong.hits), (std::vector<std::string>{"k1", "k2"}));

    provider->queryScript = [](auto, auto&) -> std::optional<ScriptedProvider::Result> { return SemanticProviderError(std::string("busy")); };
    EXPECT_EQ(search(*hybrid, "pear").semanticState, degraded(Reason{Reason::QueryEmbeddingFailed{"embedQueries failed: busy"}}));
    // The script has to go before the next step; otherwise a failing provider could be mistaken
    // for the cause when the model is taken away.
    provider->queryScript = nullptr;

    // Without an embedding model the reason is that, whatever the failure.
    ASSERT_TRUE(run(semantic->setProvider(nullptr)));
    auto none = search(*hybrid, "pear");
    EXPECT_EQ(none.semanticState, degraded(Reason{Reason::NoProviderConfigured{}}));
    EXPECT_EQ(ids(none.hits), (std::vector<std::string>{"k1", "k2"}));
}

// Whatever goes wrong in the keyword half, returned or thrown, ends as text in keywordError and
// the semantic hits stay. An aborted operation inside that half counts as its failure, not as a
// cancelled caller, so the search still returns s1 and an active semantic state.
TEST_F(HybridSearch, KeywordFailuresAreReportedAsText)
{
    ASSERT_TRUE(run(semantic->upsert({testRecord("s1", "pear tree")})));
    struct Case {
        std::string name;
        std::function<SearchResult<SearchResponse>()> answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"task cancelled",
         []() -> SearchResult<SearchResponse> { throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted)); },
         "cancelled"},
        {"index cancelled", [] { return SearchResult<SearchResponse>(SearchError::cancelled()); }, "cancelled"},
        {"database", [] { return SearchResult<SearchResponse>(SearchError::database("disk I/O error", 10)); },
         "database(message: \"disk I/O error\", code: 10)"},
        {"closed", [] { return SearchResult<SearchResponse>(SearchError::closed()); }, "closed"},
        {"thrown", []() -> SearchResult<SearchResponse> { throw std::runtime_error("boom"); }, "boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keyword = std::make_shared<FakeKeywordIndex>();
        keyword->answer = c.answer;
        auto response = search(*engine(keyword), "pear");
        EXPECT_EQ(response.keywordError, c.expected);
        EXPECT_EQ(ids(response.hits), std::vector<std::string>{"s1"});
        EXPECT_TRUE(response.terms.empty());
        EXPECT_FALSE(response.usedSubstringFallback);
        EXPECT_TRUE(response.semanticState.isActive());
    }
}

// Only query call 0 waits at the gate, so the second search can run to its end while the first is
// held. When the gate opens, the first search still returns its own complete hits to its caller,
// but the published response must remain that of the search started last.
TEST_F(HybridSearch, AnOvertakenSearchReturnsButDoesNotPublish)
{
    ASSERT_TRUE(run(semantic->upsert({testRecord("s1", "pear tree")})));
    auto keyword = std::make_shared<FakeKeywordIndex>();
    auto hybrid = engine(keyword);
    provider->gateQueryCall = 0;
    auto first = spawn(hybrid->search("pear", std::nullopt, SearchSort::relevance, 10, 0));
    settle();
    // Without this check the first search might not have reached the provider yet, and the second
    // would not really overtake it.
    ASSERT_EQ(provider->gate.waiting(), 1u);
    auto second = search(*hybrid, "plum");
    EXPECT_EQ(run(hybrid->latestPublishedResponse()), second);
    provider->gate.open();
    settle();
    ASSERT_TRUE(first.done());
    EXPECT_EQ(ids(first.value().hits), std::vector<std::string>{"s1"});
    EXPECT_TRUE(first.value().semanticState.isActive());
    EXPECT_EQ(run(hybrid->latestPublishedResponse()), second);
}

TEST_F(HybridSearch, ACancelledCallerGetsTheCancelledEmptyResponse)
{
    ASSERT_TRUE(run(semantic->upsert({testRecord("s1", "pear tree")})));
    auto keyword = std::make_shared<FakeKeywordIndex>();
    keyword->answer = [] { return SearchResult<SearchResponse>(keywordResponse({"k1"})); };
    auto hybrid = engine(keyword);
    provider->gateQueryCall = 0;
    // Declared before the pending search and so destroyed after it, because the running operation
    // holds a slot that refers to the signal.
    asio::cancellation_signal signal;
    auto pending = spawn(hybrid->search("pear", std::nullopt, SearchSort::relevance, 10, 0), &signal);
    settle();
    ASSERT_EQ(provider->gate.waiting(), 1u);
    signal.emit(asio::cancellation_type::terminal);
    settle();
    // The gate is opened after the cancellation so that the held provider call can end too; only
    // then is the search required to be done.
    provider->gate.open();
    settle();
    ASSERT_TRUE(pending.done());
    // A cancelled caller gets a response, not an exception, and no partial result: the hit k1 that
    // the keyword half could supply is left out, and keywordError stays empty.
    EXPECT_EQ(pending.value().semanticState, degraded(Reason{Reason::Cancelled{}}));
    EXPECT_TRUE(pending.value().hits.empty());
    EXPECT_EQ(pending.value().keywordError, std::nullopt);
}

// Builds a semantic hit with the one chunk that snippets are taken from. The similarity is the
// same for all, so in the fusion tests a hit's rank comes from its place in the list.
SemanticDocumentHit semanticHit(std::string id, std::string text, SemanticChunkKind kind = SemanticChunkKind::body,
                                std::optional<double> start = std::nullopt)
{
    SemanticDocumentHit hit;
    hit.recordID = id;
    hit.relativePath = id + ".md";
    hit.title = id;
    hit.bestSimilarity = 0.5f;
    hit.bestChunk = SemanticChunkHit{};
    hit.bestChunk->kind = kind;
    hit.bestChunk->sourceText = std::move(text);
    hit.bestChunk->startSecond = start;
    return hit;
}

TEST(HybridFusion, SnippetsFromTheBestChunk)
{
    std::string emoji;
    for (int i = 0; i < 70; ++i) emoji += "😀";
    struct Case {
        std::string name;
        std::string text;
        std::int64_t n;
        std::size_t expectedCharacters;
        bool truncatedTail;
    };
    const std::vector<Case> cases = {
        {"300 characters", std::string(300, 'x'), 160, 160, true},
        {"shorter than n", std::string(100, 'x'), 160, 100, false},
        // 100 characters, 170 UTF-16 units: kept whole, still flagged.
        {"wide characters", std::string(30, 'x') + emoji, 160, 100, true},
        {"zero", "abc", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SemanticSearchResponse semantic;
        semantic.hits = {semanticHit("s", c.text)};
        // With no keyword response the snippet can only come from the chunk. The fourth argument
        // is the snippet length n; the last one is the number added to each rank in the score.
        auto hits = HybridSearchEngine::fuse(std::nullopt, semantic, SearchSort::relevance, c.n, 60);
        ASSERT_EQ(hits.size(), 1u);
        ASSERT_TRUE(hits[0].snippet);
        // Counts graphemes, not bytes or UTF-16 units, so that an emoji counts once and a cut is
        // measured in whole characters.
        EXPECT_EQ(sorvane::platform::graphemeCount(hits[0].snippet->text), c.expectedCharacters);
        EXPECT_EQ(hits[0].snippet->isTruncatedTail, c.truncatedTail);
        EXPECT_FALSE(hits[0].snippet->isTruncatedHead);
        EXPECT_TRUE(hits[0].snippet->highlightRanges.empty());
    }
}

// Both records are found by both halves, but only "both" has a keyword snippet. It keeps that
// snippet and gets no video second, since a second taken from the chunk would not belong to the
// text shown. "plain" has none, so chunk text and second 42 come together. The title is taken from
// the semantic hit even where the keyword snippet wins.
TEST(HybridFusion, KeywordSnippetAndVideoSecondWin)
{
    SearchResponse keyword = keywordResponse({"both", "plain"});
    keyword.hits[0].snippet = SearchSnippet{"keyword text", SearchField::body, {{0, 7}}, false, false};
    SemanticSearchResponse semantic;
    semantic.hits = {semanticHit("both", "segment text", SemanticChunkKind::segment, 42.0),
                     semanticHit("plain", "segment text", SemanticChunkKind::segment, 42.0)};
    semantic.hits[0].title = "Semantic title";
    auto hits = HybridSearchEngine::fuse(keyword, semantic, SearchSort::path, 160, 60);
    ASSERT_EQ(ids(hits), (std::vector<std::string>{"both", "plain"}));
    EXPECT_EQ(hits[0].snippet->text, "keyword text");
    EXPECT_EQ(hits[0].videoSecond, std::nullopt);
    EXPECT_EQ(hits[0].title, "Semantic title");
    EXPECT_EQ(hits[1].snippet->text, "segment text");
    EXPECT_EQ(hits[1].snippet->field, SearchField::body);
    EXPECT_EQ(hits[1].videoSecond, 42.0);
}

// a and b each score 1/61 + 1/62 with best rank 1, so relevance falls back to time and puts b
// (200) before a (100). c and d each score 1/63.
TEST(HybridFusion, OrderOfCandidates)
{
    const auto at = [](double seconds) { return searchTimeFromSeconds(seconds); };
    // a: keyword 1 + semantic 2; b: semantic 1 + keyword 2 (same score, same
    // best rank); c, d: only found once, at rank 3.
    SearchResponse keyword = keywordResponse({"a", "b", "c"});
    keyword.hits[0].modifiedAt = at(100);
    keyword.hits[1].modifiedAt = at(200);
    keyword.hits[2].relativePath = "x10.md";
    keyword.hits[2].title = "Same";
    SemanticSearchResponse semantic;
    semantic.hits = {semanticHit("b", "t"), semanticHit("a", "t"), semanticHit("d", "t")};
    semantic.hits[0].modifiedAt = at(200);
    semantic.hits[1].modifiedAt = at(100);
    // Equal times, and titles that differ only in case, leave the path to separate c and d under
    // relevance. Paths compare without case and with numbers by value, so X9.md comes before
    // x10.md, although a plain character order would put 1 before 9.
    semantic.hits[2].modifiedAt = keyword.hits[2].modifiedAt;
    semantic.hits[2].relativePath = "X9.md";
    semantic.hits[2].title = "same";
    struct Case {
        SearchSort sort;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Equal scores and best ranks: the newer first; then paths, numbers by value.
        {SearchSort::relevance, {"b", "a", "d", "c"}},
        // c and d share the newest time and their score.
        {SearchSort::mostRecent, {}},
        {SearchSort::oldest, {}},
        {SearchSort::path, {"a", "b", "d", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sort));
        auto hits = HybridSearchEngine::fuse(keyword, semantic, c.sort, 160, 60);
        if (c.sort == SearchSort::mostRecent || c.sort == SearchSort::oldest) {
            // c and d tie on time and score; their order is left open.
            ASSERT_EQ(hits.size(), 4u);
            std::vector<std::string> got = ids(hits);
            // c and d carry time 500, later than b (200) and a (100), so they fill the first two
            // places in the newest-first order and the last two in the oldest-first order. Only
            // the other two places are compared.
            if (c.sort == SearchSort::mostRecent) EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), (std::vector<std::string>{"b", "a"}));
            else EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 2), (std::vector<std::string>{"a", "b"}));
            continue;
        }
        EXPECT_EQ(ids(hits), c.expected);
    }
}

}  // namespace
}  // namespace sorvane::workspace::test

namespace sorvane::workspace::test {
namespace {

// Sets the promise only on success. If the operation throws, the exception leaves this coroutine
// and reaches the completion handler of awaitOnPool, which stores it instead, so the promise is
// fulfilled once either way. T cannot be void, because the awaited value is passed to set_value.
template <class T>
asio::awaitable<void> fulfil(asio::awaitable<T> operation, std::shared_ptr<std::promise<T>> promise)
{
    promise->set_value(co_await std::move(operation));
}

// Blocks the calling thread until the pool has run the operation, so it belongs on the test's own
// thread and not inside a coroutine on that pool. The promise is shared by the coroutine and the
// handler, which keeps it alive until both have finished.
template <class T>
T awaitOnPool(asio::awaitable<T> operation)
{
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    asio::co_spawn(concurrency::workerExecutor(), fulfil(std::move(operation), promise), [promise](std::exception_ptr error) {
        if (error) promise->set_exception(error);
    });
    // Generous: the wait ends with the operation itself.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Rethrows here whatever the operation threw, so a failure on a worker thread ends the test on
    // its own thread.
    return future.get();
}

// Runs the searches in pairs: the two of a pair are in flight together, and the next pair starts
// when both are done. Eight searches make four rounds; an odd count would be rounded up to a full
// pair. The engine is taken by value so that the coroutine frame keeps it alive across each
// suspension.
asio::awaitable<std::vector<HybridSearchResponse>> searchTogether(std::shared_ptr<HybridSearchEngine> engine, int count)
{
    using namespace asio::experimental::awaitable_operators;
    std::vector<HybridSearchResponse> responses;
    for (int i = 0; i < count; i += 2) {
        auto a = engine->search("apple", std::nullopt, SearchSort::relevance, 10, 0);
        auto b = engine->search("pear", std::nullopt, SearchSort::mostRecent, 10, 0);
        auto both = std::move(a) && std::move(b);
        auto [first, second] = co_await std::move(both);
        responses.push_back(std::move(first));
        responses.push_back(std::move(second));
    }
    co_return responses;
}

TEST(HybridSearchOnThePool, SearchesInterleaveAcrossTheThreeActors)
{
    // Declared first and so destroyed last, after the indexes that keep their files in the
    // directory.
    sorvane::test::TempDir dir;
    auto provider = std::make_shared<ScriptedProvider>();
    provider->vectors["pear tree"] = {1, 0, 0, 0};
    auto created = awaitOnPool(SemanticIndexActor::create(dir.path(), "lib", provider));
    ASSERT_TRUE(created);
    std::shared_ptr<SemanticIndexActor> semantic(std::move(*created));
    auto opened = SearchIndexActor::open(dir.path(), "lib");
    ASSERT_TRUE(opened);
    std::shared_ptr<SearchIndexActor> keyword(std::move(*opened));
    const std::vector<SearchRecord> library = {testRecord("k1", "an apple a day"), testRecord("s1", "pear tree")};
    ASSERT_TRUE(awaitOnPool(keyword->upsert(library)));
    ASSERT_TRUE(awaitOnPool(semantic->upsert(library)));

    auto engine = std::make_shared<HybridSearchEngine>(keyword, semantic);
    const auto responses = awaitOnPool(searchTogether(engine, 8));
    ASSERT_EQ(responses.size(), 8u);
    // One search of a pair may overtake the other, but that affects publishing only, so every
    // response has to be complete.
    for (const auto& response : responses) {
        EXPECT_TRUE(response.semanticState.isActive());
        EXPECT_EQ(response.keywordError, std::nullopt);
        EXPECT_EQ(response.totalMatched, 2);
    }
    EXPECT_TRUE(awaitOnPool(engine->latestPublishedResponse()).has_value());
    // The wrapper returns a bool because awaitOnPool needs a value to put into its promise. The
    // index is a parameter, which is copied into the coroutine frame, whereas a capture would live
    // only in the lambda object.
    awaitOnPool([](std::shared_ptr<SemanticIndexActor> index) -> asio::awaitable<bool> {
        co_await index->close();
        co_return true;
    }(semantic));
}

}  // namespace
}  // namespace sorvane::workspace::test
