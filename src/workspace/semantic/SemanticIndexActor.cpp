/*
 * Coordinates use of one semantic vector store, its embedding provider and its progress listeners.
 * Outside create, entry points pass an OnActor coroutine to call, and code already on the actor
 * uses those coroutines directly. Since a coroutine can suspend midway, exclusive work also takes
 * a write turn, which beginOnActor grants in arrival order and endOnActor passes on. A turn
 * carries the generation and an operation id, which checkOnActor compares to notice
 * reconfiguration or cancellation. Swapping the provider and closing raise the generation first,
 * then wait for the turn.
 */
#include "workspace/semantic/SemanticIndexActor.h"

#include "workspace/search/SearchIndexActor.h"
#include "workspace/semantic/detail/SemanticText.h"

#include "platform/concurrency/ThreadPool.h"
#include "platform/text/Graphemes.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace sorvane::workspace {

namespace {

constexpr std::size_t kProgressBufferSize = 32;

SemanticError providerError(const SemanticProviderError& error)
{
    // A semantic error gives its message text, any other failure its plain
    // description.
    return SemanticError::providerUnavailable(providerErrorText(error));
}

SemanticError noProvider()
{
    return SemanticError::providerUnavailable("no embedding provider configured");
}

}  // namespace

// A parked caller of beginOperation; resumed once, never failed.
struct SemanticIndexActor::TurnWaiter {
    virtual ~TurnWaiter() = default;
    virtual void resume() = 0;
};

SemanticIndexActor::SemanticIndexActor(std::filesystem::path databaseDirectory, std::string libraryID,
                                       SemanticIndexConfiguration configuration, std::optional<asio::any_io_executor> base)
    : concurrency::Actor(base ? *base : asio::any_io_executor(concurrency::workerExecutor())),
      databaseDirectory_(std::move(databaseDirectory)),
      libraryID_(std::move(libraryID)),
      configuration_(std::move(configuration))
{
}

// Defined here because destroying the queued TurnWaiter objects needs the complete type.
SemanticIndexActor::~SemanticIndexActor() = default;

asio::awaitable<SemanticResult<std::unique_ptr<SemanticIndexActor>>> SemanticIndexActor::create(
    std::filesystem::path databaseDirectory, std::string libraryID, Provider provider,
    SemanticIndexConfiguration configuration, std::optional<asio::any_io_executor> base)
{
    // The trimmed id is the one checked and stored, so surrounding spaces don't make a different
    // library. A length of 1024 graphemes passes, 1025 fails.
    const std::string trimmed(detail::trimmedWhitespace(libraryID));
    if (trimmed.empty() || platform::graphemeCount(trimmed) > 1024)
        co_return SemanticError::providerUnavailable("invalid library id");
    std::unique_ptr<SemanticIndexActor> actor(
        new SemanticIndexActor(std::move(databaseDirectory), trimmed, std::move(configuration), std::move(base)));
    // Without a provider there is no model to open a store for; store calls fail until setProvider
    // supplies one.
    if (!provider) co_return std::move(actor);
    auto descriptor = co_await provider->descriptor();
    if (!descriptor) co_return providerError(descriptor.error());
    // Not yet shared with anyone: its state may be set from here.
    actor->provider_ = std::move(provider);
    actor->descriptor_ = *descriptor;
    if (auto status = actor->openStore(*descriptor); !status) co_return status.error();
    co_return std::move(actor);
}

SemanticStatus SemanticIndexActor::openStore(const SemanticEmbeddingModelDescriptor& descriptor)
{
    auto store = SemanticVectorStore::open(databaseDirectory_, libraryID_, descriptor, configuration_.strategyVersion);
    if (!store) return store.error();
    store_ = std::move(*store);
    return {};
}

SemanticResult<SemanticIndexActor::StoreAccess> SemanticIndexActor::requireStore()
{
    if (!provider_ || !store_ || !descriptor_) return noProvider();
    // The store pointer is borrowed: setProvider and close destroy the store under the write turn,
    // so code that keeps the pointer across a co_await must hold that turn.
    return StoreAccess{store_.get(), provider_, *descriptor_};
}

// ---- The write turn ----------------------------------------------------------------

asio::awaitable<SemanticIndexActor::Turn> SemanticIndexActor::beginOperation()
{
    return call(beginOnActor());
}

