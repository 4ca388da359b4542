/*
 * Exercises the upkeep of the search index: reconciling it with a list of records, rebuilding its
 * full-text table, counting, verifying and closing. Each test works on an index opened in SetUp,
 * drives the coroutines through run(), and compares results, progress events and, through sql(),
 * rows in the database file. A test subscribes to progress before the call it watches and drains
 * events left by earlier calls.
 */
#include "SearchIndexTestSupport.h"

#include <asio/detached.hpp>

using namespace sorvane::workspace;
using namespace sorvane::workspace::test;
using Shape = std::tuple<Phase, std::int64_t, std::int64_t, std::int64_t>;

namespace {

class SearchMaintenance : public SearchIndexFixture {
protected:
    void SetUp() override
    {
        index = openIndex();
        ASSERT_TRUE(index);
    }
    std::string sql(const std::string& command) { return sqlite3Output(index->databaseFileURL(), command); }

    std::unique_ptr<SearchIndexActor> index;
};

// Taking the stream by value keeps it alive in the coroutine frame. The stop source is a bare
// pointer, so it must outlive the detached coroutine.
asio::awaitable<void> stopAtFirstWake(std::shared_ptr<SearchIndexActor::ProgressStream> stream, std::stop_source* stop)
{
    auto first = co_await stream->next();
    if (first) stop->request_stop();
}

}  // namespace

TEST_F(SearchMaintenance, ReconcileKeepsExactlyTheGivenRecords)
{
    auto stream = run(index->progressUpdates());
    auto first = run(index->reconcile(makeRecords(450)));
    ASSERT_TRUE(first);
    // The counts are, in order, inserted, updated, unchanged and removed; later calls move the 450
    // from the first place to the third and then the fourth.
    EXPECT_EQ(*first, (SearchReconcileResult{450, 0, 0, 0}));
    // 450 records go in batches of 200, 200 and 50, hence 0, 200, 400, 450 and a closing idle
    // event.
    EXPECT_EQ(shapes(takeAvailable(context, stream)),
              (std::vector<Shape>{{Phase::reconciling, 450, 0, 0}, {Phase::reconciling, 450, 200, 0},
                                  {Phase::reconciling, 450, 400, 0}, {Phase::reconciling, 450, 450, 0},
                                  {Phase::idle, 450, 450, 0}}));

    auto again = run(index->reconcile(makeRecords(450)));
    EXPECT_EQ(*again, (SearchReconcileResult{0, 0, 450, 0}));

    // A file seen under a new id: the old record goes, the new one comes.
    auto records = makeRecords(450);
    records[7].id = "moved";
    auto moved = run(index->reconcile(records));
    EXPECT_EQ(*moved, (SearchReconcileResult{1, 0, 449, 1}));
    EXPECT_EQ(*run(index->recordCount()), 450);
    EXPECT_TRUE(run(index->verifyIntegrity()));

    records[3].contentHash.clear();
    // Had this one-record list been accepted, the other 449 records would be removed as missing
    // from it. The empty content hash makes the call fail with the count still at 450.
    auto invalid = run(index->reconcile({records[3]}));
    EXPECT_FALSE(invalid);
    EXPECT_EQ(*run(index->recordCount()), 450);

    takeAvailable(context, stream);
    auto emptied = run(index->reconcile({}));
    EXPECT_EQ(*emptied, (SearchReconcileResult{0, 0, 0, 450}));
    EXPECT_EQ(shapes(takeAvailable(context, stream)),
              (std::vector<Shape>{{Phase::reconciling, 0, 0, 0}, {Phase::idle, 0, 0, 0}}));
    EXPECT_EQ(*run(index->recordCount()), 0);
}

TEST_F(SearchMaintenance, CountsAndChecksRefuseAClosedIndex)
{
    EXPECT_EQ(*run(index->recordCount()), 0);
    EXPECT_TRUE(run(index->verifyIntegrity()));
    run(index->close());
    EXPECT_EQ(run(index->recordCount()), (SearchResult<std::int64_t>(SearchError::closed())));
    EXPECT_EQ(run(index->verifyIntegrity()), SearchStatus(SearchError::closed()));
    EXPECT_EQ(run(index->rebuild()), SearchStatus(SearchError::closed()));
}

