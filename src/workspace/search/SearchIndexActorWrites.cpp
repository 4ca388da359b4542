// The record writers of SearchIndexActor: upsert, remove and remove all.

#include "workspace/search/SearchIndexActor.h"

#include "workspace/search/SearchRecordValidation.h"
#include "workspace/search/detail/SearchIndexForms.h"
#include "workspace/search/detail/SearchRecordWriter.h"

#include <thread>

namespace sorvane::workspace {

using Phase = SearchIndexProgress::Phase;

// Writes records and deletes them in transactions that either commit whole or are rolled back.
// Upsert and remove take the turn, then loop over batches, checking for closing and cancellation
// before each one, and publishing progress and yielding after it. This method is the single-batch
// step under upsertInBatches, which reconcile shares. It expects its caller to hold the turn,
// never suspends, and adds to the caller's counts only after COMMIT succeeds.
SearchStatus SearchIndexActor::upsertBatch(const std::vector<SearchRecord>& records, std::size_t begin, std::size_t end,
                                           const SearchOperationID& operationID, const TaskCancellation& cancellation,
                                           SearchReconcileResult& counts)
{
    auto& database = *database_;
    if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun) return begun;

    // Tokenise the records that will get an FTS row ahead of the writes, on
    // several threads; unchanged records are not tokenised at all.
    std::vector<std::size_t> toIndex;
    // This check runs inside the transaction, so what it reads cannot be changed by another
    // connection before the writes below. `toIndex` keeps positions in `records`, not in the
    // batch.
    for (std::size_t i = begin; i < end; ++i)
        if (detail::needsFtsRow(database, records[i])) toIndex.push_back(i);
    // One slot per record of the batch, sized up front so that the threads fill separate slots and
    // the vector never reallocates under them. Slots stay empty for unchanged records and for
    // batches too small to share out.
    std::vector<std::optional<detail::SearchFtsTexts>> prepared(end - begin);
    if (toIndex.size() >= kParallelIndexFormMinimum) {
        // hardware_concurrency() may return 0, and max() keeps the unsigned subtraction from
        // wrapping around. One thread is left for the caller: 4 threads give 3 helpers, 16 are
        // capped at 7, and 0 or 1 give none.
        const std::size_t helpers = std::min<std::size_t>(kMaxIndexFormHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1);
        tokenizerPool_->forEach(toIndex.size(), helpers, tokenizer_, [&](std::size_t k, const SearchTextTokenizer& tokenizer) {
            // `k` counts within `toIndex`. With `begin` at 200 and toIndex[1] at 207, record 207
            // goes to slot 7. The tokenizer used is the one handed to the callback, not the
            // actor's own member.
            prepared[toIndex[k] - begin] = detail::makeFtsTexts(tokenizer, records[toIndex[k]]);
        });
    }

    // Counted apart from `counts`, so a batch that is rolled back leaves no trace in the totals.
    SearchReconcileResult batch;
    SearchStatus status;
    for (std::size_t i = begin; i < end && status; ++i) {
        // Checked before each record, so a cancelled task need not wait for a large batch to
        // finish; the records already written in this batch are then rolled back.
        status = checkCancellation(operationID, cancellation);
        if (!status) break;
        const auto& texts = prepared[i - begin];
        auto outcome = detail::upsertOne(database, tokenizer_, records[i], texts ? &*texts : nullptr);
        if (!outcome) {
            status = outcome.error();
            break;
        }
        switch (*outcome) {
        case detail::UpsertOutcome::upserted: ++batch.upserted; break;
        case detail::UpsertOutcome::metadataUpdated: ++batch.metadataUpdated; break;
        case detail::UpsertOutcome::skippedUnchanged: ++batch.skippedUnchanged; break;
        }
    }
    if (status) status = database.execute("COMMIT");
    if (!status) {
        // Covers cancellation, a failed record and a failed COMMIT alike. Its own result is
        // dropped so that `status` still carries the original cause.
        database.execute("ROLLBACK");
        return status;
    }
    counts.upserted += batch.upserted;
    counts.metadataUpdated += batch.metadataUpdated;
    counts.skippedUnchanged += batch.skippedUnchanged;
    return {};
}

asio::awaitable<SearchResult<SearchIndexUpdateResult>> SearchIndexActor::upsert(std::vector<SearchRecord> records,
                                                                                std::stop_token stop)
{
    return call(upsertOnActor(std::move(records), std::move(stop)));
}

// An empty list still waits for the turn and publishes progress, then finishes with zero counts
// because the batch loop has nothing to do.
asio::awaitable<SearchResult<SearchIndexUpdateResult>> SearchIndexActor::upsertOnActor(std::vector<SearchRecord> records,
                                                                                       std::stop_token stop)
{
    auto cancellation = co_await currentCancellation(std::move(stop));
    if (isClosed()) co_return SearchError::closed();
    if (auto valid = validateAll(records, configuration_); !valid) co_return valid.error();

    const auto operationID = makeOperationID();
    if (auto turn = co_await acquireOnActor(operationID, cancellation); !turn) co_return turn.error();
    const auto total = static_cast<std::int64_t>(records.size());
    publishProgress({Phase::indexing, operationID, total, 0, 0});

    SearchReconcileResult counts;
    if (auto status = co_await upsertInBatches(records, Phase::indexing, operationID, cancellation, counts); !status) {
        releaseOnActor(operationID);
        co_return status.error();
    }
    finishProgress(operationID, total, total, counts.skippedUnchanged);
    releaseOnActor(operationID);
    co_return SearchIndexUpdateResult{counts.upserted, counts.metadataUpdated, counts.skippedUnchanged};
}

