/*
 * Runs SemanticIndexActor's coroutines on an io_context that the test polls by hand, so the
 * interleaving of operations is fixed and no thread or timer is involved. spawn starts an
 * operation, settle lets everything ready proceed, and run does both and expects the operation to
 * have finished. To see what happens while others wait, a test takes the actor's turn with
 * beginOperation, spawns competing calls, and releases them with endOperation. FakeProvider
 * supplies the model descriptor, or the error, that decides whether a store is opened.
 */
#include "workspace/semantic/SemanticIndexActor.h"

#include "support/TempDir.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

// Answers with the descriptor or error it was built with. Both embed calls succeed with an empty
// list whatever they are given, so it suits tests that never need real vectors.
class FakeProvider : public SemanticEmbeddingProviding {
public:
    explicit FakeProvider(SemanticProviderResult<SemanticEmbeddingModelDescriptor> descriptor)
        : descriptor_(std::move(descriptor))
    {
    }
    asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> descriptor() override { co_return descriptor_; }
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedDocuments(std::vector<std::string>) override
    {
        co_return std::vector<SemanticVector>{};
    }
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedQueries(std::vector<std::string>) override
    {
        co_return std::vector<SemanticVector>{};
    }

private:
    SemanticProviderResult<SemanticEmbeddingModelDescriptor> descriptor_;
};

// Two providers with different revisions lead to different store files, which is how the tests
// tell one store from another.
std::shared_ptr<FakeProvider> provider(std::string revision = "R1")
{
    return std::make_shared<FakeProvider>(SemanticEmbeddingModelDescriptor{"M", std::move(revision), 4});
}

// An operation spawned on the test's context, whose result the test reads
// once the context has run it to the end.
template <class T>
struct Pending {
    // Shared with the running coroutine, so the result has somewhere to go even if the test drops
    // its Pending first. It stays empty until the operation completes, so value() may be called
    // only once done() is true.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    T& value() { return **result; }
};

// Both parameters are taken by value and so live in the coroutine frame while it is suspended. If
// the operation throws, the slot stays empty and the exception goes to the completion handler
// given to co_spawn.
template <class T>
asio::awaitable<void> storeInto(asio::awaitable<T> operation, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(operation));
}

// An operation without a result has nothing to store in an optional, so true stands for "finished"
// and lets void operations share the Pending machinery.
inline asio::awaitable<bool> asBool(asio::awaitable<void> operation)
{
    co_await std::move(operation);
    co_return true;
}

// Records its name while it holds the turn, so the list shows the order in which turns were
// granted. The actor and the list are held by pointer and must outlive the coroutine.
asio::awaitable<void> takeTurn(SemanticIndexActor* index, std::string name, std::vector<std::string>* order)
{
    co_await index->beginOperation();
    order->push_back(std::move(name));
    co_await index->endOperation();
}

class SemanticIndexActorTest : public testing::Test {
protected:
    template <class T>
    Pending<T> spawn(asio::awaitable<T> operation)
    {
        Pending<T> pending;
        // The operation makes no progress until the context is polled. An exception is thrown
        // again from the handler, so it surfaces out of settle() in the test instead of leaving a
        // result that never arrives.
        asio::co_spawn(context, storeInto(std::move(operation), pending.result), [](std::exception_ptr error) {
            if (error) std::rethrow_exception(error);
        });
        return pending;
    }
    Pending<bool> spawn(asio::awaitable<void> operation) { return spawn(asBool(std::move(operation))); }

    /// Runs everything that can run now; nothing here waits on a clock.
    void settle()
    {
        // A poll that runs out of work leaves the context stopped, and later polls would then
        // return at once without running anything.
        context.restart();
        context.poll();
    }

    // Use this only for operations that can finish without a further step from the test. One that
    // must wait for a held turn has to go through spawn and settle.
    template <class T>
    T run(asio::awaitable<T> operation)
    {
        auto pending = spawn(std::move(operation));
        settle();
        EXPECT_TRUE(pending.done());
        return std::move(pending.value());
    }
    void run(asio::awaitable<void> operation) { EXPECT_TRUE(run(asBool(std::move(operation)))); }

