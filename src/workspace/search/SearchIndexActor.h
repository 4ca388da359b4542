#pragma once

#include "workspace/search/KeywordSearching.h"
#include "workspace/search/SearchDatabase.h"
#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchIndexProgress.h"
#include "workspace/search/SearchRecord.h"
#include "workspace/search/SearchResponse.h"
#include "workspace/search/SearchTextTokenizer.h"

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/NewestStream.h"

#include <asio/awaitable.hpp>
#include <asio/cancellation_state.hpp>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

namespace sorvane::workspace {

namespace detail {
class SearchTokenizerPool;
}

/// The full-text index of one library: an actor owning one SQLite FTS5 file,
/// "WorkspaceSearchIndex/library-<hash>.sqlite" in the given directory.
///
/// Writers (upsert, remove, removeAll, reconcile, rebuild) take the write
/// turn one at a time in arrival order and run in batches, one transaction
/// each, yielding between batches; queries never take the turn and see only
/// committed batches. Every operation runs on the actor's strand and resumes
/// the caller on its own executor. A writer stops with `cancelled` at its
/// cancellation points when its calling task is cancelled (its Asio
/// cancellation or the `stop` token passed in) or `cancelCurrentOperation()`
/// asked it to. The actor must outlive every operation it was given.
class SearchIndexActor : public concurrency::Actor, public KeywordSearching {
public:
    using ProgressStream = concurrency::NewestStream<SearchIndexProgress>;

    /// Opens (creating, checking or migrating) the index of `libraryID`
    /// (trimmed; 1 to 1024 characters) under `databaseDirectory`. Runs on the
    /// calling thread; `base` is the executor under the actor's strand (the
    /// shared pool when absent).
    static SearchResult<std::unique_ptr<SearchIndexActor>, SearchOpenError> open(
        const std::filesystem::path& databaseDirectory, std::string_view libraryID,
        SearchIndexConfiguration configuration = SearchIndexConfiguration::defaultConfiguration(),
        std::optional<asio::any_io_executor> base = std::nullopt);

    /// Closes the file and ends the progress streams.
    ~SearchIndexActor();

    const std::filesystem::path& databaseFileURL() const { return databaseURL_; }
    const std::string& libraryID() const { return libraryID_; }
    const SearchIndexConfiguration& configuration() const { return configuration_; }

    // ---- Writers ----------------------------------------------------------

    /// Inserts or updates records in batches of `indexBatchSize`; invalid
    /// records fail before anything is written or waited for.
    asio::awaitable<SearchResult<SearchIndexUpdateResult>> upsert(std::vector<SearchRecord> records, std::stop_token stop = {});
    /// Deletes records by id; unknown ids are not counted. Returns how many
    /// were deleted (0 at once for an empty list).
    asio::awaitable<SearchResult<std::int64_t>> remove(std::vector<std::string> ids, std::stop_token stop = {});
    /// Empties the index in one transaction, keeping its library id.
    asio::awaitable<SearchStatus> removeAll(std::stop_token stop = {});
    /// Makes the index hold exactly `records`: deletes stored ids not given,
    /// then upserts the records in batches.
    asio::awaitable<SearchResult<SearchReconcileResult>> reconcile(std::vector<SearchRecord> records, std::stop_token stop = {});
    /// Writes every FTS row again from the stored records. Until it ends,
    /// queries see only the rows rebuilt so far.
    asio::awaitable<SearchStatus> rebuild(std::stop_token stop = {});

    // ---- Readers ----------------------------------------------------------

    /// One keyword query: `limit` clamped to 1...200, `offset` to >= 0.
    asio::awaitable<SearchResult<SearchResponse>> search(std::string query, std::optional<SearchFilter> filter,
                                                         SearchSort sort, std::int64_t limit, std::int64_t offset,
                                                         std::stop_token stop = {}) override;
    asio::awaitable<SearchResult<std::int64_t>> recordCount();
    /// FTS5's own check, then equal row counts of both tables.
    asio::awaitable<SearchStatus> verifyIntegrity();

    // ---- Progress, cancellation and closing ---------------------------------

    /// A new stream of progress values that keeps the newest 32 and starts
    /// with the latest published value, if any. It ends when the actor goes.
    asio::awaitable<std::shared_ptr<ProgressStream>> progressUpdates();
    asio::awaitable<std::optional<SearchIndexProgress>> currentProgress();
    /// Asks the turn holder, or else the next writer, to stop at its next
    /// cancellation point.
    asio::awaitable<void> cancelCurrentOperation();
    /// Fails waiting writers with `closed` and closes the file; a writer
    /// holding the turn finds it at its next batch. A second call does nothing.
    asio::awaitable<void> close();

    // ---- The write turn (the protocol every writer follows) -----------------