asio::awaitable<SemanticIndexActor::Turn> SemanticIndexActor::beginOnActor()
{
    // No loop is needed after waking: endOnActor hands the turn over still marked active, so a
    // newcomer can only queue behind.
    if (operationActive_) {
        auto initiate = [this](auto handler) {
            using Handler = decltype(handler);
            struct Waiter final : TurnWaiter {
                explicit Waiter(Handler h) : handler(std::move(h)) {}
                void resume() override
                {
                    auto executor = asio::get_associated_executor(handler);
                    // Never inline: the waiter resumes as a job of its own.
                    asio::post(executor, std::move(handler));
                }
                Handler handler;
            };
            // Added at the back and released from the front, so callers get the turn in arrival
            // order. The queue owns the handler while its coroutine is suspended.
            operationWaiters_.push_back(std::make_unique<Waiter>(std::move(handler)));
        };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(initiate), asio::use_awaitable);
    }
    operationActive_ = true;
    const SemanticOperationID id = SearchIndexActor::makeOperationID();
    activeOperationID_ = id;
    // A cancel that came while nothing was running binds to this operation, and so can't hit a
    // later one.
    if (cancelScope_ && std::holds_alternative<NextOperation>(*cancelScope_)) cancelScope_ = CancelScope(id);
    // The generation is read after the wait, so a caller held up by a reconfiguration gets the new
    // number instead of being superseded at once.
    co_return Turn{id, generation_};
}

asio::awaitable<void> SemanticIndexActor::endOperation()
{
    return call(endOperationOnActor());
}

asio::awaitable<void> SemanticIndexActor::endOperationOnActor()
{
    endOnActor();
    co_return;
}

void SemanticIndexActor::endOnActor()
{
    // Cleared before the hand-over, so a cancel arriving before the waiter runs applies to that
    // next operation.
    activeOperationID_.reset();
    if (operationActive_ && !operationWaiters_.empty()) {
        // The turn stays held: it passes straight to the oldest waiter, and
        // nobody arriving in between can take it first.
        auto next = std::move(operationWaiters_.front());
        operationWaiters_.pop_front();
        next->resume();
        return;
    }
    operationActive_ = false;
}

asio::awaitable<SemanticStatus> SemanticIndexActor::checkCancellation(std::int64_t generation, SemanticOperationID operationID)
{
    return call(checkOnActor(generation, operationID));
}

asio::awaitable<SemanticStatus> SemanticIndexActor::checkOnActor(std::int64_t generation, SemanticOperationID operationID)
{
    // close() raises the generation too, so closed_ is tested first; an operation still running
    // while close() waits for the turn gets superseded.
    if (closed_) co_return SemanticError::closed();
    if (generation != generation_) co_return SemanticError::superseded();
    // Only a cancel aimed at this id counts, and it is used up on delivery, so it is reported
    // once.
    if (cancelScope_ && *cancelScope_ == CancelScope(operationID)) {
        cancelScope_.reset();
        co_return SemanticError::cancelled();
    }
    // Stops Asio from throwing in a cancelled coroutine, so that cancellation comes back as a
    // status; the lines below read the coroutine's own cancellation state.
    co_await asio::this_coro::throw_if_cancelled(false);
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return SemanticError::cancelled();
    co_return SemanticStatus{};
}

asio::awaitable<void> SemanticIndexActor::cancelCurrentOperation()
{
    return call(cancelCurrentOperationOnActor());
}

asio::awaitable<void> SemanticIndexActor::cancelCurrentOperationOnActor()
{
    // Bound to the running id, so the request lapses if that operation ends before its next check.
    if (activeOperationID_) cancelScope_ = CancelScope(*activeOperationID_);
    else cancelScope_ = CancelScope(NextOperation{});
    co_return;
}

// ---- Lifecycle --------------------------------------------------------------------------

asio::awaitable<SemanticStatus> SemanticIndexActor::setProvider(Provider provider)
{
    return call(setProviderOnActor(std::move(provider)));
}

asio::awaitable<SemanticStatus> SemanticIndexActor::setProviderOnActor(Provider provider)
{
    if (closed_) co_return SemanticError::closed();
    std::optional<SemanticEmbeddingModelDescriptor> descriptor;
    // Read before any state changes, so a provider that fails to report its model leaves the
    // current one in use.
    if (provider) {
        auto read = co_await provider->descriptor();
        if (!read) co_return providerError(read.error());
        descriptor = std::move(*read);
    }
    // Raised before waiting for the turn: work started under generation 4 sees 5 at its next check
    // and gives up, which frees the turn sooner.
    ++generation_;
    co_await beginOnActor();
    // The actor may have been closed during the waits above. From here on each exit has to end the
    // turn, or queued callers would stay parked.
    if (closed_) {
        endOnActor();
        co_return SemanticError::closed();
    }
    provider_ = std::move(provider);
    descriptor_ = descriptor;
    // The old store is closed before the new one opens, as both use the same directory and library
    // id.
    if (store_) {
        store_->close();
        store_.reset();
    }
    if (descriptor) {
        if (auto status = openStore(*descriptor); !status) {
            endOnActor();
            co_return status;
        }
    }
    endOnActor();
    co_return SemanticStatus{};
}

asio::awaitable<void> SemanticIndexActor::close()
{
    return call(closeOnActor());
}

