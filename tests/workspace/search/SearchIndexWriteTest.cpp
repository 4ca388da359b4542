/*
 * Exercises writes to the search index and checks them from three sides: the returned counts, the
 * progress stream and the database file as the sqlite3 program reads it. The first tests cover
 * batches, unchanged records and cancellation; the next ones take the write turn by hand to fix
 * who waits and who is refused. The last ones start child processes that hold the file's lock or
 * die during a write. Many expected numbers rest on the default batch of 200 records, each batch
 * being committed on its own.
 */
#include "SearchIndexTestSupport.h"

#include <map>

#include <asio/detached.hpp>
#include <sqlite3.h>

#include "platform/concurrency/ManualClock.h"

#include <atomic>
#include <optional>
#include <thread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane::workspace;
using namespace sorvane::workspace::test;
using Shape = std::tuple<Phase, std::int64_t, std::int64_t, std::int64_t>;

namespace {

class SearchIndexWrites : public SearchIndexFixture {
protected:
    void SetUp() override
    {
        index = openIndex();
        // A fatal failure in SetUp keeps gtest from running the test body, so tests can use the
        // index without checking it again.
        ASSERT_TRUE(index);
    }

    // The program opens the file on its own connection, so it sees committed rows only. Its output
    // ends each row with a newline, which the expected texts must carry too.
    std::string sql(const std::string& command) { return sqlite3Output(index->databaseFileURL(), command); }
    std::int64_t count() { return *run(index->recordCount()); }

    std::unique_ptr<SearchIndexActor> index;
};

// The start value has completed 0 and is passed over; the first value above 0 means that a batch
// is committed. One byte is sent, then the reader ends.
asio::awaitable<void> signalFirstCommit(std::shared_ptr<SearchIndexActor::ProgressStream> progress, int pipe)
{
    while (auto value = co_await progress->next()) {
        if (value->completed > 0) {
            const char signal = '1';
            (void)!write(pipe, &signal, 1);
            co_return;
        }
    }
}

}  // namespace

TEST_F(SearchIndexWrites, FourHundredFiftyRecordsRunInThreeBatchesThenIdle)
{
    // The listener is taken before the write so that it also receives the start value. 450 records
    // make batches of 200, 200 and 50, hence completed counts of 0, 200, 400 and 450 before the
    // idle value.
    auto stream = run(index->progressUpdates());
    auto result = run(index->upsert(makeRecords(450)));
    ASSERT_TRUE(result) << result.error().description();
    // The three numbers count records written with their text, records with changed metadata only,
    // and unchanged records.
    EXPECT_EQ(*result, (SearchIndexUpdateResult{450, 0, 0}));
    EXPECT_EQ(shapes(takeAvailable(context, stream)),
              (std::vector<Shape>{{Phase::indexing, 450, 0, 0}, {Phase::indexing, 450, 200, 0},
                                  {Phase::indexing, 450, 400, 0}, {Phase::indexing, 450, 450, 0},
                                  {Phase::idle, 450, 450, 0}}));
    EXPECT_EQ(count(), 450);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM search_records_fts"), "450\n");
    auto current = run(index->currentProgress());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->phase, Phase::idle);
    EXPECT_TRUE(run(index->verifyIntegrity()));
}