    // Reports a failed creation as a test failure and returns null, so callers assert on the
    // pointer before using it.
    std::unique_ptr<SemanticIndexActor> create(SemanticIndexActor::Provider p, std::string library = "lib")
    {
        auto created = run(SemanticIndexActor::create(dir.path(), library, std::move(p), {}, context.get_executor()));
        if (!created) {
            ADD_FAILURE() << created.error().description();
            return nullptr;
        }
        return std::move(*created);
    }

    // Reads values until the stream has none ready or has ended. A read that is still waiting
    // after settle() means the stream is drained for now.
    std::vector<SemanticIndexProgress> available(std::shared_ptr<SemanticIndexActor::ProgressStream> stream)
    {
        std::vector<SemanticIndexProgress> values;
        while (true) {
            asio::cancellation_signal signal;
            // The outer optional tells whether the read completed. The inner one holds the value,
            // or is empty when the stream has ended.
            auto next = std::make_shared<std::optional<std::optional<SemanticIndexProgress>>>();
            asio::co_spawn(context, storeInto(stream->next(), next),
                           asio::bind_cancellation_slot(signal.slot(), [](std::exception_ptr) {}));
            settle();
            if (!next->has_value()) {
                // The waiting read is cancelled and run to its end before returning. Otherwise it
                // would take the next published value away from a later call, and would outlive
                // the signal it is bound to. The exception this may cause is ignored by the
                // completion handler above.
                signal.emit(asio::cancellation_type::terminal);
                settle();
                return values;
            }
            if (!**next) return values;
            values.push_back(***next);
        }
    }

    sorvane::test::TempDir dir;
    // Declared after dir and therefore destroyed before it, so handlers still queued here are gone
    // before the directory object is.
    asio::io_context context;
};

TEST_F(SemanticIndexActorTest, CreationChecksLibraryAndProvider)
{
    auto blank = run(SemanticIndexActor::create(dir.path(), " \n", provider(), {}, context.get_executor()));
    ASSERT_FALSE(blank.ok());
    EXPECT_EQ(blank.error(), SemanticError::providerUnavailable("invalid library id"));

    auto failing = std::make_shared<FakeProvider>(SemanticProviderError(std::string("runtime not loaded")));
    auto refused = run(SemanticIndexActor::create(dir.path(), "lib", failing, {}, context.get_executor()));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), SemanticError::providerUnavailable("runtime not loaded"));

    // An error that is already a SemanticError is still reported as providerUnavailable, with its
    // description as the text.
    auto semantic = std::make_shared<FakeProvider>(SemanticProviderError(SemanticError::cancelled()));
    refused = run(SemanticIndexActor::create(dir.path(), "lib", semantic, {}, context.get_executor()));
    EXPECT_EQ(refused.error(), SemanticError::providerUnavailable("The semantic index operation was cancelled."));

    auto invalid = std::make_shared<FakeProvider>(SemanticEmbeddingModelDescriptor{"M", "R", 0});
    refused = run(SemanticIndexActor::create(dir.path(), "lib", invalid, {}, context.get_executor()));
    EXPECT_TRUE(refused.error().is<SemanticError::InvalidModelDescriptor>());

    // A null provider is accepted: the actor exists and knows its trimmed library id, but it has
    // no store, so calls that need one report that no provider is configured.
    auto unconfigured = create(nullptr, "  lib  ");
    ASSERT_TRUE(unconfigured);
    EXPECT_EQ(unconfigured->libraryID(), "lib");
    EXPECT_EQ(run(unconfigured->databaseURL()), std::nullopt);
    EXPECT_EQ(run(unconfigured->documentCount()).error(), SemanticError::providerUnavailable("no embedding provider configured"));
    EXPECT_EQ(run(unconfigured->checkIntegrity(false)).error(),
              SemanticError::providerUnavailable("no embedding provider configured"));

    auto ready = create(provider());
    ASSERT_TRUE(ready);
    EXPECT_EQ(run(ready->databaseURL()), SemanticVectorStore::fileURL(dir.path(), "lib", {"M", "R1", 4}, 1));
    EXPECT_EQ(*run(ready->chunkCount()), 0);
    EXPECT_TRUE(run(ready->checkIntegrity(true)).ok());
}