asio::awaitable<void> SemanticIndexActor::closeOnActor()
{
    if (closed_) co_return;
    ++generation_;
    co_await beginOnActor();
    // Set under the turn, so the store is not taken away from an operation that holds it.
    closed_ = true;
    if (store_) {
        store_->close();
        store_.reset();
    }
    endOnActor();
}

asio::awaitable<std::optional<std::filesystem::path>> SemanticIndexActor::databaseURL()
{
    return call(databaseURLOnActor());
}

asio::awaitable<std::optional<std::filesystem::path>> SemanticIndexActor::databaseURLOnActor()
{
    if (!store_) co_return std::nullopt;
    co_return store_->url();
}

asio::awaitable<std::optional<SemanticEmbeddingModelDescriptor>> SemanticIndexActor::currentDescriptor()
{
    return call(currentDescriptorOnActor());
}

asio::awaitable<std::optional<SemanticEmbeddingModelDescriptor>> SemanticIndexActor::currentDescriptorOnActor()
{
    co_return descriptor_;
}

// ---- Counts and integrity ---------------------------------------------------------------

asio::awaitable<SemanticResult<std::int64_t>> SemanticIndexActor::documentCount()
{
    return call(countOnActor(false));
}

asio::awaitable<SemanticResult<std::int64_t>> SemanticIndexActor::chunkCount()
{
    return call(countOnActor(true));
}

asio::awaitable<SemanticResult<std::int64_t>> SemanticIndexActor::countOnActor(bool chunks)
{
    if (closed_) co_return SemanticError::closed();
    // Runs without the write turn, as nothing suspends between fetching the store and reading it.
    auto access = requireStore();
    if (!access) co_return access.error();
    co_return chunks ? access->store->chunkCount() : access->store->documentCount();
}

asio::awaitable<SemanticResult<std::vector<std::string>>> SemanticIndexActor::documentIDs()
{
    return call(documentIDsOnActor());
}

asio::awaitable<SemanticResult<std::vector<std::string>>> SemanticIndexActor::documentIDsOnActor()
{
    if (closed_) co_return SemanticError::closed();
    auto access = requireStore();
    if (!access) co_return access.error();
    co_return access->store->documentIDs();
}

asio::awaitable<SemanticStatus> SemanticIndexActor::checkIntegrity(bool deep)
{
    return call(checkIntegrityOnActor(deep));
}

asio::awaitable<SemanticStatus> SemanticIndexActor::checkIntegrityOnActor(bool deep)
{
    if (closed_) co_return SemanticError::closed();
    const Turn turn = co_await beginOnActor();
    SemanticStatus status;
    auto access = requireStore();
    if (!access) status = access.error();
    // Each step runs only if the earlier ones succeeded, so access is not dereferenced after a
    // failure, while endOnActor below is reached either way.
    if (status) status = co_await checkOnActor(turn.generation, turn.operationID);
    if (status) status = access->store->checkIntegrity(deep);
    endOnActor();
    co_return status;
}

// ---- Progress ------------------------------------------------------------------------------

asio::awaitable<void> SemanticIndexActor::publishProgress(SemanticIndexProgress progress)
{
    return call(publishProgressOnActor(std::move(progress)));
}

asio::awaitable<void> SemanticIndexActor::publishProgressOnActor(SemanticIndexProgress progress)
{
    publishOnActor(progress);
    co_return;
}

void SemanticIndexActor::publishOnActor(const SemanticIndexProgress& progress)
{
    // Remembered as well as pushed, for listeners that subscribe later.
    latestProgressValue_ = progress;
    concurrency::pushToListeners(progressContinuations_, progress);
}

asio::awaitable<std::shared_ptr<SemanticIndexActor::ProgressStream>> SemanticIndexActor::progressUpdates()
{
    return call(progressUpdatesOnActor());
}

asio::awaitable<std::shared_ptr<SemanticIndexActor::ProgressStream>> SemanticIndexActor::progressUpdatesOnActor()
{
    auto stream = std::make_shared<ProgressStream>(kProgressBufferSize);
    // A fresh operation id serves merely as a unique key for this listener.
    progressContinuations_[SearchIndexActor::makeOperationID().uuidString()] = stream;
    // A late subscriber starts with the latest value instead of waiting for the next change;
    // before the first publish there is nothing to replay.
    if (latestProgressValue_) stream->push(*latestProgressValue_);
    co_return stream;
}

asio::awaitable<std::optional<SemanticIndexProgress>> SemanticIndexActor::latestProgress()
{
    return call(latestProgressOnActor());
}

asio::awaitable<std::optional<SemanticIndexProgress>> SemanticIndexActor::latestProgressOnActor()
{
    co_return latestProgressValue_;
}

}  // namespace sorvane::workspace
