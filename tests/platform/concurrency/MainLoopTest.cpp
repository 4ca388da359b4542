/*
 * Checks how coroutines move between the main executor and the workers, and how ManualMainLoop
 * runs posted handlers and timers. Handlers run only when the test pumps the loop, so the test
 * thread is the main thread here. Time on the loop's own clock moves with advance(), which lets
 * hour-long sleeps be tested at once; one test uses the real steady clock instead. The coroutines
 * write through raw pointers to locals of the test, which therefore pumps until they have
 * finished.
 */
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/ThreadPool.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace sorvane::concurrency;
using namespace std::chrono_literals;

namespace {

struct Threads {
    std::thread::id before, onMain, after;
};

asio::awaitable<std::thread::id> currentThread() { co_return std::this_thread::get_id(); }

// Runs on a worker, does one step on the main executor, carries on on the worker.
asio::awaitable<void> workerVisitsMain(MainExecutor main, Threads* seen) {
    seen->before = std::this_thread::get_id();
    // The awaitable's body runs on the main executor, and then this coroutine resumes on its own
    // executor. That may be another worker thread, so the test only demands that it is not the
    // main one.
    seen->onMain = co_await runOn(main, currentThread());
    seen->after = std::this_thread::get_id();
}

int countVowels(std::string text) {
    int count = 0;
    // Each comparison adds 0 or 1, and only lower-case vowels match. "a quiet evening" gives 1 + 3
    // + 3 = 7.
    for (char c : text) count += std::string_view("aeiou").find(c) != std::string_view::npos;
    return count;
}

// Runs on main, computes on a worker, applies the result on main.
asio::awaitable<void> mainComputesOnWorker(std::string text, int* result, std::thread::id* appliedOn) {
    auto count = [text] { return countVowels(text); };  // named, never a temporary in co_await
    int vowels = co_await runOn(workerExecutor(), std::move(count));
    *result = vowels;
    *appliedOn = std::this_thread::get_id();
}

asio::awaitable<void> sleepTwice(Clock& clock, std::vector<int>* marks) {
    co_await sleepFor(clock, 100ms);
    marks->push_back(1);
    // This timer is created only once the first has fired, so its deadline depends on the time the
    // clock shows at that moment.
    co_await sleepFor(clock, 100ms);
    marks->push_back(2);
}

}  // namespace

TEST(MainLoop, TaskHopsToMainAndBack) {
    ManualMainLoop main;
    Threads seen;
    auto task = spawnTask(workerExecutor(), workerVisitsMain(main.executor(), &seen), [](TaskOutcome<void>) {});
    ASSERT_TRUE(main.runUntil([&] { return !task.isRunning(); }));
    EXPECT_NE(seen.before, std::this_thread::get_id());
    EXPECT_EQ(seen.onMain, std::this_thread::get_id());
    EXPECT_NE(seen.after, std::this_thread::get_id());
}

TEST(MainLoop, WorkerResultComesBackToMain) {
    ManualMainLoop main;
    // Means no result yet: a count is never below zero, so the loop can wait for result >= 0.
    int result = -1;
    std::thread::id appliedOn;
    asio::co_spawn(main.executor(), mainComputesOnWorker("a quiet evening", &result, &appliedOn), asio::detached);
    ASSERT_TRUE(main.runUntil([&] { return result >= 0; }));
    // The thread id is ready too, since it is stored right after the result with no suspension in
    // between.
    EXPECT_EQ(result, 7);
    EXPECT_EQ(appliedOn, std::this_thread::get_id());
}

TEST(MainLoop, PostNeverRunsInlineAndKeepsOrder) {
    ManualMainLoop main;
    std::vector<int> order;
    asio::post(main.executor(), [&] {
        order.push_back(1);
        // Queued while the first handler runs, and so behind the handler for 2 that was posted in
        // the meantime.
        asio::post(main.executor(), [&] { order.push_back(3); });
    });
    asio::post(main.executor(), [&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(main.runOne());
    EXPECT_EQ(order, (std::vector<int>{1}));
    main.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // An empty queue makes runOne() return false instead of waiting.
    EXPECT_FALSE(main.runOne());
}

TEST(MainLoop, AdvanceFiresTimersThatLaterTimersStart) {
    ManualMainLoop main;
    std::vector<int> marks;
    asio::co_spawn(main.executor(), sleepTwice(main.clock(), &marks), asio::detached);
    // Lets the coroutine reach its first sleep at time 0. Without this its timer would not exist
    // yet when time moves.
    main.runUntilIdle();
    main.advance(99ms);
    EXPECT_TRUE(marks.empty());
    // One step across both deadlines: the second sleep starts at 100 ms and ends at 200 ms.
    main.advance(150ms);
    // The clock went from 99 ms to 249 ms. Had it jumped there before firing the first timer, the
    // second sleep would end at 349 ms and 2 would be missing.
    EXPECT_EQ(marks, (std::vector<int>{1, 2}));
}

TEST(MainLoop, CancelledSleepEndsAtOnceAndForgetsItsTimer) {
    ManualMainLoop main;
    std::vector<TaskOutcome<void>> outcomes;
    auto task = spawnTask(main.executor(), sleepFor(main.clock(), 1h),
                          [&](TaskOutcome<void> outcome) { outcomes.push_back(outcome); });
    main.runUntilIdle();
    ASSERT_EQ(main.clock().pendingTimers(), 1u);
    // Time is not advanced in this test, so the outcome can come only from the cancellation.
    task.cancel();
    main.runUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].isCancelled());
    EXPECT_EQ(main.clock().pendingTimers(), 0u);
}

TEST(MainLoop, SteadyClockSleepEndsOnTime) {
    ManualMainLoop main;
    // Read before the sleep is spawned, so the time measured covers the whole sleep.
    auto started = std::chrono::steady_clock::now();
    std::vector<TaskOutcome<void>> outcomes;
    spawnTask(main.executor(), sleepFor(steadyClock(), 20ms),
              [&](TaskOutcome<void> outcome) { outcomes.push_back(outcome); });
    // advance() has no hold on the steady clock, so the loop is pumped while real time passes.
    ASSERT_TRUE(main.runUntil([&] { return !outcomes.empty(); }));
    EXPECT_TRUE(outcomes[0].hasValue());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
}