TEST_F(SemanticIndexActorTest, ProviderChangesSwitchTheStore)
{
    auto index = create(provider("R1"));
    ASSERT_TRUE(index);
    const auto first = run(index->databaseURL());
    ASSERT_TRUE(run(index->setProvider(nullptr)).ok());
    EXPECT_EQ(run(index->databaseURL()), std::nullopt);
    EXPECT_EQ(run(index->currentDescriptor()), std::nullopt);
    // Only the revision differs from the first provider, and that alone must lead to another
    // database file.
    ASSERT_TRUE(run(index->setProvider(provider("R2"))).ok());
    const auto second = run(index->databaseURL());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(run(index->currentDescriptor())->revision, "R2");

    // A failing descriptor changes nothing.
    auto failing = std::make_shared<FakeProvider>(SemanticProviderError(std::string("gone")));
    EXPECT_EQ(run(index->setProvider(failing)).error(), SemanticError::providerUnavailable("gone"));
    EXPECT_EQ(run(index->databaseURL()), second);
}

TEST_F(SemanticIndexActorTest, TurnIsTakenInArrivalOrderAndHandedOver)
{
    auto index = create(provider());
    ASSERT_TRUE(index);
    // Holding the turn here forces b and c to queue, so nothing is recorded until endOperation
    // runs.
    const auto holder = run(index->beginOperation());
    std::vector<std::string> order;
    auto writer = [&](std::string name) { return takeTurn(index.get(), std::move(name), &order); };
    auto b = spawn(writer("b"));
    auto c = spawn(writer("c"));
    settle();
    EXPECT_TRUE(order.empty());
    // d arrives while the turn passes from the holder to b: it still queues last.
    auto end = spawn(index->endOperation());
    auto d = spawn(writer("d"));
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_TRUE(b.done() && c.done() && d.done() && end.done());
    // Ending an operation normally does not invalidate its generation and id, even after three
    // others have had the turn.
    EXPECT_TRUE(run(index->checkCancellation(holder.generation, holder.operationID)).ok());
}

TEST_F(SemanticIndexActorTest, CloseSupersedesTheHolderThenCompletes)
{
    auto index = create(provider());
    ASSERT_TRUE(index);
    const auto holder = run(index->beginOperation());
    auto closing = spawn(index->close());
    // close() has to wait for the holder's turn to end, but it marks the holder superseded at
    // once, so a long operation can notice at its next check and stop.
    settle();
    EXPECT_FALSE(closing.done());
    EXPECT_EQ(run(index->checkCancellation(holder.generation, holder.operationID)), SemanticStatus(SemanticError::superseded()));
    run(index->endOperation());
    settle();
    EXPECT_TRUE(closing.done());

    // Closing again completes without waiting. From here on each of these calls reports closed,
    // and the old holder's check changes from superseded to closed.
    run(index->close());
    EXPECT_EQ(run(index->documentCount()).error(), SemanticError::closed());
    EXPECT_EQ(run(index->checkIntegrity(false)).error(), SemanticError::closed());
    EXPECT_EQ(run(index->setProvider(provider())).error(), SemanticError::closed());
    EXPECT_EQ(run(index->checkCancellation(holder.generation, holder.operationID)), SemanticStatus(SemanticError::closed()));
    EXPECT_EQ(run(index->databaseURL()), std::nullopt);
}