TEST_F(SearchMaintenance, ACancelledRebuildFailsTheCheckAndARebuildRepairsIt)
{
    ASSERT_TRUE(run(index->upsert(makeRecords(450))));
    auto stream = run(index->progressUpdates());
    takeAvailable(context, stream);
    std::stop_source stop;
    asio::co_spawn(context, stopAtFirstWake(stream, &stop), asio::detached);
    // Polling takes the coroutine as far as its wait for an event, so it is listening before the
    // rebuild starts. The stream was drained first, or an old event would request the stop too
    // early. A context that has run out of work does nothing until restarted.
    context.restart();
    context.poll();
    EXPECT_EQ(run(index->rebuild(stop.get_token())), SearchStatus(SearchError::cancelled()));
    // The stop takes effect after the first batch, which leaves 200 full-text rows against 450
    // records.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM search_records_fts"), "200\n");
    EXPECT_EQ(run(index->verifyIntegrity()), SearchStatus(SearchError::database("record and FTS row counts diverge", 11)));
    // Queries meanwhile see only the rebuilt rows.
    auto partial = run(index->search("body", std::nullopt, SearchSort::relevance, 200, 0));
    EXPECT_EQ(partial->totalMatched, 200);

    takeAvailable(context, stream);
    ASSERT_TRUE(run(index->rebuild()));
    EXPECT_TRUE(run(index->verifyIntegrity()));
    // The second rebuild counts from 0 again and does not resume at the 200 rows left behind.
    EXPECT_EQ(shapes(takeAvailable(context, stream)),
              (std::vector<Shape>{{Phase::rebuilding, 450, 0, 0}, {Phase::rebuilding, 450, 200, 0},
                                  {Phase::rebuilding, 450, 400, 0}, {Phase::rebuilding, 450, 450, 0},
                                  {Phase::idle, 450, 450, 0}}));
    auto full = run(index->search("body", std::nullopt, SearchSort::relevance, 200, 0));
    EXPECT_EQ(full->totalMatched, 450);
}

TEST_F(SearchMaintenance, RebuildWritesTheSameWordsAsAnUpsert)
{
    auto video = makeRecord(1, "Clip", "spoken words");
    video.segments = std::vector<SearchRecordSegment>{{"漢字 Frame", 1.0}};
    auto broken = makeRecord(2, "Broken", "plain body");
    broken.segments = std::vector<SearchRecordSegment>{{"lost", 1.0}};
    ASSERT_TRUE(run(index->upsert({video, broken})));
    const auto before = sql("SELECT rowid, title, path, summary, body FROM search_records_fts ORDER BY rowid");
    // Written past the actor, so the stored segments no longer parse. The rebuild then uses the
    // body alone: row 2 loses "lost", while row 1 comes out unchanged, with 漢字 still folded to 汉字.
    sql("UPDATE search_records SET segments_json = 'not json' WHERE id = 'id-2'");

    auto stream = run(index->progressUpdates());
    takeAvailable(context, stream);
    ASSERT_TRUE(run(index->rebuild()));
    const auto after = sql("SELECT rowid, title, path, summary, body FROM search_records_fts ORDER BY rowid");
    EXPECT_EQ(after, "1|clip|notes note 1 md||spoken words 汉字 frame\n2|broken|notes note 2 md||plain body\n");
    EXPECT_EQ(before, "1|clip|notes note 1 md||spoken words 汉字 frame\n2|broken|notes note 2 md||plain body lost\n");

    run(index->removeAll());
    takeAvailable(context, stream);
    ASSERT_TRUE(run(index->rebuild()));
    EXPECT_EQ(shapes(takeAvailable(context, stream)),
              (std::vector<Shape>{{Phase::rebuilding, 0, 0, 0}, {Phase::idle, 0, 0, 0}}));
}
