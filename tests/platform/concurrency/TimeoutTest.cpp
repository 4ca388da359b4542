/*
 * Checks how withTimeout settles the race between a piece of work and its limit, with time moved
 * by hand through ManualMainLoop. One helper coroutine sleeps on the same clock as the limit,
 * another spins on the worker executor until its stop token is set. The tests spawn a coroutine,
 * drive the loop and collect what was reported in a vector, so an empty vector means that nothing
 * has ended yet.
 */
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/concurrency/Timeout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace sorvane::concurrency;
using namespace std::chrono_literals;

namespace {

asio::awaitable<int> work(Clock& clock, Clock::Duration duration, bool fails) {
    co_await sleepFor(clock, duration);
    if (fails) throw std::runtime_error("model crashed");
    co_return 42;
}

asio::awaitable<TaskOutcome<int>> limited(Clock& clock, Clock::Duration duration, bool fails, Clock::Duration limit) {
    // An asio awaitable does not start until it is awaited, so no sleep begins before withTimeout
    // takes the task over.
    auto task = work(clock, duration, fails);
    co_return co_await withTimeout(clock, limit, std::move(task));
}

struct TimeoutCase {
    const char* name;
    Clock::Duration duration;
    bool fails;
    TaskOutcome<int> expected;
};

// The limit is 100ms. In the 150ms rows the exception or the 42 would come after it, so both
// expect the same timeout.
const TimeoutCase timeoutCases[] = {
    {"FinishesInTime", 50ms, false, TaskOutcome<int>::success(42)},
    {"FailsInTime", 50ms, true, TaskOutcome<int>::failed("model crashed")},
    {"RunsPastTheLimit", 150ms, false, TaskOutcome<int>::timedOut()},
    {"WouldFailPastTheLimit", 150ms, true, TaskOutcome<int>::timedOut()},
};

class Timeouts : public testing::TestWithParam<TimeoutCase> {};

asio::awaitable<int> decodeUntilStopped(std::stop_token stop, std::atomic<int>* steps) {
    for (;;) {
        // The loop has no co_await and no break, so an exception from here is its one way out.
        checkCancelled(stop);  // between decode steps
        steps->fetch_add(1);
        std::this_thread::yield();
    }
    co_return 0;
}

asio::awaitable<int> decodeOnWorker(std::stop_token stop, std::atomic<int>* steps) {
    co_return co_await runOn(workerExecutor(), decodeUntilStopped(stop, steps));
}

asio::awaitable<TaskOutcome<int>> limitedDecode(Clock& clock, std::atomic<int>* steps) {
    // A callable instead of a ready awaitable: it receives the stop token that the decode loop
    // polls.
    auto decode = [steps](std::stop_token stop) { return decodeOnWorker(stop, steps); };
    co_return co_await withTimeout(clock, 60s, std::move(decode));
}

}  // namespace

TEST_P(Timeouts, OutcomeDependsOnWhatComesFirst) {
    ManualMainLoop main;
    constexpr auto limit = 100ms;
    std::vector<TaskOutcome<int>> outcomes;
    // The outer outcome tells how the spawned coroutine ended, the inner one what withTimeout
    // returned.
    spawnTask(main.executor(), limited(main.clock(), GetParam().duration, GetParam().fails, limit),
              [&](TaskOutcome<TaskOutcome<int>> outcome) { outcomes.push_back(outcome.value()); });
    main.runUntilIdle();
    // Stops at 99ms: the 50ms rows have ended, while neither the limit nor a 150ms sleep is due.
    main.advance(limit - 1ms);
    bool endsBeforeLimit = GetParam().duration < limit;
    EXPECT_EQ(outcomes.size(), endsBeforeLimit ? 1u : 0u) << "nothing may be reported before its time";
    main.advance(1ms);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], GetParam().expected);
    EXPECT_EQ(main.clock().pendingTimers(), 0u);  // the loser of the race was cancelled
}

INSTANTIATE_TEST_SUITE_P(WithTimeout, Timeouts, testing::ValuesIn(timeoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WithTimeout, StopsALoopThatNeverSuspends) {
    ManualMainLoop main;
    std::atomic<int> steps{0};
    std::vector<TaskOutcome<int>> outcomes;
    spawnTask(main.executor(), limitedDecode(main.clock(), &steps),
              [&](TaskOutcome<TaskOutcome<int>> outcome) { outcomes.push_back(outcome.value()); });
    // The worker runs in real time, so wait for proof that the loop is spinning before moving the
    // clock.
    ASSERT_TRUE(main.runUntil([&] { return steps.load() > 100; }));
    EXPECT_TRUE(outcomes.empty());
    main.advance(60s);
    // The worker sees the stop on its own thread, some real time after the clock reached the
    // limit.
    ASSERT_TRUE(main.runUntil([&] { return !outcomes.empty(); }));
    EXPECT_TRUE(outcomes[0].isTimedOut());
}

TEST(WithTimeout, CancellingTheCallerCancelsTaskAndTimer) {
    ManualMainLoop main;
    std::vector<TaskOutcome<TaskOutcome<int>>> outcomes;
    auto task = spawnTask(main.executor(), limited(main.clock(), 1h, false, 2h),
                          [&](TaskOutcome<TaskOutcome<int>> outcome) { outcomes.push_back(outcome); });
    main.runUntilIdle();
    // One timer for the 1h sleep and one for the 2h limit.
    EXPECT_EQ(main.clock().pendingTimers(), 2u);
    task.cancel();
    main.runUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].isCancelled());
    EXPECT_EQ(main.clock().pendingTimers(), 0u);
}