    /// Returns once the caller holds the turn: at once when it is free,
    /// otherwise when handed over in arrival order. `cancelled` when the
    /// waiting task is cancelled, `closed` when the index closes.
    asio::awaitable<SearchStatus> acquireWriteTurn(SearchOperationID operationID, std::stop_token stop = {});
    /// Hands the turn to the next waiter or frees it.
    asio::awaitable<void> releaseWriteTurn(SearchOperationID operationID);
    static SearchOperationID makeOperationID();

private:
    struct TurnWaiter;
    struct TaskCancellation {
        std::stop_token stop;
        asio::cancellation_state state;
        bool requested() const;
    };

    SearchIndexActor(std::shared_ptr<SearchDatabase> database, std::string libraryID,
                     SearchIndexConfiguration configuration, std::filesystem::path databaseURL,
                     std::optional<asio::any_io_executor> base);

    static asio::awaitable<TaskCancellation> currentCancellation(std::stop_token stop);

    bool isClosed() const;
    std::size_t batchSize() const;

    // On the strand.
    asio::awaitable<SearchStatus> acquireOnActor(SearchOperationID operationID, TaskCancellation cancellation);
    void releaseOnActor(const SearchOperationID& operationID);
    void cancelWaiter(const SearchOperationID& operationID);
    void cancelCurrentOnActor();
    SearchStatus checkCancellation(const SearchOperationID& operationID, const TaskCancellation& cancellation);
    void publishProgress(const SearchIndexProgress& progress);
    void finishProgress(const SearchOperationID& operationID, std::int64_t total, std::int64_t completed,
                        std::int64_t skippedUnchanged);
    void closeOnActor();
    asio::awaitable<void> yieldToActor();

    asio::awaitable<SearchResult<SearchIndexUpdateResult>> upsertOnActor(std::vector<SearchRecord> records, std::stop_token stop);
    asio::awaitable<SearchResult<std::int64_t>> removeOnActor(std::vector<std::string> ids, std::stop_token stop);
    asio::awaitable<SearchStatus> removeAllOnActor(std::stop_token stop);
    asio::awaitable<SearchResult<SearchReconcileResult>> reconcileOnActor(std::vector<SearchRecord> records, std::stop_token stop);
    asio::awaitable<SearchStatus> rebuildOnActor(std::stop_token stop);
    asio::awaitable<SearchResult<SearchResponse>> searchOnActor(std::string query, std::optional<SearchFilter> filter,
                                                                SearchSort sort, std::int64_t limit, std::int64_t offset,
                                                                std::stop_token stop);
    asio::awaitable<SearchResult<std::int64_t>> recordCountOnActor();
    asio::awaitable<SearchStatus> verifyIntegrityOnActor();
    asio::awaitable<std::shared_ptr<ProgressStream>> progressUpdatesOnActor();
    asio::awaitable<std::optional<SearchIndexProgress>> currentProgressOnActor();
    asio::awaitable<void> cancelCurrentOperationOnActor();
    asio::awaitable<void> closeOnActorAwaitable();
    asio::awaitable<SearchStatus> acquireWriteTurnOnActor(SearchOperationID operationID, std::stop_token stop);
    asio::awaitable<void> releaseWriteTurnOnActor(SearchOperationID operationID);

    /// Upserts `records` batch by batch, publishing `phase` progress after each
    /// batch and yielding between batches; stops at closing, cancellation or
    /// the first failed batch (earlier batches stay written).
    asio::awaitable<SearchStatus> upsertInBatches(const std::vector<SearchRecord>& records,
                                                  SearchIndexProgress::Phase phase, const SearchOperationID& operationID,
                                                  const TaskCancellation& cancellation, SearchReconcileResult& counts);

    /// Upserts one batch inside a transaction; on failure rolls it back.
    SearchStatus upsertBatch(const std::vector<SearchRecord>& records, std::size_t begin, std::size_t end,
                             const SearchOperationID& operationID, const TaskCancellation& cancellation,
                             SearchReconcileResult& counts);

    // Fewer records than this are tokenised on the actor's thread alone.
    static constexpr std::size_t kParallelIndexFormMinimum = 4;
    static constexpr std::size_t kMaxIndexFormHelpers = 7;

    std::shared_ptr<SearchDatabase> database_;
    std::string libraryID_;
    SearchIndexConfiguration configuration_;
    SearchTextTokenizer tokenizer_;
    std::unique_ptr<detail::SearchTokenizerPool> tokenizerPool_;
    std::filesystem::path databaseURL_;

    std::map<std::uint64_t, std::weak_ptr<ProgressStream>> progressContinuations_;
    std::uint64_t nextListenerID_ = 0;
    std::optional<SearchIndexProgress> latestProgressValue_;
    std::optional<SearchOperationID> cancelActiveOwnerID_;
    bool cancelNextWriter_ = false;
    bool closed_ = false;
    std::optional<SearchOperationID> writeOwnerID_;
    std::deque<std::shared_ptr<TurnWaiter>> writeWaiters_;
};

}  // namespace sorvane::workspace
