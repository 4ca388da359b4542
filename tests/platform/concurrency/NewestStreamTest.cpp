/*
 * Checks a bounded stream that drops its oldest events when full, hands the rest to a waiting
 * consumer in order and then reports the end. drain() takes events until next() yields an empty
 * optional, while nextOf() takes a single one so that a wait can be cancelled. Most tests push
 * from the test thread and pump the loop between steps, which fixes when the consumer sees what;
 * the last one lets four threads push at once and checks only what holds in every interleaving.
 */
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/NewestStream.h"
#include "platform/concurrency/TaskHandle.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <utility>
#include <vector>

using namespace sorvane::concurrency;

namespace {

struct Drained {
    std::vector<int> events;
    bool ended = false;
};

// The loop tests the optional and not the number in it, so event 0 is delivered like the others.
// The shared pointer is taken by value and keeps the stream alive while the coroutine is
// suspended.
asio::awaitable<void> drain(std::shared_ptr<NewestStream<int>> stream, Drained* out) {
    while (auto event = co_await stream->next()) out->events.push_back(*event);
    // Reached only after the end was reported, so the flag tells a finished stream from a consumer
    // that is still waiting.
    out->ended = true;
}

asio::awaitable<std::optional<int>> nextOf(std::shared_ptr<NewestStream<int>> stream) {
    co_return co_await stream->next();
}

struct DropCase {
    const char* name;
    std::size_t capacity;
    int pushed;
    std::vector<int> received;
};

// With capacity 3 and 7 pushes, 1 to 4 make way for 5, 6 and 7.
const DropCase dropCases[] = {
    {"BelowCapacity", 4, 3, {1, 2, 3}},
    {"AtCapacity", 3, 3, {1, 2, 3}},
    {"OverCapacityKeepsNewest", 3, 7, {5, 6, 7}},
    {"CapacityOne", 1, 5, {5}},
};

class NewestStreamDrops : public testing::TestWithParam<DropCase> {};

}  // namespace

TEST_P(NewestStreamDrops, KeepsTheNewestEvents) {
    ManualMainLoop main;
    auto stream = std::make_shared<NewestStream<int>>(GetParam().capacity);
    // All pushes come before the consumer starts, so the capacity alone decides what is lost. A
    // push that displaces an older event still returns true.
    for (int i = 1; i <= GetParam().pushed; ++i) EXPECT_TRUE(stream->push(i));
    // Finishing does not discard what is buffered: the consumer, started later, gets those events
    // before the end.
    stream->finish();
    Drained drained;
    asio::co_spawn(main.executor(), drain(stream, &drained), asio::detached);
    main.runUntilIdle();
    EXPECT_EQ(drained.events, GetParam().received);
    EXPECT_TRUE(drained.ended);
    // Events pushed and not received must be counted as dropped, for example 7 - 3 = 4.
    EXPECT_EQ(stream->droppedCount(), GetParam().pushed - GetParam().received.size());
}

// GoogleTest builds the test names from these, so each name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(NewestStream, NewestStreamDrops, testing::ValuesIn(dropCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewestStream, WaitingConsumerGetsEventsAsTheyComeThenTheEnd) {
    ManualMainLoop main;
    auto stream = std::make_shared<NewestStream<int>>(2);
    Drained drained;
    asio::co_spawn(main.executor(), drain(stream, &drained), asio::detached);
    // Brings the consumer to its wait on the empty stream, so the next push has to wake it.
    main.runUntilIdle();
    stream->push(1);
    main.runUntilIdle();
    EXPECT_EQ(drained.events, (std::vector<int>{1}));
    // The consumer is not pumped between these two pushes. They fit the capacity of 2, so neither
    // is dropped.
    stream->push(2);
    stream->push(3);
    stream->finish();
    // After the end an event is refused, and it must not show up in the list below either.
    EXPECT_FALSE(stream->push(4));
    main.runUntilIdle();
    EXPECT_EQ(drained.events, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(drained.ended);
}

TEST(NewestStream, CancelledWaitLosesNoEvent) {
    ManualMainLoop main;
    auto stream = std::make_shared<NewestStream<int>>(4);
    std::vector<TaskOutcome<std::optional<int>>> outcomes;
    auto sink = [&](TaskOutcome<std::optional<int>> outcome) { outcomes.push_back(outcome); };
    auto waiting = spawnTask(main.executor(), nextOf(stream), sink);
    main.runUntilIdle();
    waiting.cancel();
    main.runUntilIdle();
    stream->push(7);  // arrives after the cancelled wait ended: it must be kept for the next one
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].isCancelled());

    spawnTask(main.executor(), nextOf(stream), sink);
    main.runUntilIdle();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1], TaskOutcome<std::optional<int>>::success(7));
}

// io_context::run() returns once nothing is outstanding; a cancelled wait must
// not leave anything behind that counts as outstanding.
TEST(NewestStream, CancelledWaitLeavesNoWorkOnTheConsumersExecutor) {
    asio::io_context context;
    auto stream = std::make_shared<NewestStream<int>>(4);
    std::vector<TaskOutcome<std::optional<int>>> outcomes;
    auto sink = [&](TaskOutcome<std::optional<int>> outcome) { outcomes.push_back(outcome); };
    auto waiting = spawnTask(context.get_executor(), nextOf(stream), sink);
    context.poll();
    waiting.cancel();
    // poll() runs what is ready and does not block. If the cancelled wait still held work, the
    // context would not count as stopped afterwards.
    context.poll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].isCancelled());
    ASSERT_TRUE(context.stopped()) << "the cancelled wait still holds work on the executor";

    // The stream stays usable: an event pushed now goes to the next wait.
    stream->push(7);
    // A stopped io_context returns from run() at once, so it must be restarted before it can serve
    // the second wait.
    context.restart();
    spawnTask(context.get_executor(), nextOf(stream), sink);
    context.run();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1], TaskOutcome<std::optional<int>>::success(7));
}

TEST(NewestStream, ProducersOnManyThreads) {
    ManualMainLoop main;
    constexpr int producers = 4, perProducer = 2000;
    auto stream = std::make_shared<NewestStream<int>>(8);
    Drained drained;
    asio::co_spawn(main.executor(), drain(stream, &drained), asio::detached);
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([stream, p] {
            // Gives each producer its own range of numbers: event 5 of producer 2 is 4005, and
            // 4005 / 2000 leads back to 2.
            for (int i = 0; i < perProducer; ++i) stream->push(p * perProducer + i);
        });
    }
    // Consume while they produce.
    main.runUntil([&] { return drained.events.size() > 100; }, std::chrono::milliseconds(200));
    // All producers must be done before finish(), because a push after it is refused and the total
    // below would no longer add up.
    for (auto& thread : threads) thread.join();
    stream->finish();
    ASSERT_TRUE(main.runUntil([&] { return drained.ended; }));

    // How many events are dropped depends on timing, but received and dropped together must make 4
    // * 2000 = 8000.
    EXPECT_EQ(drained.events.size() + stream->droppedCount(), std::size_t(producers * perProducer));
    // Each producer's events keep their order.
    std::map<int, int> lastOf;
    for (int event : drained.events) {
        int producer = event / perProducer;
        // The first event seen from a producer has nothing to compare with. Later ones may skip
        // numbers, since events are dropped, but must rise.
        if (lastOf.count(producer)) {
            EXPECT_LT(lastOf[producer], event);
        }
        lastOf[producer] = event;
    }
}
