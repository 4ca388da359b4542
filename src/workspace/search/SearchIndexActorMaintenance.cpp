// Whole-index operations of SearchIndexActor: reconcile, rebuild, counts,
// integrity check, and the keyword query.

#include "workspace/search/SearchIndexActor.h"

#include "workspace/search/SearchRecordValidation.h"
#include "workspace/search/detail/SearchIndexForms.h"
#include "workspace/search/detail/SearchKeywordQuery.h"
#include "workspace/search/detail/SearchRecordWriter.h"

#include <unordered_set>

namespace sorvane::workspace {

using Phase = SearchIndexProgress::Phase;

// Each public method here hands a private coroutine to call(), so the work runs on the strand.
// Reconcile and rebuild check for closing, wait for the write turn, commit their changes in
// several transactions and release the turn on every exit after getting it. The counts, the
// integrity check and the query take no turn, so they can run while a writer has yielded between
// batches. A writer commits or rolls back before it yields, so these readers never meet its open
// transaction.
asio::awaitable<SearchResult<SearchReconcileResult>> SearchIndexActor::reconcile(std::vector<SearchRecord> records,
                                                                                 std::stop_token stop)
{
    return call(reconcileOnActor(std::move(records), std::move(stop)));
}

// Deletion and upserts commit separately, so a failure or cancellation during the upserts keeps
// the deletions and the batches already written. With a, b and c stored and b, c and d given, a is
// deleted first, then b, c and d go through the upsert.
asio::awaitable<SearchResult<SearchReconcileResult>> SearchIndexActor::reconcileOnActor(std::vector<SearchRecord> records,
                                                                                        std::stop_token stop)
{
    auto cancellation = co_await currentCancellation(std::move(stop));
    if (isClosed()) co_return SearchError::closed();
    // Validation comes before the turn and before the deletion, so an invalid record leaves the
    // index untouched.
    if (auto valid = validateAll(records, configuration_); !valid) co_return valid.error();

    const auto operationID = makeOperationID();
    if (auto turn = co_await acquireOnActor(operationID, cancellation); !turn) co_return turn.error();
    const auto total = static_cast<std::int64_t>(records.size());
    publishProgress({Phase::reconciling, operationID, total, 0, 0});

    auto& database = *database_;
    // The stored ids are read only once the turn is held. Nothing is awaited between this read and
    // the deletion's commit, so no other writer of this actor can change the set in between.
    auto stored = detail::storedHashes(database);
    if (!stored) {
        releaseOnActor(operationID);
        co_return stored.error();
    }
    std::unordered_set<std::string> given;
    for (const auto& record : records) given.insert(record.id);
    std::vector<std::string> missing;
    // An empty `records` makes every stored id missing, so reconciling with nothing empties the
    // index.
    for (const auto& [id, hash] : *stored)
        if (!given.count(id)) missing.push_back(id);

    SearchReconcileResult counts;
    if (!missing.empty()) {
        if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun) {
            releaseOnActor(operationID);
            co_return begun.error();
        }
        auto deleted = detail::deleteRecords(database, missing);
        // A failed delete and a failed COMMIT end up in the same status, so one rollback path
        // serves both.
        SearchStatus status = deleted ? database.execute("COMMIT") : SearchStatus(deleted.error());
        if (!status) {
            // The result of ROLLBACK is ignored so that the caller gets the first error. It is
            // needed after a failed COMMIT too, since SQLite can leave that transaction open and
            // would then refuse the next BEGIN.
            database.execute("ROLLBACK");
            releaseOnActor(operationID);
            co_return status.error();
        }
        counts.removedMissing = *deleted;
    }
    if (records.empty()) {
        finishProgress(operationID, 0, 0, 0);
        releaseOnActor(operationID);
        co_return counts;
    }

    // upsertInBatches leaves the turn with its caller, so both outcomes release it here.
    if (auto status = co_await upsertInBatches(records, Phase::reconciling, operationID, cancellation, counts); !status) {
        releaseOnActor(operationID);
        co_return status.error();
    }
    finishProgress(operationID, total, total, counts.skippedUnchanged);
    releaseOnActor(operationID);
    co_return counts;
}

asio::awaitable<SearchStatus> SearchIndexActor::rebuild(std::stop_token stop)
{
    return call(rebuildOnActor(std::move(stop)));
}