// The caller must hold the turn and releases it afterwards, on failure as well. The reference
// parameters stay valid across the yields because the caller awaits this coroutine while its own
// frame owns them.
asio::awaitable<SearchStatus> SearchIndexActor::upsertInBatches(const std::vector<SearchRecord>& records, Phase phase,
                                                                const SearchOperationID& operationID,
                                                                const TaskCancellation& cancellation,
                                                                SearchReconcileResult& counts)
{
    const auto total = static_cast<std::int64_t>(records.size());
    const std::size_t size = batchSize();
    // The last batch is cut to what is left: 450 records at a size of 200 give batches of 200, 200
    // and 50. The size must be at least 1, or the loop would not advance.
    for (std::size_t begin = 0; begin < records.size(); begin += size) {
        const std::size_t end = std::min(records.size(), begin + size);
        // close() can run while this writer has yielded, so the check is repeated for each batch,
        // before the database is touched.
        if (isClosed()) co_return SearchError::closed();
        if (auto status = checkCancellation(operationID, cancellation); !status) co_return status.error();
        if (auto status = upsertBatch(records, begin, end, operationID, cancellation, counts); !status)
            co_return status.error();
        // `end` equals the number of records handled so far, unchanged ones included, since
        // batches run in order without gaps.
        publishProgress({phase, operationID, total, static_cast<std::int64_t>(end), counts.skippedUnchanged});
        co_await yieldToActor();
    }
    co_return SearchStatus{};
}

asio::awaitable<SearchResult<std::int64_t>> SearchIndexActor::remove(std::vector<std::string> ids, std::stop_token stop)
{
    return call(removeOnActor(std::move(ids), std::move(stop)));
}

asio::awaitable<SearchResult<std::int64_t>> SearchIndexActor::removeOnActor(std::vector<std::string> ids,
                                                                            std::stop_token stop)
{
    auto cancellation = co_await currentCancellation(std::move(stop));
    if (isClosed()) co_return SearchError::closed();
    // Tested before the empty-list shortcut, so a task that is already cancelled gets `cancelled`
    // even with no ids.
    if (cancellation.requested()) co_return SearchError::cancelled();
    if (ids.empty()) co_return std::int64_t{0};

    const auto operationID = makeOperationID();
    if (auto turn = co_await acquireOnActor(operationID, cancellation); !turn) co_return turn.error();
    const auto total = static_cast<std::int64_t>(ids.size());
    publishProgress({Phase::removing, operationID, total, 0, 0});

    auto& database = *database_;
    std::int64_t removed = 0;
    const std::size_t size = batchSize();
    for (std::size_t begin = 0; begin < ids.size(); begin += size) {
        const std::size_t end = std::min(ids.size(), begin + size);
        if (isClosed()) {
            releaseOnActor(operationID);
            co_return SearchError::closed();
        }
        if (auto status = checkCancellation(operationID, cancellation); !status) {
            releaseOnActor(operationID);
            co_return status.error();
        }
        // Taking SQLite's write lock at the start makes a conflict with another connection show up
        // here, before any row is deleted.
        if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun) {
            releaseOnActor(operationID);
            co_return begun.error();
        }
        const std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(begin),
                                             ids.begin() + static_cast<std::ptrdiff_t>(end));
        auto deleted = detail::deleteRecords(database, batch);
        SearchStatus status = deleted ? database.execute("COMMIT") : SearchStatus(deleted.error());
        if (!status) {
            database.execute("ROLLBACK");
            releaseOnActor(operationID);
            co_return status.error();
        }
        // Added only after the commit, so it counts deleted records, while the progress counts the
        // ids handled. For 5 ids of which 2 are unknown, progress ends at 5 and the result is 3.
        removed += *deleted;
        publishProgress({Phase::removing, operationID, total, static_cast<std::int64_t>(end), 0});
        co_await yieldToActor();
    }
    finishProgress(operationID, total, total, 0);
    releaseOnActor(operationID);
    co_return removed;
}

asio::awaitable<SearchStatus> SearchIndexActor::removeAll(std::stop_token stop)
{
    return call(removeAllOnActor(std::move(stop)));
}

// Publishes no progress and has no cancellation point once the turn is held: the work is one short
// series of statements without a yield.
asio::awaitable<SearchStatus> SearchIndexActor::removeAllOnActor(std::stop_token stop)
{
    auto cancellation = co_await currentCancellation(std::move(stop));
    if (isClosed()) co_return SearchError::closed();
    if (cancellation.requested()) co_return SearchError::cancelled();
    const auto operationID = makeOperationID();
    if (auto turn = co_await acquireOnActor(operationID, cancellation); !turn) co_return turn;

    auto& database = *database_;
    SearchStatus status = database.execute("BEGIN IMMEDIATE");
    if (!status) {
        releaseOnActor(operationID);
        co_return status;
    }
    // Both tables are emptied in one transaction, so queries see either all the old rows or none,
    // and a failure in either statement restores both. Each later step runs only if the one before
    // it succeeded.
    status = database.execute("DELETE FROM search_records_fts");
    if (status) status = database.execute("DELETE FROM search_records");
    if (status) status = database.execute("COMMIT");
    if (!status) database.execute("ROLLBACK");
    // Success and failure both release the turn here, after the transaction has ended, so the next
    // writer can begin its own.
    releaseOnActor(operationID);
    co_return status;
}

}  // namespace sorvane::workspace
