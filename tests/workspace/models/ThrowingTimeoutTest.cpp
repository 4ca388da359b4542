/*
 * Runs jobs under a time limit on a hand-driven clock, so elapsed times are exact. A test starts
 * limitedJob, which gives ThrowingTimeout a factory that queues a decode loop on the gate with the
 * limit's stop token; advancing the clock then wakes sleeping steps and lets limits pass. The loop
 * writes a DecodeLog, which shows how far the job got independently of what its caller received.
 * After starting calls, the tests pump the loop before they move the clock, so that sleeps and
 * limits are already scheduled.
 */
#include "workspace/models/ThrowingTimeout.h"

#include "ModelTestSupport.h"
#include "workspace/models/SerialGate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
using concurrency::Clock;
using concurrency::ManualMainLoop;
using test::startOn;

// A decode loop of `steps` steps of `step` each, stopping at the first step
// that finds its token raised.
struct DecodeLog {
    int stepsRun = 0;
    // Stays empty when the loop ran through or never began, so it tells a stopped job from a
    // finished one.
    std::optional<Clock::TimePoint> sawStopAt;
};

// The token is looked at only before a step, so a stop raised during a sleep waits for that sleep
// to end, and the step still counts. A stop raised during the last step goes unnoticed.
asio::awaitable<int> decode(Clock* clock, DecodeLog* log, int steps, Clock::Duration step, std::stop_token stop) {
    for (int i = 0; i < steps; ++i) {
        if (stop.stop_requested()) {
            log->sawStopAt = clock->now();
            co_return log->stepsRun;
        }
        co_await concurrency::sleepFor(*clock, step);
        ++log->stepsRun;
    }
    co_return log->stepsRun;
}

asio::awaitable<int> failFast() {
    throw std::invalid_argument("bad prompt");
    // Makes the function a coroutine: without it the exception would leave the call itself instead
    // of the awaited result.
    co_return 0;
}

enum class Body { longDecode /* 7 x 0.3 s */, shortDecode /* 2 x 0.1 s */, failFast };

asio::awaitable<int> limitedJob(SerialGate* gate, Clock* clock, DecodeLog* log, double seconds, Body body) {
    auto make = [=](std::stop_token stop) {
        // A plain lambda, not a coroutine. It hands back the awaitable of decode, whose frame
        // holds its own copies of the arguments, so the captures are no longer needed once it has
        // returned.
        auto job = [=](std::stop_token token) -> asio::awaitable<int> {
            switch (body) {
                case Body::longDecode: return decode(clock, log, 7, 300ms, token);
                case Body::shortDecode: return decode(clock, log, 2, 100ms, token);
                case Body::failFast: return failFast();
            }
            return failFast();
        };
        return gate->run(std::move(job), std::move(stop));
    };
    co_return co_await ThrowingTimeout::run(*clock, seconds, std::move(make));
}

class ThrowingTimeoutTest : public ::testing::Test {
protected:
    ManualMainLoop main;
    SerialGate gate;
    DecodeLog log;
};

TEST_F(ThrowingTimeoutTest, aPassedLimitRaisesTheTokenAndTimesOutOnceTheJobReturned) {
    const auto start = main.clock().now();
    auto call = startOn(main, limitedJob(&gate, &main.clock(), &log, 0.5, Body::longDecode));
    main.runUntilIdle();
    main.advance(500ms);
    EXPECT_FALSE(call->done) << "the running job ends at its next step";
    main.advance(100ms);
    ASSERT_TRUE(call->done);
    ASSERT_TRUE(log.sawStopAt);
    // Steps end at 300 and 600 ms and the limit falls at 500 ms, inside the second one. The loop
    // therefore meets the raised token at its third check, with two steps counted.
    EXPECT_EQ(*log.sawStopAt - start, 600ms);
    EXPECT_EQ(log.stepsRun, 2);
    const auto error = call->errorAs<LocalRuntimeError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, LocalRuntimeError::timedOut(0.5));
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(main.clock().pendingTimers(), 0u);
}