// The FTS table is cleared in its own transaction, then refilled batch by batch. Stopping early
// keeps the committed batches and leaves the remaining records without FTS rows.
asio::awaitable<SearchStatus> SearchIndexActor::rebuildOnActor(std::stop_token stop)
{
    auto cancellation = co_await currentCancellation(std::move(stop));
    if (isClosed()) co_return SearchError::closed();
    const auto operationID = makeOperationID();
    if (auto turn = co_await acquireOnActor(operationID, cancellation); !turn) co_return turn;

    auto& database = *database_;
    // Releases the turn before passing the error on, so it may be used only after the turn was
    // acquired.
    const auto fail = [&](SearchStatus status) {
        releaseOnActor(operationID);
        return status;
    };
    auto total = detail::recordCount(database);
    if (!total) co_return fail(total.error());
    publishProgress({Phase::rebuilding, operationID, *total, 0, 0});

    if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun) co_return fail(begun);
    SearchStatus cleared = database.execute("DELETE FROM search_records_fts");
    if (cleared) cleared = database.execute("COMMIT");
    if (!cleared) {
        database.execute("ROLLBACK");
        co_return fail(cleared);
    }

    auto rowIDs = detail::allRowIDs(database);
    if (!rowIDs) co_return fail(rowIDs.error());
    if (rowIDs->empty()) {
        finishProgress(operationID, *total, 0, 0);
        releaseOnActor(operationID);
        co_return SearchStatus{};
    }

    const std::size_t size = batchSize();
    std::int64_t completed = 0;
    // With a batch size of 200 and 450 rows, the ranges are 0 to 200, 200 to 400 and 400 to 450,
    // and the completed count goes 200, 400, 450. The loop relies on a size of at least 1 to
    // advance.
    for (std::size_t begin = 0; begin < rowIDs->size(); begin += size) {
        const std::size_t end = std::min(rowIDs->size(), begin + size);
        // The index may have been closed during the previous yield, so this must come before the
        // database is used again.
        if (isClosed()) co_return fail(SearchError::closed());
        if (auto status = checkCancellation(operationID, cancellation); !status) co_return fail(status);
        if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun) co_return fail(begun);
        SearchStatus status;
        // Cancellation is checked before each row, and a stop part way rolls back the whole batch,
        // so `completed` counts only committed rows.
        for (std::size_t i = begin; i < end && status; ++i) {
            status = checkCancellation(operationID, cancellation);
            if (status) status = detail::reinsertFTSRow(database, tokenizer_, (*rowIDs)[i]);
        }
        if (status) status = database.execute("COMMIT");
        if (!status) {
            database.execute("ROLLBACK");
            co_return fail(status);
        }
        completed = static_cast<std::int64_t>(end);
        publishProgress({Phase::rebuilding, operationID, *total, completed, 0});
        // Yielding after the commit lets queued queries, cancel requests and closing run on the
        // strand.
        co_await yieldToActor();
    }
    finishProgress(operationID, *total, completed, 0);
    releaseOnActor(operationID);
    co_return SearchStatus{};
}

asio::awaitable<SearchResult<std::int64_t>> SearchIndexActor::recordCount()
{
    return call(recordCountOnActor());
}

// Takes no turn, so during a reconcile it may count a state between two batches.
asio::awaitable<SearchResult<std::int64_t>> SearchIndexActor::recordCountOnActor()
{
    if (isClosed()) co_return SearchError::closed();
    co_return detail::recordCount(*database_);
}

asio::awaitable<SearchStatus> SearchIndexActor::verifyIntegrity()
{
    return call(verifyIntegrityOnActor());
}

// Checks whatever the last committed batch left, which during a rebuild is a partly filled FTS
// table.
asio::awaitable<SearchStatus> SearchIndexActor::verifyIntegrityOnActor()
{
    if (isClosed()) co_return SearchError::closed();
    co_return detail::verifyIntegrity(*database_);
}

asio::awaitable<SearchResult<SearchResponse>> SearchIndexActor::search(std::string query, std::optional<SearchFilter> filter,
                                                                       SearchSort sort, std::int64_t limit,
                                                                       std::int64_t offset, std::stop_token stop)
{
    return call(searchOnActor(std::move(query), std::move(filter), sort, limit, offset, std::move(stop)));
}

asio::awaitable<SearchResult<SearchResponse>> SearchIndexActor::searchOnActor(std::string query,
                                                                              std::optional<SearchFilter> filter,
                                                                              SearchSort sort, std::int64_t limit,
                                                                              std::int64_t offset, std::stop_token stop)
{
    auto cancellation = co_await currentCancellation(std::move(stop));
    if (isClosed()) co_return SearchError::closed();
    // The query runs to its end without suspending this coroutine, so the lambda may refer to the
    // local `cancellation`. It asks only about the calling task's own cancellation;
    // cancelCurrentOperation() is aimed at writers.
    co_return detail::keywordSearch(*database_, tokenizer_, configuration_, query, filter, sort, limit, offset,
                                    [&cancellation] { return cancellation.requested(); }, tokenizerPool_.get());
}

}  // namespace sorvane::workspace
