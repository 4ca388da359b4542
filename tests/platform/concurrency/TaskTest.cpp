/*
 * Covers how a spawned task reports its one outcome and how TaskSlot keeps only the newest task's
 * result. Small coroutines stand for the ways a task can behave: returning, throwing, sleeping,
 * swallowing a cancellation, spinning without suspending or blocking a worker. Tests on the loop's
 * manual clock are driven by pumping and advancing; those that involve a worker wait with
 * runUntil, because the worker finishes in its own time.
 */
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/TaskSlot.h"
#include "platform/concurrency/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sorvane::concurrency;
using namespace std::chrono_literals;

namespace {

asio::awaitable<std::string> answer(std::string text) { co_return text; }

asio::awaitable<std::string> failing(std::string message) {
    // Thrown when the task runs, not when the coroutine is created, so it ends as a failed outcome
    // carrying this message.
    throw std::runtime_error(message);
    co_return std::string();
}

asio::awaitable<std::string> sleepThenAnswer(Clock& clock, Clock::Duration pause, std::string text) {
    co_await sleepFor(clock, pause);
    co_return text;
}

// Swallows the cancellation and returns as if it had finished.
asio::awaitable<std::string> ignoresCancellation(Clock& clock) {
    try {
        co_await sleepFor(clock, 1h);
    } catch (const std::system_error&) {
    }
    // Returns a value although the task was cancelled; the table expects the outcome to be
    // cancelled all the same.
    co_return std::string("partial");
}

using Body = asio::awaitable<std::string> (*)(Clock&);

struct OutcomeCase {
    const char* name;
    // A plain function pointer is enough because the table's lambdas capture nothing. The clock
    // comes in as an argument, as each test has its own loop.
    Body body;
    bool cancel;
    TaskOutcome<std::string> expected;
};

const OutcomeCase outcomeCases[] = {
    {"Value", [](Clock&) { return answer("done"); }, false, TaskOutcome<std::string>::success("done")},
    {"Failure", [](Clock&) { return failing("disk full"); }, false, TaskOutcome<std::string>::failed("disk full")},
    {"CancelledWhileSleeping", [](Clock& clock) { return sleepThenAnswer(clock, 1h, "late"); }, true,
     TaskOutcome<std::string>::cancelled()},
    {"CancelledButReturnsAValue", &ignoresCancellation, true, TaskOutcome<std::string>::cancelled()},
};

class TaskOutcomes : public testing::TestWithParam<OutcomeCase> {};

asio::awaitable<int> spinUntilStopped(std::stop_token stop, std::atomic<int>* rounds) {
    // A long computation that never suspends: only the stop token reaches it.
    for (;;) {
        // Checked in every round, since this loop has no suspension point at which a cancellation
        // could arrive.
        checkCancelled(stop);
        // Tells the test that the loop is really turning; atomic because the test thread reads it
        // meanwhile.
        rounds->fetch_add(1);
        std::this_thread::yield();
    }
    co_return 0;
}

asio::awaitable<int> spinOnWorker(std::stop_token stop, std::atomic<int>* rounds) {
    co_return co_await runOn(workerExecutor(), spinUntilStopped(stop, rounds));
}

// Blocks a worker until released: cancellation cannot reach it, so it finishes with its value.
asio::awaitable<std::string> blockedOnWorker(std::shared_future<void> release, std::string text) {
    // Captures copies, so the worker can finish even after the test has lost interest in the task.
    // A shared_future can be copied, a plain future cannot.
    auto wait = [release, text] {
        release.wait();
        return text;
    };
    co_return co_await runOn(workerExecutor(), wait);
}

}  // namespace