// A record sent again takes one of three paths: nothing changed and it is skipped, metadata
// changed and its row is updated in place, or searchable text changed and it is replaced under a
// new row id. The row ids tell the last two apart.
TEST_F(SearchIndexWrites, UnchangedRecordsAreSkippedAndMetadataChangesLeaveTheFtsRow)
{
    auto record = makeRecord(1);
    record.segments = std::vector<SearchRecordSegment>{{"frame text", 1.0}};
    // A later row, so that a replaced record cannot take its old row id again.
    ASSERT_TRUE(run(index->upsert({record, makeRecord(2)})));
    const std::string rowid = sql("SELECT rowid FROM search_records WHERE id = 'id-1'");

    auto again = run(index->upsert({record}));
    EXPECT_EQ(*again, (SearchIndexUpdateResult{0, 0, 1}));
    auto last = run(index->currentProgress());
    // Skipped records still count as completed, so progress reaches the total even when nothing is
    // written.
    EXPECT_EQ(shapes({*last}), (std::vector<Shape>{{Phase::idle, 1, 1, 1}}));

    // The changes pile up on one record, so each pass differs from the stored state in a single
    // field. A segment's start time counts as metadata, while its text is part of the searchable
    // body.
    for (auto change : std::vector<std::function<void(SearchRecord&)>>{
             [](SearchRecord& r) { r.modifiedAt = searchTimeFromSeconds(1.5); },
             [](SearchRecord& r) { r.contentHash = "changed"; },
             [](SearchRecord& r) { (*r.segments)[0].startSecond = 2.0; }}) {
        change(record);
        auto updated = run(index->upsert({record}));
        EXPECT_EQ(*updated, (SearchIndexUpdateResult{0, 1, 0}));
        // The pattern needs a 1 with a space on both sides. Record 1 has it because the segment
        // text follows "number 1"; record 2 has no such match.
        EXPECT_EQ(sql("SELECT rowid FROM search_records_fts WHERE body LIKE '% 1 %'"), rowid);
    }
    EXPECT_EQ(sql("SELECT content_hash, modified_at, segments_json FROM search_records WHERE id = 'id-1'"),
              "changed|1.5|[{\"startSecond\":2.0,\"text\":\"frame text\"}]\n");

    record.title = "A new title";
    auto replaced = run(index->upsert({record}));
    EXPECT_EQ(*replaced, (SearchIndexUpdateResult{1, 0, 0}));
    const std::string newRowid = sql("SELECT rowid FROM search_records WHERE id = 'id-1'");
    EXPECT_NE(newRowid, rowid);
    EXPECT_EQ(sql("SELECT rowid, title, body FROM search_records_fts WHERE title LIKE 'a new%'"),
              newRowid.substr(0, newRowid.size() - 1) + "|a new title|body text number 1 frame text\n");
}

// Batches are tokenised on several threads; every FTS row must still hold
// its own record's index form.
TEST_F(SearchIndexWrites, EveryFtsRowHoldsItsOwnRecordsIndexForm)
{
    const char* bodies[] = {"Plain words and Numbers 42", "繁體中文的漢字測試", "mixed 中文 text with Ünïcödé",
                            "short", "会议室里讨论预算报告"};
    std::vector<SearchRecord> records;
    // The number at the end makes each body unique, so swapped rows cannot go unnoticed. Segments
    // fall on records 0, 7, 14, 21, 28 and 35, which between them use all five bodies.
    for (int i = 0; i < 40; ++i) {
        auto record = makeRecord(i, "Title " + std::to_string(i), std::string(bodies[i % 5]) + " n" + std::to_string(i));
        if (i % 7 == 0) record.segments = std::vector<SearchRecordSegment>{{"Frame 漢字 " + std::to_string(i), 1.0}};
        records.push_back(std::move(record));
    }
    ASSERT_TRUE(run(index->upsert(records)));

    SearchTextTokenizer tokenizer;
    // The map orders ids as byte strings, as the query's ORDER BY must for the texts to match:
    // id-10 comes before id-2.
    std::map<std::string, std::string> expected;
    for (const auto& record : records) {
        // Body and segment are tokenised apart and then joined by one space, so no token can span
        // the border between them.
        std::string body = tokenizer.indexForm(record.body);
        if (record.segments) body += " " + tokenizer.indexForm(record.segments->front().text);
        expected[record.id] = record.id + "|" + tokenizer.indexForm(record.title) + "|" + body + "\n";
    }
    std::string joined;
    for (const auto& [id, line] : expected) joined += line;
    EXPECT_EQ(sql("SELECT r.id, f.title, f.body FROM search_records_fts f JOIN search_records r ON r.rowid = f.rowid"
                  " ORDER BY r.id"),
              joined);
}

TEST_F(SearchIndexWrites, EmptySegmentListStoresNull)
{
    auto record = makeRecord(1);
    // An empty list must end up like no list at all: a null column, and no trailing space in the
    // indexed body.
    record.segments = std::vector<SearchRecordSegment>{};
    ASSERT_TRUE(run(index->upsert({record})));
    EXPECT_EQ(sql("SELECT segments_json IS NULL, search_records_fts.body FROM search_records_fts"
                  " JOIN search_records ON search_records.rowid = search_records_fts.rowid"),
              "1|body text number 1\n");
}

