/*
 * Opens the search index of one library and lets its writers run one at a time. Public calls go
 * through `call` to the `OnActor` halves, which use the shared state on the actor's strand. A
 * writer takes the write turn first; while another holds it, the coroutine is parked in
 * `writeWaiters_` until a release hands the turn on, a cancellation removes it or closing fails
 * it. A running writer learns of cancellation by asking `checkCancellation`. Progress goes to the
 * listeners, and the last value is kept for later ones.
 */
#include "workspace/search/SearchIndexActor.h"

#include "workspace/search/SearchIndexSchema.h"
#include "workspace/search/detail/SearchIndexForms.h"
#include "workspace/search/detail/SearchKeywordQuery.h"
#include "workspace/search/detail/SearchText.h"

#include "platform/concurrency/ThreadPool.h"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <mutex>

namespace sorvane::workspace {

namespace {

constexpr std::size_t kProgressBufferSize = 32;

// The parked continuation of a writer waiting for the turn.
class TurnResumer {
public:
    virtual ~TurnResumer() = default;
    virtual void resume(SearchStatus status) = 0;
};

// Hides the handler's concrete type, so that all waiters fit in one queue.
template <class Handler>
class TurnResumerFor final : public TurnResumer {
public:
    // The slot is read from `handler_`, not from the moved-from parameter; this relies on
    // `handler_` being declared before `slot_`.
    explicit TurnResumerFor(Handler handler)
        : handler_(std::move(handler)), slot_(asio::get_associated_cancellation_slot(handler_))
    {
    }

    asio::cancellation_slot slot() const { return slot_; }