TEST_P(TaskOutcomes, EndsWithItsOutcome) {
    ManualMainLoop main;
    std::vector<TaskOutcome<std::string>> outcomes;
    auto task = spawnTask(main.executor(), GetParam().body(main.clock()),
                          [&](TaskOutcome<std::string> outcome) { outcomes.push_back(outcome); });
    main.runUntilIdle();
    // Only the cancelled rows are still asleep here. The others have delivered their outcome
    // during the first pump.
    if (GetParam().cancel) {
        EXPECT_TRUE(task.isRunning());
        task.cancel();
        main.runUntilIdle();
    }
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], GetParam().expected);
    EXPECT_FALSE(task.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Task, TaskOutcomes, testing::ValuesIn(outcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Task, StopTokenEndsALoopThatNeverSuspends) {
    ManualMainLoop main;
    std::atomic<int> rounds{0};
    std::vector<TaskOutcome<int>> outcomes;
    // Passes a function instead of a ready coroutine, so that the task's own stop token can be
    // handed down to the worker's loop.
    auto task = spawnTask(
        main.executor(), [&rounds](std::stop_token stop) { return spinOnWorker(stop, &rounds); },
        [&](TaskOutcome<int> outcome) { outcomes.push_back(outcome); });
    // Cancels only once the loop is known to run on the worker, so the token is what ends it.
    ASSERT_TRUE(main.runUntil([&] { return rounds.load() > 100; }));
    task.cancel();
    ASSERT_TRUE(main.runUntil([&] { return !outcomes.empty(); }));
    EXPECT_TRUE(outcomes[0].isCancelled());
}

TEST(TaskSlot, NewerTaskCancelsTheOlder) {
    ManualMainLoop main;
    TaskSlot slot(main.executor());
    std::vector<std::string> delivered;
    auto record = [&](TaskOutcome<std::string> outcome) {
        // An outcome without a value leaves a visible entry, so a cancellation delivered by
        // mistake would fail the comparison.
        delivered.push_back(outcome.hasValue() ? outcome.value() : "not a value");
    };
    slot.start(sleepThenAnswer(main.clock(), 100ms, "old query"), record);
    main.runUntilIdle();
    slot.start(sleepThenAnswer(main.clock(), 100ms, "new query"), record);
    main.runUntilIdle();
    EXPECT_EQ(main.clock().pendingTimers(), 1u);  // the older task's sleep was cancelled
    EXPECT_TRUE(slot.isRunning());
    // Both sleeps were started at time 0 for 100 ms, so this step would have completed the older
    // one as well, had it survived.
    main.advance(100ms);
    EXPECT_EQ(delivered, (std::vector<std::string>{"new query"}));
    EXPECT_FALSE(slot.isRunning());
}

TEST(TaskSlot, OlderResultArrivingLateIsDropped) {
    ManualMainLoop main;
    TaskSlot slot(main.executor());
    std::vector<std::string> delivered;
    auto record = [&](TaskOutcome<std::string> outcome) {
        delivered.push_back(outcome.hasValue() ? outcome.value() : "not a value");
    };
    std::promise<void> release;
    // The worker blocks on the future, so replacing this task cannot stop it. Its value has to be
    // discarded when it arrives.
    slot.start(blockedOnWorker(release.get_future().share(), "old result"), record);
    main.runUntilIdle();
    slot.start(answer("new result"), record);
    main.runUntilIdle();
    release.set_value();  // the older task finishes now, with a value
    ASSERT_TRUE(main.runUntil([&] { return !delivered.empty(); }));
    // Let the older task's completion arrive, if it were going to.
    main.runUntil([] { return false; }, 50ms);
    // The wait above has a condition that never holds, so the loop is pumped for the full 50 ms
    // before the list is compared.
    EXPECT_EQ(delivered, (std::vector<std::string>{"new result"}));
}

TEST(TaskSlot, CancelDropsTheRunningTask) {
    ManualMainLoop main;
    // Declared outside the slot's scope, so a callback that still came after the slot was gone
    // would have a live list to write to.
    std::vector<std::string> delivered;
    {
        TaskSlot slot(main.executor());
        slot.start(sleepThenAnswer(main.clock(), 10ms, "unwanted"),
                   [&](TaskOutcome<std::string>) { delivered.push_back("delivered"); });
        main.runUntilIdle();
        slot.cancel();
        // Holds right after cancel(), before the loop is pumped again.
        EXPECT_FALSE(slot.isRunning());
        // A cancelled slot can be used again. This second task is left running so that the slot's
        // destructor has something to cancel.
        slot.start(sleepThenAnswer(main.clock(), 10ms, "unwanted"),
                   [&](TaskOutcome<std::string>) { delivered.push_back("delivered"); });
        main.runUntilIdle();
    }  // destroying the slot cancels too
    // Passes the 10 ms both sleeps asked for, so either one would deliver now if it had not been
    // cancelled.
    main.advance(10ms);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(main.clock().pendingTimers(), 0u);
}