TEST_F(SemanticIndexActorTest, ProviderChangeWaitingBehindCloseFailsClosed)
{
    auto index = create(provider());
    ASSERT_TRUE(index);
    run(index->beginOperation());
    auto closing = spawn(index->close());
    // Lets close() join the queue first. The provider change and the integrity check then wait
    // behind it and resume only after the store is gone.
    settle();
    auto change = spawn(index->setProvider(provider("R2")));
    auto integrity = spawn(index->checkIntegrity(false));
    settle();
    EXPECT_FALSE(change.done());
    run(index->endOperation());
    settle();
    ASSERT_TRUE(closing.done() && change.done() && integrity.done());
    EXPECT_EQ(change.value().error(), SemanticError::closed());
    // Waiting before the close, it finds no store rather than the closed flag.
    EXPECT_EQ(integrity.value().error(), SemanticError::providerUnavailable("no embedding provider configured"));
    EXPECT_EQ(run(index->databaseURL()), std::nullopt);
    // Closing drops the database URL but keeps the last descriptor, and the refused change to R2
    // has not replaced it.
    EXPECT_EQ(run(index->currentDescriptor())->revision, "R1");
}

TEST_F(SemanticIndexActorTest, CancellationBindsToTheHolderOrTheNextOperation)
{
    auto index = create(provider());
    ASSERT_TRUE(index);
    // Nobody holds the turn, so the request is kept for the next operation. The first integrity
    // check uses it up and the second one succeeds.
    run(index->cancelCurrentOperation());
    EXPECT_EQ(run(index->checkIntegrity(false)).error(), SemanticError::cancelled());
    EXPECT_TRUE(run(index->checkIntegrity(false)).ok());

    const auto first = run(index->beginOperation());
    run(index->cancelCurrentOperation());
    EXPECT_EQ(run(index->checkCancellation(first.generation, first.operationID)), SemanticStatus(SemanticError::cancelled()));
    // The request is used up.
    EXPECT_TRUE(run(index->checkCancellation(first.generation, first.operationID)).ok());
    run(index->endOperation());
    // The earlier request was bound to the first operation, so the next holder starts without one.
    const auto second = run(index->beginOperation());
    EXPECT_TRUE(run(index->checkCancellation(second.generation, second.operationID)).ok());
    run(index->endOperation());

    // A request bound to a provider change (which makes no check) is spent on it.
    run(index->cancelCurrentOperation());
    EXPECT_TRUE(run(index->setProvider(provider("R2"))).ok());
    EXPECT_TRUE(run(index->checkIntegrity(false)).ok());
}

TEST_F(SemanticIndexActorTest, LateProgressSubscriberFirstGetsTheLatestValue)
{
    auto index = create(provider());
    ASSERT_TRUE(index);
    EXPECT_EQ(run(index->latestProgress()), std::nullopt);
    // Subscribes before anything is published and so receives both values in order, while a later
    // subscriber is given only the most recent one.
    auto early = run(index->progressUpdates());
    const SemanticIndexProgress working{SemanticIndexProgress::Phase::indexing, {}, 2, 1, 0};
    const SemanticIndexProgress finished{SemanticIndexProgress::Phase::idle, {}, 2, 2, 1};
    run(index->publishProgress(working));
    run(index->publishProgress(finished));
    EXPECT_EQ(available(early), (std::vector<SemanticIndexProgress>{working, finished}));

    auto late = run(index->progressUpdates());
    EXPECT_EQ(available(late), std::vector<SemanticIndexProgress>{finished});
    EXPECT_EQ(run(index->latestProgress()), finished);

    // The actor does not end streams when it closes.
    run(index->close());
    run(index->publishProgress(working));
    EXPECT_EQ(available(late), std::vector<SemanticIndexProgress>{working});

    // A reader that falls behind keeps the newest 32.
    auto slow = run(index->progressUpdates());
    // This stream opens with the latest value, working, and then gets 0 to 39, which makes 41
    // values. Dropping the oldest nine leaves 8 to 39, so the first one read has completed equal
    // to 8.
    for (int i = 0; i < 40; ++i) run(index->publishProgress({SemanticIndexProgress::Phase::indexing, {}, 40, i, 0}));
    const auto kept = available(slow);
    ASSERT_EQ(kept.size(), 32u);
    EXPECT_EQ(kept.front().completed, 8);
}

}  // namespace
}  // namespace sorvane::workspace
