/*
 * Drives one index from several pool threads at the same time. Each task writes its own batch and
 * then searches, and results travel back to the test thread through promises and futures. The
 * final count shows that no batch was lost or overwrote another.
 */
#include "SearchIndexTestSupport.h"

#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/ThreadPool.h"

#include <future>

using namespace sorvane::workspace;
using namespace sorvane::workspace::test;

namespace {

// Returns the number of hits, or -1 if the write or the search fails. The index is a plain
// pointer, so it must outlive the coroutine.
asio::awaitable<int> writeAndQuery(SearchIndexActor* index, int writer)
{
    std::vector<SearchRecord> records;
    // The step of 1000 keeps the numbers of different writers apart: writer 1 uses 1000 to 1299,
    // writer 2 uses 2000 to 2299.
    for (int i = 0; i < 300; ++i) records.push_back(makeRecord(writer * 1000 + i, "shared title", "common words here"));
    auto written = co_await index->upsert(std::move(records));
    if (!written) co_return -1;
    auto found = co_await index->search("common", std::nullopt, SearchSort::relevance, 10, 0);
    co_return found ? static_cast<int>(found->hits.size()) : -1;
}

}  // namespace

// Writers and readers arriving from pool threads at once.
TEST(SearchIndexOnThePool, ConcurrentCallersAllFinishAndTheIndexStaysSound)
{
    sorvane::test::TempDir dir;
    auto opened = SearchIndexActor::open(dir.path(), "pool-library");
    ASSERT_TRUE(opened) << describe(opened.error());
    auto& index = **opened;

    std::vector<std::future<int>> results;
    std::vector<std::shared_ptr<std::promise<int>>> promises;
    for (int writer = 0; writer < 4; ++writer) {
        auto promise = std::make_shared<std::promise<int>>();
        results.push_back(promise->get_future());
        sorvane::concurrency::spawnTask(sorvane::concurrency::workerExecutor(), writeAndQuery(&index, writer),
                                        [promise](sorvane::concurrency::TaskOutcome<int> outcome) {
                                            // A task that ends without a value gives -2, which
                                            // tells it apart from the -1 of a failed index call.
                                            promise->set_value(outcome.hasValue() ? outcome.value() : -2);
                                        });
    }
    // Each writer searches after its own 300 matching records are in, so the limit of 10 is
    // reached whatever the others have done. Waiting here also keeps the index alive until the
    // writers finish.
    for (auto& result : results) EXPECT_EQ(result.get(), 10);

    std::promise<std::int64_t> counted;
    sorvane::concurrency::spawnTask(sorvane::concurrency::workerExecutor(), index.recordCount(),
                                    [&](sorvane::concurrency::TaskOutcome<SearchResult<std::int64_t>> outcome) {
                                        counted.set_value(outcome.hasValue() && outcome.value() ? *outcome.value() : -1);
                                    });
    // Four writers with 300 records each make 1200. Blocking on the future keeps the promise,
    // captured by reference, alive until it is set.
    EXPECT_EQ(counted.get_future().get(), 1200);
}