TEST_F(ThrowingTimeoutTest, resultsAndOwnErrorsBeforeTheLimitPassThrough) {
    auto quick = startOn(main, limitedJob(&gate, &main.clock(), &log, 60, Body::shortDecode));
    main.runUntilIdle();
    main.advance(200ms);
    ASSERT_TRUE(quick->done);
    EXPECT_EQ(*quick->result.value, 2);

    auto failing = startOn(main, limitedJob(&gate, &main.clock(), &log, 0.5, Body::failFast));
    // The job throws before any sleep, so pumping the loop is enough and the clock stays put. The
    // timer count below covers both calls: neither the 60 s limit nor the 0.5 s one may stay
    // armed.
    main.runUntilIdle();
    ASSERT_TRUE(failing->done);
    EXPECT_TRUE(failing->errorAs<std::invalid_argument>()) << "not a time-out";
    EXPECT_EQ(main.clock().pendingTimers(), 0u);
}

TEST_F(ThrowingTimeoutTest, theWaitForTheGateCountsAndAnExpiredWaiterDoesNotRun) {
    DecodeLog holderLog;
    auto holder = startOn(main, limitedJob(&gate, &main.clock(), &holderLog, 60, Body::longDecode));
    // Started second, so that the holder gets the gate first.
    auto waiter = startOn(main, limitedJob(&gate, &main.clock(), &log, 0.5, Body::longDecode));
    main.runUntilIdle();
    main.advance(500ms);
    EXPECT_FALSE(waiter->done) << "leaves when its turn comes";
    // The holder needs 7 x 300 = 2100 ms, which is 500 + 1600. The waiter expired at 500 ms but
    // ends only now, with the time-out and without a step run.
    main.advance(1600ms);
    ASSERT_TRUE(holder->done);
    ASSERT_TRUE(waiter->done);
    EXPECT_EQ(*waiter->errorAs<LocalRuntimeError>(), LocalRuntimeError::timedOut(0.5));
    EXPECT_EQ(log.stepsRun, 0);
    EXPECT_EQ(gate.startedOperationCount(), 1);
}

TEST_F(ThrowingTimeoutTest, aCallersCancellationLetsTheJobFinishFirst) {
    auto call = startOn(main, limitedJob(&gate, &main.clock(), &log, 60, Body::longDecode));
    main.runUntilIdle();
    main.advance(300ms);
    // A caller's cancellation does not raise the job's token: all seven steps run, ending at 300 +
    // 1800 = 2100 ms. The call then reports the cancellation, although the job reached its end.
    call->cancel.emit(asio::cancellation_type::terminal);
    main.runUntilIdle();
    EXPECT_FALSE(call->done);
    main.advance(1800ms);
    ASSERT_TRUE(call->done);
    EXPECT_EQ(log.stepsRun, 7) << "the job was not cut off";
    EXPECT_FALSE(log.sawStopAt);
    EXPECT_TRUE(call->cancelled());
}

TEST_F(ThrowingTimeoutTest, aCallerCancelledWhileWaitingLeavesWithoutRunning) {
    DecodeLog holderLog;
    auto holder = startOn(main, limitedJob(&gate, &main.clock(), &holderLog, 60, Body::longDecode));
    auto waiter = startOn(main, limitedJob(&gate, &main.clock(), &log, 60, Body::longDecode));
    main.runUntilIdle();
    waiter->cancel.emit(asio::cancellation_type::terminal);
    main.advance(300ms);
    EXPECT_FALSE(waiter->done) << "it keeps its place";
    main.advance(1800ms);
    ASSERT_TRUE(holder->done);
    EXPECT_FALSE(holder->failed());
    ASSERT_TRUE(waiter->done);
    EXPECT_TRUE(waiter->cancelled());
    EXPECT_EQ(log.stepsRun, 0);
    EXPECT_EQ(gate.startedOperationCount(), 1);
    EXPECT_FALSE(gate.isBusy());
}

// Once the gate is shut down the job cannot start, yet the call stays open until 500 ms and then
// reports the limit, not the refusal.
TEST_F(ThrowingTimeoutTest, aRefusedJobEndsWithTheTimeOutWhenTheLimitPasses) {
    auto shutDown = startOn(main, gate.shutDown());
    main.runUntilIdle();
    auto call = startOn(main, limitedJob(&gate, &main.clock(), &log, 0.5, Body::longDecode));
    main.runUntilIdle();
    EXPECT_FALSE(call->done);
    main.advance(500ms);
    ASSERT_TRUE(call->done);
    EXPECT_EQ(*call->errorAs<LocalRuntimeError>(), LocalRuntimeError::timedOut(0.5));
}

}  // namespace
}  // namespace sorvane::workspace