TEST_F(SearchIndexWrites, AnInvalidRecordInALaterBatchWritesNothing)
{
    auto records = makeRecords(300);
    // Record 250 belongs to the second batch. A count of 0 and a silent stream show that the whole
    // input is checked before the first batch is written or a start value is published.
    records[250].contentHash.clear();
    auto stream = run(index->progressUpdates());
    auto result = run(index->upsert(records));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SearchError::invalidRecord("id-250", "contentHash must not be empty"));
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(takeAvailable(context, stream).empty());
}

namespace {

// The reader parked before the write wakes with the start value while the
// writer stands at its yield after the first batch; it stops the writer's task
// there, so the writer meets the stop inside its second batch.
asio::awaitable<void> stopAtFirstWake(std::shared_ptr<SearchIndexActor::ProgressStream> stream, std::stop_source* stop)
{
    auto first = co_await stream->next();
    if (first) stop->request_stop();
}

}  // namespace

TEST_F(SearchIndexWrites, CancellingDuringTheSecondBatchKeepsTheFirst)
{
    auto stream = run(index->progressUpdates());
    std::stop_source stop;
    asio::co_spawn(context, stopAtFirstWake(stream, &stop), asio::detached);
    context.restart();
    // Runs the reader up to its wait on the still empty stream, so that the start value is what
    // wakes it.
    context.poll();
    auto result = run(index->upsert(makeRecords(450), stop.get_token()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SearchError::cancelled());
    // The first batch was already committed when the stop was noticed, so it stays; the unfinished
    // second one leaves no rows.
    EXPECT_EQ(count(), 200);
    // substr counts from 1, so position 4 skips "id-" and id-199 gives 199. Together with the
    // total of 200 this pins the stored rows to id-0 through id-199.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM search_records WHERE CAST(substr(id, 4) AS INTEGER) < 200"), "200\n");
    auto last = run(index->currentProgress());
    // A cancelled write publishes no idle value: the latest progress stays at the last committed
    // batch.
    EXPECT_EQ(shapes({*last}), (std::vector<Shape>{{Phase::indexing, 450, 200, 0}}));
    EXPECT_TRUE(run(index->verifyIntegrity()));
    // The turn was released: the next writer goes ahead.
    EXPECT_TRUE(run(index->upsert(makeRecords(1))));
}

TEST_F(SearchIndexWrites, RemovalCountsOnlyStoredIds)
{
    ASSERT_TRUE(run(index->upsert(makeRecords(5))));
    auto stream = run(index->progressUpdates());
    // A new listener begins with the latest value, here the idle one from the upsert. Taking it
    // now keeps it out of the comparisons below.
    takeAvailable(context, stream);

    EXPECT_EQ(*run(index->remove({})), 0);
    EXPECT_TRUE(takeAvailable(context, stream).empty());

    // Four ids are asked for, one of them unknown and one given twice. Progress counts the ids as
    // given, 4, while the result counts the rows removed, 2, which leaves 3 of the 5.
    EXPECT_EQ(*run(index->remove({"nope", "id-1", "id-3", "id-1"})), 2);
    EXPECT_EQ(shapes(takeAvailable(context, stream)),
              (std::vector<Shape>{{Phase::removing, 4, 0, 0}, {Phase::removing, 4, 4, 0}, {Phase::idle, 4, 4, 0}}));
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(run(index->verifyIntegrity()));

    ASSERT_TRUE(run(index->removeAll()));
    EXPECT_EQ(count(), 0);
    // Unlike remove with ids, removeAll publishes no progress.
    EXPECT_TRUE(takeAvailable(context, stream).empty());
    index.reset();
    EXPECT_TRUE(openIndex());
}

// ---- The write turn ---------------------------------------------------------------

namespace {

// Logs its name once it holds the turn and releases at once, so the log shows the order in which
// turns were granted. A waiter that is refused logs the error and must not release, as it never
// owned the turn. The index and the log have to outlive the coroutine.
asio::awaitable<void> takeTurn(SearchIndexActor* index, SearchOperationID id, std::string name,
                               std::vector<std::string>* log, std::stop_token stop)
{
    auto status = co_await index->acquireWriteTurn(id, stop);
    if (!status) {
        log->push_back(name + ":" + status.error().description());
        co_return;
    }
    log->push_back(name);
    co_await index->releaseWriteTurn(id);
}

}  // namespace

TEST_F(SearchIndexWrites, WaitersGetTheTurnInArrivalOrderAndCancelledOnesLeave)
{
    // The test itself holds the turn, so the four coroutines queue up in the order they are
    // spawned.
    const auto owner = SearchIndexActor::makeOperationID();
    ASSERT_TRUE(run(index->acquireWriteTurn(owner)));
    std::vector<std::string> log;
    std::stop_source stopSecond;
    asio::cancellation_signal cancelThird;
    asio::co_spawn(context, takeTurn(index.get(), SearchIndexActor::makeOperationID(), "first", &log, {}), asio::detached);
    asio::co_spawn(context, takeTurn(index.get(), SearchIndexActor::makeOperationID(), "second", &log, stopSecond.get_token()),
                   asio::detached);
    asio::co_spawn(context, takeTurn(index.get(), SearchIndexActor::makeOperationID(), "third", &log, {}),
                   asio::bind_cancellation_slot(cancelThird.slot(), asio::detached));
    asio::co_spawn(context, takeTurn(index.get(), SearchIndexActor::makeOperationID(), "fourth", &log, {}), asio::detached);
    context.restart();
    context.poll();
    EXPECT_TRUE(log.empty());

    // Two ways to cancel a waiter are tried: a stop token for the second and asio's own
    // cancellation for the third. Both must end in the same error while the owner still holds the
    // turn.
    stopSecond.request_stop();
    cancelThird.emit(asio::cancellation_type::terminal);
    context.restart();
    context.poll();
    const std::string cancelled = ":The search index operation was cancelled.";
    EXPECT_EQ(log, (std::vector<std::string>{"second" + cancelled, "third" + cancelled}));

    // One release is enough for both remaining waiters: "first" takes the turn, and its own
    // release passes it on to "fourth".
    run(index->releaseWriteTurn(owner));
    context.restart();
    context.poll();
    EXPECT_EQ(log, (std::vector<std::string>{"second" + cancelled, "third" + cancelled, "first", "fourth"}));
}

TEST_F(SearchIndexWrites, AWriterWhoseTaskIsAlreadyStoppedFailsAtOnce)
{
    const auto owner = SearchIndexActor::makeOperationID();
    // This owner never releases, so a writer that queued before looking at its stop token would
    // hang the test instead of failing.
    ASSERT_TRUE(run(index->acquireWriteTurn(owner)));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(run(index->acquireWriteTurn(SearchIndexActor::makeOperationID(), stop.get_token())),
              SearchStatus(SearchError::cancelled()));
    EXPECT_EQ(run(index->upsert(makeRecords(1), stop.get_token())), (SearchResult<SearchIndexUpdateResult>(SearchError::cancelled())));
}

TEST_F(SearchIndexWrites, ACancelRequestWithTheTurnFreeStopsOnlyTheNextWriter)
{
    // With no owner to stop, the request is kept for the next writer. That writer uses it up by
    // failing, so the same write succeeds on the second try.
    run(index->cancelCurrentOperation());
    EXPECT_EQ(run(index->upsert(makeRecords(3))), (SearchResult<SearchIndexUpdateResult>(SearchError::cancelled())));
    EXPECT_TRUE(run(index->upsert(makeRecords(3))));

    // A request to the owner dies with its release.
    const auto owner = SearchIndexActor::makeOperationID();
    ASSERT_TRUE(run(index->acquireWriteTurn(owner)));
    run(index->cancelCurrentOperation());
    run(index->releaseWriteTurn(owner));
    EXPECT_TRUE(run(index->upsert(makeRecords(3))));
}

TEST_F(SearchIndexWrites, CloseFailsWaitersAndEveryLaterWrite)
{
    const auto owner = SearchIndexActor::makeOperationID();
    ASSERT_TRUE(run(index->acquireWriteTurn(owner)));
    std::vector<std::string> log;
    asio::co_spawn(context, takeTurn(index.get(), SearchIndexActor::makeOperationID(), "a", &log, {}), asio::detached);
    asio::co_spawn(context, takeTurn(index.get(), SearchIndexActor::makeOperationID(), "b", &log, {}), asio::detached);
    context.restart();
    context.poll();
    // The owner still holds the turn here, so close cannot depend on its release. The second call
    // checks that closing a closed index does no harm.
    run(index->close());
    run(index->close());
    const std::string closed = ":The search index has been closed.";
    EXPECT_EQ(log, (std::vector<std::string>{"a" + closed, "b" + closed}));
    EXPECT_EQ(run(index->acquireWriteTurn(SearchIndexActor::makeOperationID())), SearchStatus(SearchError::closed()));
    EXPECT_EQ(run(index->upsert(makeRecords(1))), (SearchResult<SearchIndexUpdateResult>(SearchError::closed())));
    EXPECT_EQ(run(index->remove({"x"})), (SearchResult<std::int64_t>(SearchError::closed())));
    // Reads are refused after close as well, not just writes.
    EXPECT_EQ(run(index->recordCount()), (SearchResult<std::int64_t>(SearchError::closed())));
}

TEST_F(SearchIndexWrites, ListenersStartWithTheLatestValueAndKeepTheNewest32)
{
    auto early = run(index->progressUpdates());
    EXPECT_TRUE(takeAvailable(context, early).empty());

    SearchIndexConfiguration small;
    small.indexBatchSize = 1;
    index.reset();
    index = openIndex("library-one", small);
    auto slow = run(index->progressUpdates());
    // 38 records in batches of one: start, 38 batches, idle = 40 values.
    ASSERT_TRUE(run(index->upsert(makeRecords(38))));
    // Nobody read the stream during the write, so its 40 values were cut to 32 by dropping the 8
    // oldest: the start value and batches 1 to 7. The first one kept therefore has completed 8.
    const auto kept = shapes(takeAvailable(context, slow));
    ASSERT_EQ(kept.size(), 32u);
    EXPECT_EQ(kept.front(), (Shape{Phase::indexing, 38, 8, 0}));
    EXPECT_EQ(kept.back(), (Shape{Phase::idle, 38, 38, 0}));

    auto late = run(index->progressUpdates());
    EXPECT_EQ(shapes(takeAvailable(context, late)), (std::vector<Shape>{{Phase::idle, 38, 38, 0}}));
}

// ---- Other processes ------------------------------------------------------------------

TEST_F(SearchIndexWrites, AWriteLockHeldElsewhereFailsWithBusyAfterTheTimeout)
{
    // Waiting for the lock runs on this clock, which moves only when the test advances it. The
    // timeout can then be measured exactly and without real delay.
    sorvane::concurrency::ManualClock clock;
    SearchIndexConfiguration configuration;
    configuration.busyClock = &clock;
    index.reset();
    index = openIndex("library-one", configuration);
    ASSERT_TRUE(index);
    const auto file = index->databaseFileURL();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // IMMEDIATE takes the write lock at once rather than at the first change. The byte sent
        // afterwards tells the parent whether the lock is really held.
        const int begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const char signal = begun == SQLITE_OK ? '1' : '0';
        (void)!write(ready[1], &signal, 1);
        pause();  // holds the lock until killed
        _exit(0);
    }
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    ASSERT_EQ(signal, '1');

    // The index waits on the clock between attempts; the test moves it a
    // millisecond at a time whenever the index is waiting.
    std::atomic<bool> finished{false};
    std::optional<SearchResult<SearchIndexUpdateResult>> result;
    // The write blocks the thread that drives the context, so it gets its own and leaves this one
    // free to move the clock. The context and the result are not touched here again until the
    // join.
    std::thread writer([&] {
        result = run(index->upsert(makeRecords(1)));
        finished = true;
    });
    sorvane::concurrency::Clock::Duration waited{};
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished && std::chrono::steady_clock::now() < giveUp) {
        // Time moves only while the index has a timer pending. Otherwise steps taken during an
        // attempt would be added to the total without having been waited for.
        if (clock.pendingTimers() == 0) {
            std::this_thread::yield();
            continue;
        }
        clock.advance(std::chrono::milliseconds(1));
        waited += std::chrono::milliseconds(1);
    }
    writer.join();
    // Killing the child ends its connection and with it the lock, which the last write of this
    // test needs. waitpid then reaps the process.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    ASSERT_TRUE(result->error().is<SearchError::Database>());
    EXPECT_EQ(result->error().as<SearchError::Database>()->code, SQLITE_BUSY);
    // The index gives up after exactly 3000 steps of one millisecond.
    EXPECT_EQ(waited, std::chrono::milliseconds(3000));
    // The turn is free again once the lock is gone.
    EXPECT_TRUE(run(index->upsert(makeRecords(1))));
}