    void resume(SearchStatus status) override
    {
        // A completion handler may run only once, and the first call has moved it away.
        if (done_) return;
        done_ = true;
        // Fetched before the handler is moved into the posted job.
        auto executor = asio::get_associated_executor(handler_);
        // Never inline: the waiter resumes as a job of its own.
        asio::post(executor, [handler = std::move(handler_), slot = slot_, status = std::move(status)]() mutable {
            // Removes the cancel callback before the coroutine goes on, so that it cannot fire for
            // a wait that has ended.
            if (slot.is_connected()) slot.clear();
            std::move(handler)(std::move(status));
        });
    }

private:
    Handler handler_;
    asio::cancellation_slot slot_;
    bool done_ = false;
};

}  // namespace

struct SearchIndexActor::TurnWaiter {
    SearchOperationID operationID;
    std::unique_ptr<TurnResumer> resumer;
    // Destroying the waiter also deregisters this callback.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
};

bool SearchIndexActor::TaskCancellation::requested() const
{
    // A task can be cancelled through its stop token or through Asio's cancellation of the
    // coroutine; either counts.
    return stop.stop_requested() || state.cancelled() != asio::cancellation_type::none;
}

SearchResult<std::unique_ptr<SearchIndexActor>, SearchOpenError> SearchIndexActor::open(
    const std::filesystem::path& databaseDirectory, std::string_view libraryID, SearchIndexConfiguration configuration,
    std::optional<asio::any_io_executor> base)
{
    const std::string trimmedID = detail::trimmed(libraryID);
    // The limit is in characters, not bytes: 1024 pass, 1025 fail. The error carries the id as
    // given, while the file name, schema and actor use the trimmed one.
    if (trimmedID.empty() || detail::graphemeCount(trimmedID) > 1024)
        return SearchOpenError(SearchError::invalidLibraryID(std::string(libraryID)));
    auto url = searchIndexFileURL(databaseDirectory, trimmedID);
    auto database = SearchDatabase::open(url, configuration.busyClock);
    if (!database) return database.error();
    auto status = prepareSchema(**database, trimmedID);
    // Runs only if the schema is ready, so `status` keeps the first failure.
    if (status) status = detail::registerQueryFunctions(**database);
    if (!status) {
        (*database)->close();
        return SearchOpenError(status.error());
    }
    return std::unique_ptr<SearchIndexActor>(
        new SearchIndexActor(std::move(*database), trimmedID, std::move(configuration), std::move(url), std::move(base)));
}

SearchIndexActor::SearchIndexActor(std::shared_ptr<SearchDatabase> database, std::string libraryID,
                                   SearchIndexConfiguration configuration, std::filesystem::path databaseURL,
                                   std::optional<asio::any_io_executor> base)
    : concurrency::Actor(base ? *base : asio::any_io_executor(concurrency::workerExecutor())),
      database_(std::move(database)),
      libraryID_(std::move(libraryID)),
      configuration_(std::move(configuration)),
      tokenizerPool_(std::make_unique<detail::SearchTokenizerPool>()),
      databaseURL_(std::move(databaseURL))
{
}

SearchIndexActor::~SearchIndexActor()
{
    // The map holds weak references, so streams their listeners have dropped are skipped.
    for (auto& [id, listener] : progressContinuations_)
        if (auto stream = listener.lock()) stream->finish();
    database_->close();
}

SearchOperationID SearchIndexActor::makeOperationID()
{
    // One generator serves all actors, which may run on different threads, hence the lock.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    SearchOperationID id;
    // Each 64-bit value fills eight bytes, lowest first. The array's size must be a multiple of 8,
    // or the inner loop would write past its end.
    for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
        const std::uint64_t value = generator();
        for (std::size_t j = 0; j < 8; ++j) id.bytes[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
    }
    // The high four bits become 4: 0xAB turns into 0x4B. In the next line the top two bits become
    // 10: 0xFF turns into 0xBF.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return id;
}

// Asio keeps the throwing switch for the whole chain of awaiting coroutines, so it stays off in
// the caller after this returns.
asio::awaitable<SearchIndexActor::TaskCancellation> SearchIndexActor::currentCancellation(std::stop_token stop)
{
    // Cancellation is checked at the writers' own points, never by throwing
    // out of an await.
    co_await asio::this_coro::throw_if_cancelled(false);
    auto state = co_await asio::this_coro::cancellation_state;
    co_return TaskCancellation{std::move(stop), state};
}

bool SearchIndexActor::isClosed() const
{
    return closed_ || database_->isClosed();
}

std::size_t SearchIndexActor::batchSize() const
{
    // 0 and -5 both give 1; cast directly, -5 would become a huge size.
    return configuration_.indexBatchSize < 1 ? 1 : static_cast<std::size_t>(configuration_.indexBatchSize);
}

asio::awaitable<void> SearchIndexActor::yieldToActor()
{
    auto executor = co_await asio::this_coro::executor;
    // Resumes as a new job, so queued work such as a cancel or close can run in between; actor
    // state may differ afterwards.
    co_await asio::post(executor, asio::use_awaitable);
}

// ---- The write turn -----------------------------------------------------------

asio::awaitable<SearchStatus> SearchIndexActor::acquireWriteTurn(SearchOperationID operationID, std::stop_token stop)
{
    return call(acquireWriteTurnOnActor(operationID, std::move(stop)));
}

asio::awaitable<SearchStatus> SearchIndexActor::acquireWriteTurnOnActor(SearchOperationID operationID, std::stop_token stop)
{
    // Read inside the coroutine, because the cancellation state belongs to the coroutine that
    // runs.
    auto cancellation = co_await currentCancellation(std::move(stop));
    co_return co_await acquireOnActor(operationID, std::move(cancellation));
}

asio::awaitable<void> SearchIndexActor::releaseWriteTurn(SearchOperationID operationID)
{
    return call(releaseWriteTurnOnActor(operationID));
}

asio::awaitable<void> SearchIndexActor::releaseWriteTurnOnActor(SearchOperationID operationID)
{
    releaseOnActor(operationID);
    co_return;
}

// After success the caller owns the turn and must release it with the same id, or later writers
// keep waiting. Acquiring again with an id that already owns the turn queues the caller behind
// itself.
asio::awaitable<SearchStatus> SearchIndexActor::acquireOnActor(SearchOperationID operationID, TaskCancellation cancellation)
{
    if (isClosed()) co_return SearchError::closed();
    // A free turn is granted even to a cancelled task, which finds out at its first
    // `checkCancellation`.
    if (!writeOwnerID_) {
        writeOwnerID_ = operationID;
        co_return SearchStatus{};
    }
    auto initiate = [this, operationID, cancellation](auto handler) {
        auto resumer = std::make_unique<TurnResumerFor<decltype(handler)>>(std::move(handler));
        auto slot = resumer->slot();
        auto waiter = std::make_shared<TurnWaiter>();
        waiter->operationID = operationID;
        waiter->resumer = std::move(resumer);
        // Queued before any cancel path is attached, because `cancelWaiter` finds the waiter by
        // its id in this queue.
        writeWaiters_.push_back(waiter);
        // Cancellation slots fire on the strand (calls re-emit them there).
        if (slot.is_connected()) {
            slot.assign([this, operationID](asio::cancellation_type type) {
                if (type != asio::cancellation_type::none) cancelWaiter(operationID);
            });
        }
        // A cancellation from before the slot was assigned does not fire it, so it is checked once
        // here. Returning then avoids registering a stop callback for a waiter already resumed.
        if (cancellation.requested()) {
            cancelWaiter(operationID);
            return;
        }
        if (cancellation.stop.stop_possible()) {
            // A stop request may come from any thread: hop to the strand.
            waiter->onStop.emplace(cancellation.stop, std::function<void()>([this, operationID] {
                asio::post(executor(), [this, operationID] { cancelWaiter(operationID); });
            }));
        }
    };
    SearchStatus status = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(SearchStatus)>(
        std::move(initiate), asio::use_awaitable);
    if (!status) co_return status;
    // The turn may have been handed over just before a close; this waiter had left the queue by
    // then and was resumed with success.
    if (isClosed()) co_return SearchError::closed();
    co_return SearchStatus{};
}

void SearchIndexActor::releaseOnActor(const SearchOperationID& operationID)
{
    // Releasing twice, or with an id that does not own the turn, does nothing.
    if (writeOwnerID_ != operationID) return;
    if (cancelActiveOwnerID_ == operationID) cancelActiveOwnerID_.reset();
    if (!writeWaiters_.empty()) {
        auto next = writeWaiters_.front();
        writeWaiters_.pop_front();
        // The turn passes on without becoming free, so no newcomer can overtake the queue. If A
        // owns it and B and C wait, releasing A makes B the owner and leaves C first in line.
        writeOwnerID_ = next->operationID;
        next->resumer->resume(SearchStatus{});
        return;
    }
    writeOwnerID_.reset();
}

void SearchIndexActor::cancelWaiter(const SearchOperationID& operationID)
{
    auto it = std::find_if(writeWaiters_.begin(), writeWaiters_.end(),
                           [&](const auto& waiter) { return waiter->operationID == operationID; });
    // Already resumed: a writer that got the turn meanwhile keeps it and sees the cancellation in
    // `checkCancellation`.
    if (it == writeWaiters_.end()) return;
    auto waiter = *it;
    writeWaiters_.erase(it);
    waiter->resumer->resume(SearchError::cancelled());
}

void SearchIndexActor::cancelCurrentOnActor()
{
    // Without an owner the request stays pending for the next writer that checks. Otherwise it
    // hits the current owner only, not those waiting.
    if (!writeOwnerID_) cancelNextWriter_ = true;
    else cancelActiveOwnerID_ = writeOwnerID_;
}

// The two actor-wide requests are used up by the check that reports them, so each stops one
// operation. The task's own cancellation is not reset here.
SearchStatus SearchIndexActor::checkCancellation(const SearchOperationID& operationID, const TaskCancellation& cancellation)
{
    if (cancelActiveOwnerID_ == operationID) {
        cancelActiveOwnerID_.reset();
        return SearchError::cancelled();
    }
    if (cancelNextWriter_) {
        cancelNextWriter_ = false;
        return SearchError::cancelled();
    }
    if (cancellation.requested()) return SearchError::cancelled();
    return {};
}

asio::awaitable<void> SearchIndexActor::cancelCurrentOperation()
{
    return call(cancelCurrentOperationOnActor());
}

asio::awaitable<void> SearchIndexActor::cancelCurrentOperationOnActor()
{
    cancelCurrentOnActor();
    co_return;
}

// ---- Progress -------------------------------------------------------------------

void SearchIndexActor::publishProgress(const SearchIndexProgress& progress)
{
    // Kept even without listeners, for `currentProgress` and for streams opened later.
    latestProgressValue_ = progress;
    concurrency::pushToListeners(progressContinuations_, progress);
}

void SearchIndexActor::finishProgress(const SearchOperationID& operationID, std::int64_t total, std::int64_t completed,
                                      std::int64_t skippedUnchanged)
{
    publishProgress({SearchIndexProgress::Phase::idle, operationID, total, completed, skippedUnchanged});
}

asio::awaitable<std::shared_ptr<SearchIndexActor::ProgressStream>> SearchIndexActor::progressUpdates()
{
    return call(progressUpdatesOnActor());
}

asio::awaitable<std::shared_ptr<SearchIndexActor::ProgressStream>> SearchIndexActor::progressUpdatesOnActor()
{
    auto stream = std::make_shared<ProgressStream>(kProgressBufferSize);
    progressContinuations_[nextListenerID_++] = stream;
    // No await lies between registering and this push, so the newcomer gets the last value first
    // and misses no later one.
    if (latestProgressValue_) stream->push(*latestProgressValue_);
    co_return stream;
}

asio::awaitable<std::optional<SearchIndexProgress>> SearchIndexActor::currentProgress()
{
    return call(currentProgressOnActor());
}

asio::awaitable<std::optional<SearchIndexProgress>> SearchIndexActor::currentProgressOnActor()
{
    co_return latestProgressValue_;
}

// ---- Closing ----------------------------------------------------------------------

void SearchIndexActor::closeOnActor()
{
    if (closed_) return;
    // Set before the waiters resume, so any new attempt to take the turn fails.
    closed_ = true;
    // The waiters are taken out first, and `clear` gives the moved-from queue a known empty state.
    // The current owner is not resumed or told here; it has to notice through `isClosed` or a
    // failing database call.
    auto waiters = std::move(writeWaiters_);
    writeWaiters_.clear();
    for (auto& waiter : waiters) waiter->resumer->resume(SearchError::closed());
    database_->close();
}

asio::awaitable<void> SearchIndexActor::close()
{
    return call(closeOnActorAwaitable());
}

asio::awaitable<void> SearchIndexActor::closeOnActorAwaitable()
{
    closeOnActor();
    co_return;
}

}  // namespace sorvane::workspace
