/*
 * Checks how upserts and removals change the stored documents. Each test feeds records to an index
 * backed by the scripted provider, then compares the returned counters or error, the provider's
 * call log, the published progress and the stored rows. The counters of an update result stand in
 * this order: documents embedded, unchanged, updated in metadata only, deleted for lack of chunks,
 * skipped for lack of chunks without having been stored, and chunks embedded. Cases that need a
 * fresh store use their own directory.
 */
#include "SemanticIndexTestSupport.h"
#include "SemanticStoreTestSupport.h"

#include <asio/error.hpp>

#include <stdexcept>
#include <system_error>

namespace sorvane::workspace::test {
namespace {

using Phase = SemanticIndexProgress::Phase;

// The number of texts in each document call, in call order, which shows how the chunks were cut
// into batches.
std::vector<std::size_t> callSizes(const ScriptedProvider& provider)
{
    std::vector<std::size_t> sizes;
    for (const auto& call : provider.documentCalls) sizes.push_back(call.size());
    return sizes;
}

// Three records of 7, 7 and 6 chunks: 20 texts that fill batches across
// record boundaries.
std::vector<SearchRecord> twentyChunks()
{
    // With batches of 8, the first call takes all of a and "b part 0", the second the other six of
    // b and two of c, the third the last four of c.
    return {segmentedRecord("a", 7), segmentedRecord("b", 7), segmentedRecord("c", 6)};
}

class SemanticIndexWrites : public SemanticHarness {
protected:
    // Every value the stream holds now.
    std::vector<SemanticIndexProgress> drain(const std::shared_ptr<SemanticIndexActor::ProgressStream>& stream)
    {
        // Asks for one value at a time and pumps once. A wait still open after the pump means that
        // the stream has nothing more at the moment.
        std::vector<SemanticIndexProgress> values;
        while (true) {
            // One signal per wait, declared before the coroutine is spawned so that it's still
            // alive when the wait is cancelled.
            asio::cancellation_signal signal;
            Pending<std::optional<SemanticIndexProgress>> next;
            // The wait is cancelled once the stream is empty; that ends it quietly.
            asio::co_spawn(context, storeInto(stream->next(), next.result),
                           asio::bind_cancellation_slot(signal.slot(), [](std::exception_ptr) {}));
            settle();
            if (!next.done()) {
                signal.emit(asio::cancellation_type::terminal);
                // Lets the cancelled wait unwind before `signal` goes out of scope. Its exception
                // is swallowed by the handler above; the harness's `spawn()` would rethrow it out
                // of the pump.
                settle();
                return values;
            }
            // A wait that completes without a value also ends the drain.
            if (!next.value()) return values;
            values.push_back(*next.value());
        }
    }
    // Counts through a newly opened index, so the number reflects what was persisted and not the
    // state of the index under test, which callers close first. A failed count gives -1, which no
    // real count can equal.
    std::int64_t documents(const std::shared_ptr<ScriptedProvider>& provider, const std::filesystem::path& directory)
    {
        auto reopened = createIndex(provider, {}, directory);
        auto count = run(reopened->documentCount());
        run(reopened->close());
        return count ? *count : -1;
    }
};

TEST_F(SemanticIndexWrites, BatchesRunAcrossRecordsAndEachDocumentIsWrittenWhenComplete)
{
    auto provider = std::make_shared<ScriptedProvider>();
    auto index = createIndex(provider);
    // Taken before the upsert, so that the opening value with nothing completed is seen too.
    auto stream = run(index->progressUpdates());
    auto result = run(index->upsert(twentyChunks()));
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(callSizes(*provider), (std::vector<std::size_t>{8, 8, 4}));
    // The first batch had room for one chunk of b after the seven of a, so the second starts with
    // b's next one.
    EXPECT_EQ(provider->documentCalls[1].front(), "b part 1");
    EXPECT_EQ(*result, (SemanticIndexUpdateResult{3, 0, 0, 0, 0, 20}));
    EXPECT_EQ(*run(index->chunkCount()), 20);

    // a is complete after the first batch, b after the second, c after the third.
    std::vector<std::pair<Phase, std::int64_t>> progress;
    for (const auto& value : drain(stream)) {
        EXPECT_EQ(value.total, 3);
        progress.emplace_back(value.phase, value.completed);
    }
    // Progress counts documents, not chunks or batches. It starts at 0 before any is complete, and
    // the closing idle value keeps the final count.
    EXPECT_EQ(progress, (std::vector<std::pair<Phase, std::int64_t>>{
                            {Phase::indexing, 0}, {Phase::indexing, 1}, {Phase::indexing, 2}, {Phase::indexing, 3}, {Phase::idle, 3}}));
}

// Looks into the database at the start of every provider call, to pin down the moment each
// document is written: neither before its last chunk is embedded nor later than the batch that
// embeds it.
TEST_F(SemanticIndexWrites, EachDocumentIsWrittenByTheBatchThatEmbedsItsLastChunk)
{
    struct Case {
        std::string name;
        std::vector<int> chunksPerRecord;  // records "r0", "r1", ...
        std::int64_t batchSize;
        // The documents in the file when each provider call starts.
        std::vector<std::string> storedAtCall;
    };
    // In the second case r1 covers texts 2 to 10. The batches 0..<4 and 4..<8 leave it incomplete,
    // so only r0 is stored at the second and third calls; 8..<12 completes r1 and r2 together,
    // which gives three documents at the fourth. In the last case r1 covers texts 1 to 12, and the
    // batch 10..<15 completes r1, r2 and r3 at once.
    const std::vector<Case> cases = {
        {"one chunk each", {1, 1, 1, 1, 1, 1, 1}, 3, {"", "r0,r1,r2", "r0,r1,r2,r3,r4,r5"}},
        {"documents spanning batches", {2, 9, 1, 4}, 4, {"", "r0", "r0", "r0,r1,r2"}},
        {"one text per call", {1, 2, 1}, 1, {"", "r0", "r0", "r0,r1"}},
        {"a long document between short ones", {1, 12, 1, 1, 1}, 5, {"", "r0", "r0", "r0,r1,r2,r3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The documents are kept on disk, so a directory shared between cases would start the next
        // one with rows already in place.
        sorvane::test::TempDir own;
        auto provider = std::make_shared<ScriptedProvider>();
        SemanticIndexConfiguration configuration;
        configuration.embeddingBatchSize = c.batchSize;
        auto index = createIndex(provider, configuration, own.path());
        const auto file = *run(index->databaseURL());
        std::vector<std::string> storedAtCall;
        // Used as a probe: it records the stored ids and returns nothing, so the provider still
        // answers with its usual vectors. The locals it captures by reference outlive the upsert
        // that calls it.
        provider->documentScript = [&](std::size_t, const std::vector<std::string>&) -> std::optional<ScriptedProvider::Result> {
            // The ordered subquery makes the joined list follow the ids, whatever order the rows
            // were written in.
            auto ids = sqlite3Output(file, "SELECT group_concat(id, ',') FROM (SELECT id FROM semantic_documents ORDER BY id)");
            // Over an empty table `group_concat` gives NULL, which prints as a blank line; without
            // its newline that equals the empty string expected at the first call.
            if (!ids.empty() && ids.back() == '\n') ids.pop_back();
            storedAtCall.push_back(ids);
            return std::nullopt;
        };
        std::vector<SearchRecord> records;
        std::int64_t chunks = 0;
        std::string expectedRows;
        for (std::size_t i = 0; i < c.chunksPerRecord.size(); ++i) {
            const std::string id = "r" + std::to_string(i);
            records.push_back(segmentedRecord(id, c.chunksPerRecord[i]));
            chunks += c.chunksPerRecord[i];
            // One line of output per document: the id, the stored `chunk_count`, and the number of
            // chunk rows actually found. The same number twice means that the two have to agree.
            expectedRows += id + "|" + std::to_string(c.chunksPerRecord[i]) + "|" + std::to_string(c.chunksPerRecord[i]) + "\n";
        }
        auto result = run(index->upsert(records));
        ASSERT_TRUE(result) << result.error().description();
        EXPECT_EQ(*result, (SemanticIndexUpdateResult{static_cast<std::int64_t>(records.size()), 0, 0, 0, 0, chunks}));
        EXPECT_EQ(storedAtCall, c.storedAtCall);
        // Every document once, with exactly the chunks it declares.
        EXPECT_EQ(sqlite3Output(file, "SELECT id, chunk_count, (SELECT COUNT(*) FROM semantic_chunks c WHERE c.document_id = d.id)"
                                      " FROM semantic_documents d ORDER BY id"),
                  expectedRows);
        run(index->close());
    }
}

// The label gives the half-open range of text positions within the whole upsert, not within a
// record. A failed batch writes nothing, while documents completed by earlier batches stay.
TEST_F(SemanticIndexWrites, ShortBatchFailsWithItsLabelAndKeepsEarlierDocuments)
{
    struct Case {
        std::size_t failingCall;
        std::string reason;
        std::int64_t documentsKept;
    };
    // If the second call fails, only a is complete, as b still lacks six chunks: one document is
    // kept. If the third fails, a and b are kept and c is lost with its last four chunks.
    const std::vector<Case> cases = {
        {0, "embedding batch 0..<8: provider returned 7 vectors for 8 texts", 0},
        {1, "embedding batch 8..<16: provider returned 7 vectors for 8 texts", 1},
        {2, "embedding batch 16..<20: provider returned 3 vectors for 4 texts", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        sorvane::test::TempDir own;
        auto provider = std::make_shared<ScriptedProvider>();
        provider->documentScript = [&](std::size_t call, const std::vector<std::string>& texts) -> std::optional<ScriptedProvider::Result> {
            if (call != c.failingCall) return std::nullopt;
            // One vector fewer than there are texts: 7 for a batch of 8, 3 for the last batch of
            // 4.
            return std::vector<SemanticVector>(texts.size() - 1, SemanticVector{1, 0, 0, 0});
        };
        auto index = createIndex(provider, {}, own.path());
        auto result = run(index->upsert(twentyChunks()));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), SemanticError::invalidVector(c.reason));
        // The count is asked of the same index, so this also shows that it still answers after the
        // failure.
        EXPECT_EQ(*run(index->documentCount()), c.documentsKept);
        // A failed upsert publishes no idle value; the latest progress stays at the phase in which
        // it stopped.
        EXPECT_EQ(run(index->latestProgress())->phase, Phase::indexing);
    }
}

TEST_F(SemanticIndexWrites, ProviderFailuresAreMapped)
{
    struct Case {
        std::string name;
        ScriptedProvider::Script script;
        SemanticError expected;
    };
    // A provider's own message, returned or thrown, is wrapped with the name of the operation,
    // while a `SemanticError` passes through unchanged. Vectors are checked as well, and the error
    // names the batch: a single chunk makes it 0..<1.
    const std::vector<Case> cases = {
        {"own failure", [](auto, auto&) -> std::optional<ScriptedProvider::Result> { return SemanticProviderError(std::string("model gone")); },
         SemanticError::providerUnavailable("embedDocuments failed: model gone")},
        {"semantic error", [](auto, auto&) -> std::optional<ScriptedProvider::Result> { return SemanticProviderError(SemanticError::closed()); },
         SemanticError::closed()},
        {"thrown", [](auto, auto&) -> std::optional<ScriptedProvider::Result> { throw std::runtime_error("out of memory"); },
         SemanticError::providerUnavailable("embedDocuments failed: out of memory")},
        {"task cancelled",
         [](auto, auto&) -> std::optional<ScriptedProvider::Result> {
             // This is how asio reports an aborted operation, so it has to come out as a
             // cancellation and not as a failing provider.
             throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
         },
         SemanticError::cancelled()},
        {"short vector", [](auto, auto& texts) -> std::optional<ScriptedProvider::Result> {
             return std::vector<SemanticVector>(texts.size(), SemanticVector{1, 0});
         },
         SemanticError::dimensionMismatch(4, 2, "embedding batch 0..<1")},
        {"zero vector", [](auto, auto& texts) -> std::optional<ScriptedProvider::Result> {
             // The right length, but a zero vector has no direction to compare, so it's rejected
             // separately from the length check.
             return std::vector<SemanticVector>(texts.size(), SemanticVector{0, 0, 0, 0});
         },
         SemanticError::invalidVector("embedding batch 0..<1: zero vector")},
    };
    // One index serves all the cases: each failure must leave it empty and ready for the next
    // upsert.
    auto provider = std::make_shared<ScriptedProvider>();
    auto index = createIndex(provider);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->documentScript = c.script;
        auto result = run(index->upsert({testRecord("x", "some text")}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.expected);
        EXPECT_EQ(*run(index->documentCount()), 0);
    }
}

// Only a change to the text to embed costs a provider call. Title, path, kind and date are
// rewritten in place with the stored vectors kept.
TEST_F(SemanticIndexWrites, UnchangedRecordsCostNothingAndMetadataMovesInPlace)
{
    struct Case {
        std::string name;
        std::function<void(SearchRecord&)> change;
        SemanticIndexUpdateResult expected;
    };
    // Dates are compared with a tolerance: a shift of 0.0005 s counts as unchanged, one of 0.002 s
    // as a metadata update. A body of blanks yields no chunks, so the stored document is deleted
    // instead of updated.
    const std::vector<Case> cases = {
        {"unchanged", [](SearchRecord&) {}, {0, 1, 0, 0, 0, 0}},
        {"date moved by 0.0005 s", [](SearchRecord& r) { r.modifiedAt = searchTimeFromSeconds(1000.0005); }, {0, 1, 0, 0, 0, 0}},
        {"date moved by 0.002 s", [](SearchRecord& r) { r.modifiedAt = searchTimeFromSeconds(1000.002); }, {0, 0, 1, 0, 0, 0}},
        {"new title", [](SearchRecord& r) { r.title = "Renamed"; }, {0, 0, 1, 0, 0, 0}},
        {"moved", [](SearchRecord& r) { r.relativePath = "elsewhere/x.md"; }, {0, 0, 1, 0, 0, 0}},
        {"new kind", [](SearchRecord& r) { r.kind = SearchRecordKind::other; }, {0, 0, 1, 0, 0, 0}},
        {"new body", [](SearchRecord& r) { r.body = "other text"; }, {1, 0, 0, 0, 0, 1}},
        {"no chunks now", [](SearchRecord& r) { r.body = "  \n"; }, {0, 0, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sorvane::test::TempDir own;
        auto provider = std::make_shared<ScriptedProvider>();
        auto index = createIndex(provider, {}, own.path());
        ASSERT_TRUE(run(index->upsert({testRecord("x", "some text")})));
        const auto callsBefore = provider->documentCalls.size();
        // Identical to the stored record, including `contentHash`. The "new body" case leaves that
        // hash alone, so the changed text by itself must be enough to embed the document again.
        auto record = testRecord("x", "some text");
        c.change(record);
        auto result = run(index->upsert({record}));
        ASSERT_TRUE(result) << result.error().description();
        EXPECT_EQ(*result, c.expected);
        // The body makes one chunk, so an upserted document means exactly one further call, and
        // the other outcomes mean none.
        EXPECT_EQ(provider->documentCalls.size() - callsBefore, static_cast<std::size_t>(c.expected.upserted));
    }
}

TEST_F(SemanticIndexWrites, RecordsWithoutChunksAndRemovals)
{
    auto provider = std::make_shared<ScriptedProvider>();
    auto index = createIndex(provider);
    ASSERT_TRUE(run(index->upsert({testRecord("kept", "text"), testRecord("gone", "text")})));
    // Both records yield no chunks, but they're counted apart: "gone" was stored and is deleted,
    // "never" had nothing to delete and is only skipped.
    auto result = run(index->upsert({testRecord("gone", ""), testRecord("never", " ")}));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (SemanticIndexUpdateResult{0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(*run(index->documentCount()), 1);

    // The result counts documents that were really removed; an unknown id adds nothing and isn't
    // an error.
    EXPECT_EQ(*run(index->remove({"unknown"})), 0);
    EXPECT_EQ(*run(index->remove({"kept", "unknown"})), 1);
    ASSERT_TRUE(run(index->upsert({testRecord("a", "text"), testRecord("b", "text")})));
    EXPECT_TRUE(run(index->removeAllDocuments()));
    EXPECT_EQ(*run(index->documentCount()), 0);
    EXPECT_EQ(*run(index->chunkCount()), 0);

    run(index->close());
    EXPECT_EQ(run(index->remove({"a"})).error(), SemanticError::closed());
    EXPECT_EQ(run(index->removeAllDocuments()).error(), SemanticError::closed());
    // The closed state is checked before the list is looked at, so even an empty upsert fails.
    EXPECT_EQ(run(index->upsert({})).error(), SemanticError::closed());
}

// Sizes below one act as one. Three chunks therefore make three calls, where a size of 0 taken
// literally could never fill a batch.
TEST_F(SemanticIndexWrites, SmallOrZeroBatchSizeEmbedsOneTextPerCall)
{
    for (const std::int64_t size : {0, -3, 1}) {
        SCOPED_TRACE(size);
        sorvane::test::TempDir own;
        auto provider = std::make_shared<ScriptedProvider>();
        SemanticIndexConfiguration configuration;
        configuration.embeddingBatchSize = size;
        auto index = createIndex(provider, configuration, own.path());
        ASSERT_TRUE(run(index->upsert({segmentedRecord("a", 3)})));
        EXPECT_EQ(callSizes(*provider), (std::vector<std::size_t>{1, 1, 1}));
    }
}

TEST_F(SemanticIndexWrites, EmptyListAndInvalidRecords)
{
    auto provider = std::make_shared<ScriptedProvider>();
    auto index = createIndex(provider);
    auto stream = run(index->progressUpdates());
    // An empty list needs no embedding, yet it still publishes the indexing and idle pair that
    // listeners wait for.
    auto result = run(index->upsert({}));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, SemanticIndexUpdateResult{});
    auto values = drain(stream);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].phase, Phase::indexing);
    EXPECT_EQ(values[1].phase, Phase::idle);
    EXPECT_EQ(values[1].total, 0);

    // An invalid record anywhere in the list fails the call before anything is
    // written or the turn is taken.
    auto bad = testRecord("", "text");
    // The invalid record comes last on purpose: checking records one by one while embedding would
    // have sent "fine" to the provider first.
    result = run(index->upsert({testRecord("fine", "text"), bad}));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<SemanticError::InvalidRecord>());
    EXPECT_TRUE(drain(stream).empty());
    EXPECT_TRUE(provider->documentCalls.empty());

    // Creation succeeds without a provider. The missing provider is reported by the operations
    // that need one, here even for an empty list.
    auto unconfigured = run(SemanticIndexActor::create(dir.path(), "other", nullptr, {}, context.get_executor()));
    EXPECT_EQ(run((*unconfigured)->upsert({})).error(), SemanticError::providerUnavailable("no embedding provider configured"));
}

// Unlike an invalid record, one that is too large is found only while the records are being worked
// through, so effects of earlier records remain.
TEST_F(SemanticIndexWrites, ARecordThatCannotBeChunkedEndsTheCallNamingIt)
{
    auto provider = std::make_shared<ScriptedProvider>();
    SemanticIndexConfiguration configuration;
    configuration.maxChunksPerRecord = 3;
    auto index = createIndex(provider, configuration);
    ASSERT_TRUE(run(index->upsert({testRecord("gone", "text")})));
    // Records before the failing one are classified (here: deleted as
    // empty); nothing after it is looked at and nothing is embedded.
    auto result = run(index->upsert({testRecord("gone", ""), segmentedRecord("huge", 4), testRecord("later", "text")}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SemanticError::recordTooLarge("huge", "chunks", 3, 4));
    EXPECT_EQ(*run(index->documentCount()), 0);
    // The single call belongs to the first upsert; the failing one ended before it embedded
    // anything.
    EXPECT_EQ(provider->documentCalls.size(), 1u);
}

TEST_F(SemanticIndexWrites, DuplicateIdsAreWrittenInRecordOrder)
{
    auto provider = std::make_shared<ScriptedProvider>();
    auto index = createIndex(provider);
    auto result = run(index->upsert({testRecord("x", "first text"), testRecord("x", "second text")}));
    ASSERT_TRUE(result);
    // Both records count as upserted although one document remains: the later one replaces the
    // earlier.
    EXPECT_EQ(result->upserted, 2);
    provider->queryScript = nullptr;
    // The query has no vector of its own and gets the default one, as the stored text does, so the
    // document is certain to match.
    auto found = run(index->search("anything", std::nullopt, SearchSort::relevance, 10, 0));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->hits.size(), 1u);
    EXPECT_EQ(found->hits[0].bestChunk->sourceText, "second text");
}

// An interruption doesn't abort the provider call in flight. The upsert notices it when the call
// returns, drops that batch and reports why it stopped.
TEST_F(SemanticIndexWrites, ReconfigurationOrCancellationDuringAnEmbedStopsTheUpsert)
{
    enum class Interruption { close, setProvider, cancel };
    struct Case {
        std::string name;
        Interruption interruption;
        SemanticError expected;
    };
    const std::vector<Case> cases = {
        {"close", Interruption::close, SemanticError::superseded()},
        {"provider change", Interruption::setProvider, SemanticError::superseded()},
        {"cancel", Interruption::cancel, SemanticError::cancelled()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sorvane::test::TempDir own;
        auto provider = std::make_shared<ScriptedProvider>();
        provider->gateDocumentCall = 1;  // the second batch
        auto index = createIndex(provider, {}, own.path());
        // Spawned instead of run, because it can't finish while the gate is shut.
        auto upsert = spawn(index->upsert(twentyChunks()));
        settle();
        // At this point the first batch is written and the second waits for its vectors.
        ASSERT_EQ(provider->gate.waiting(), 1u);
        switch (c.interruption) {
        case Interruption::close: spawn(index->close()); break;
        case Interruption::setProvider: spawn(index->setProvider(std::make_shared<ScriptedProvider>())); break;
        case Interruption::cancel: spawn(index->cancelCurrentOperation()); break;
        }
        settle();
        // The interruption has been delivered, but the upsert is still suspended in the provider
        // call.
        EXPECT_FALSE(upsert.done());
        provider->gate.open();
        settle();
        ASSERT_TRUE(upsert.done());
        ASSERT_FALSE(upsert.value());
        EXPECT_EQ(upsert.value().error(), c.expected);
        // The document completed by the first batch stays.
        if (c.interruption != Interruption::close) run(index->close());
        // Only a was completed by the first batch; b had one of its seven chunks embedded and must
        // not appear.
        EXPECT_EQ(documents(provider, own.path()), 1);
        provider->gateDocumentCall.reset();
    }
}

}  // namespace
}  // namespace sorvane::workspace::test