// The writer runs in a fresh process: a fork of this one would inherit the
// worker pool without its threads and stall on its first batch. It is this
// test program again, started with the test below as its only one.
constexpr const char* kWriterFolderVariable = "SORVANE_KILLED_WRITER_FOLDER";
// Holds the descriptor number of the pipe's write end. Descriptors made by pipe() stay open across
// execl, so the number is still valid in the new program.
constexpr const char* kWriterPipeVariable = "SORVANE_KILLED_WRITER_PIPE";

// In a normal run the variables are unset and this test skips itself; it does its work only when
// started as the child of the test below.
TEST(SearchIndexKilledWriter, writesUntilKilled)
{
    const char* folder = std::getenv(kWriterFolderVariable);
    const char* pipeText = std::getenv(kWriterPipeVariable);
    if (!folder || !pipeText) GTEST_SKIP() << "the writer of AWriterKilledMidBatchLeavesASoundIndex";
    const int pipe = std::atoi(pipeText);
    asio::io_context childContext;
    auto opened = SearchIndexActor::open(folder, "library-one", {}, childContext.get_executor());
    ASSERT_TRUE(opened);
    auto& actor = **opened;
    std::vector<SearchRecord> records;
    // 20000 records make 100 batches, and the long bodies slow each one down, so plenty of work is
    // left when the parent's kill arrives.
    for (int i = 0; i < 20000; ++i) records.push_back(makeRecord(i, {}, std::string(2000, 'a' + i % 26) + " tail"));
    // Tells the parent once the first batch is committed; the next one is
    // then under way.
    auto progress = runToEnd(childContext, actor.progressUpdates());
    asio::co_spawn(childContext, signalFirstCommit(progress, pipe), asio::detached);
    runToEnd(childContext, actor.upsert(std::move(records)));
}

