/*
 * Checks a gate that runs coroutine jobs one after another, on a main loop with a manual clock.
 * The fixture submits jobs that log their id and then sleep for one second, so the log shows which
 * jobs really started and in which order. The tests alternate runUntilIdle, which settles the
 * present moment, with advance, which lets sleeps end.
 */
#include "workspace/models/SerialGate.h"

#include "ModelTestSupport.h"
#include "platform/concurrency/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
using concurrency::ManualMainLoop;
using test::startOn;

// A model job that takes `duration` of the manual clock and logs its start.
asio::awaitable<int> timedJob(concurrency::Clock* clock, std::vector<int>* log, int id, concurrency::Clock::Duration duration) {
    // Logged before the sleep, so a job turned away at the gate leaves no id.
    log->push_back(id);
    co_await concurrency::sleepFor(*clock, duration);
    co_return id;
}

asio::awaitable<int> gated(SerialGate* gate, concurrency::Clock* clock, std::vector<int>* log, int id) {
    // The gate gets a callable instead of an awaitable: the job's coroutine is created only once
    // the gate calls it.
    auto job = [clock, log, id] { return timedJob(clock, log, id, 1s); };
    co_return co_await gate->run(std::move(job));
}

class SerialGateTest : public ::testing::Test {
protected:
    std::shared_ptr<test::Ended<int>> submit(int id) { return startOn(main, gated(&gate, &main.clock(), &log, id)); }

    ManualMainLoop main;
    SerialGate gate;
    std::vector<int> log;
};

TEST_F(SerialGateTest, jobsRunOneAtATimeInSubmissionOrder) {
    auto first = submit(1);
    auto second = submit(2);
    auto third = submit(3);
    main.runUntilIdle();
    EXPECT_EQ(log, std::vector<int>{1});
    main.advance(1s);
    EXPECT_TRUE(first->done);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    // Job 2 runs from 1 s to 2 s and job 3 from 2 s to 3 s, so this one advance must end both and
    // start job 3 halfway.
    main.advance(2s);
    ASSERT_TRUE(third->done);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(*third->result.value, 3);
    EXPECT_EQ(gate.maxObservedConcurrency(), 1);
    EXPECT_EQ(gate.startedOperationCount(), 3);
    EXPECT_EQ(gate.activeCount(), 0);
    EXPECT_FALSE(gate.isBusy());
}

TEST_F(SerialGateTest, cancelledWaiterKeepsItsPlaceAndFailsWithoutRunning) {
    auto running = submit(1);
    auto cancelled = submit(2);
    auto next = submit(3);
    main.runUntilIdle();
    cancelled->cancel.emit(asio::cancellation_type::terminal);
    main.runUntilIdle();
    EXPECT_FALSE(cancelled->done) << "a waiter leaves only when its turn comes";
    // At 1 s job 1 ends, job 2 gets its turn and fails without a log entry, and job 3 starts, all
    // in this advance. Job 3 then ends at 2 s.
    main.advance(1s);
    EXPECT_TRUE(running->done);
    EXPECT_TRUE(cancelled->done);
    EXPECT_TRUE(cancelled->cancelled());
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    main.advance(1s);
    EXPECT_EQ(*next->result.value, 3);
}

TEST_F(SerialGateTest, shutDownLetsTheRunningJobEndAndTurnsWaitersAway) {
    auto running = submit(1);
    auto waitingA = submit(2);
    auto waitingB = submit(3);
    main.runUntilIdle();
    auto shutDown = startOn(main, gate.shutDown());
    main.runUntilIdle();
    EXPECT_FALSE(shutDown->done);
    EXPECT_FALSE(waitingA->done);
    main.advance(1s);
    ASSERT_TRUE(running->done);
    EXPECT_EQ(*running->result.value, 1);
    EXPECT_TRUE(waitingA->cancelled());
    EXPECT_TRUE(waitingB->cancelled());
    EXPECT_TRUE(shutDown->done);
    EXPECT_EQ(log, std::vector<int>{1});

    auto late = submit(4);
    main.runUntilIdle();
    EXPECT_TRUE(late->cancelled());
    // Only job 1 counts as started: neither the two waiters turned away nor the late job raises
    // the count.
    EXPECT_EQ(gate.startedOperationCount(), 1);
    EXPECT_FALSE(gate.isBusy());
}

TEST_F(SerialGateTest, shutDownOfAnIdleGateReturnsAtOnce) {
    auto shutDown = startOn(main, gate.shutDown());
    main.runUntilIdle();
    EXPECT_TRUE(shutDown->done);
    EXPECT_FALSE(shutDown->failed());
    EXPECT_TRUE(gate.isShuttingDown());
    EXPECT_FALSE(gate.isBusy());
}

asio::awaitable<int> failingJob() {
    throw std::runtime_error("model broke");
    // Never reached, but co_return makes this function a coroutine, so the throw happens when the
    // job is awaited, not when it is called.
    co_return 0;
}

asio::awaitable<int> gatedFailure(SerialGate* gate) { co_return co_await gate->run([] { return failingJob(); }); }

TEST_F(SerialGateTest, aJobsErrorPassesThroughAndFreesTheGate) {
    auto failed = startOn(main, gatedFailure(&gate));
    auto after = submit(2);
    main.runUntilIdle();
    ASSERT_TRUE(failed->done);
    ASSERT_TRUE(failed->errorAs<std::runtime_error>());
    EXPECT_STREQ(failed->errorAs<std::runtime_error>()->what(), "model broke");
    // Job 2 got the gate at time zero, right after the failure, so one second is enough to end it.
    main.advance(1s);
    EXPECT_EQ(*after->result.value, 2);
}

}  // namespace
}  // namespace sorvane::workspace