TEST_F(SearchIndexWrites, AWriterKilledMidBatchLeavesASoundIndex)
{
    const auto directory = dir.path();
    // Closes this process's index before the fork, so the child does not inherit an open database
    // and is the only writer in the folder.
    index.reset();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        setenv(kWriterFolderVariable, directory.c_str(), 1);
        setenv(kWriterPipeVariable, std::to_string(ready[1]).c_str(), 1);
        execl("/proc/self/exe", "search-writer", "--gtest_filter=SearchIndexKilledWriter.writesUntilKilled",
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips destructors, so the forked copy does not
        // clean up the parent's temporary folder.
        _exit(127);
    }
    // With the parent's end closed, a writer that dies early ends the read.
    close(ready[1]);
    char signal = 0;
    const auto got = read(ready[0], &signal, 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_EQ(got, 1) << "the writer ended without committing a batch";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";

    index = openIndex();
    ASSERT_TRUE(index);
    EXPECT_TRUE(run(index->verifyIntegrity()));
    const auto stored = count();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 20000);
    // Rows arrive in whole batches, so a remainder would mean that part of an interrupted batch
    // had survived.
    EXPECT_EQ(stored % 200, 0) << stored;
    EXPECT_EQ(sqlite3Output(index->databaseFileURL(), "PRAGMA integrity_check"), "ok\n");
}
