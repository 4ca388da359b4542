/*
 * Compares BootTimeClock with direct reads of the system's boot time and checks when, where and
 * how often its timers fire. Timer callbacks run while pumpUntil iterates the fixture's context on
 * the test thread, so plain local variables can record them. Each clock is a local of its test and
 * is therefore gone before the fixture releases the context.
 */
#include "platform/concurrency/BootTimeClock.h"

#include "support/MainContextPump.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace sorvane::concurrency;
using namespace std::chrono_literals;
using sorvane::test::pumpUntil;

namespace {

Clock::TimePoint bootTime()
{
    timespec value{};
    ::clock_gettime(CLOCK_BOOTTIME, &value);
    // The two parts are added before the cast, so 12 s and 500000000 ns become 12.5 s. Anything
    // finer than the clock's own unit is cut off.
    return Clock::TimePoint(std::chrono::duration_cast<Clock::Duration>(std::chrono::seconds(value.tv_sec) +
                                                                        std::chrono::nanoseconds(value.tv_nsec)));
}

// A private context, pumped by the test on its own thread.
class BootTimeClockTest : public testing::Test {
protected:
    BootTimeClockTest() : context_(g_main_context_new()) {}
    ~BootTimeClockTest() override { g_main_context_unref(context_); }

    GMainContext* context_;
};

TEST_F(BootTimeClockTest, NowReadsTheBootTimeClock)
{
    BootTimeClock clock(context_);
    const auto before = bootTime();
    const auto read = clock.now();
    const auto after = bootTime();
    // The reading must lie between two direct reads, which needs no tolerance. A clock with
    // another origin would fall outside them.
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
}

TEST_F(BootTimeClockTest, ATimerFiresOnTheContextOnceItsBootTimeDeadlineHasPassed)
{
    BootTimeClock clock(context_);
    struct Case {
        const char* name;
        Clock::Duration fromNow;
    };
    // The last offset is minus the current reading: at 100 s it is -100 s, so the deadline lands
    // just above zero, the time that passed before the clock is read again.
    for (const Case& c : {Case{"ahead", 30ms}, Case{"already past", -5s}, Case{"at the clock's origin", -clock.now().time_since_epoch()}}) {
        const auto deadline = clock.now() + c.fromNow;
        int fired = 0;
        Clock::TimePoint firedAt;
        std::thread::id firedOn;
        clock.schedule(deadline, [&] {
            ++fired;
            // Taken inside the callback, so that a timer firing early is caught even if the pump
            // returns late.
            firedAt = bootTime();
            firedOn = std::this_thread::get_id();
        });
        ASSERT_TRUE(pumpUntil(context_, [&] { return fired > 0; }, 20s)) << c.name;
        EXPECT_GE(firedAt, deadline) << c.name;
        EXPECT_EQ(firedOn, std::this_thread::get_id()) << c.name;
        // Once only: a later timer fires while this one stays at one.
        bool later = false;
        clock.schedule(clock.now() + 10ms, [&] { later = true; });
        ASSERT_TRUE(pumpUntil(context_, [&] { return later; }, 20s)) << c.name;
        EXPECT_EQ(fired, 1) << c.name;
    }
}

TEST_F(BootTimeClockTest, ACancelledTimerNeverFires)
{
    BootTimeClock clock(context_);
    std::vector<int> fired;
    const auto start = clock.now();
    const auto first = clock.schedule(start + 10ms, [&] { fired.push_back(1); });
    // Already due when scheduled, but the context has not been pumped yet, so the cancel below
    // still comes before it could run.
    const auto past = clock.schedule(start - 1s, [&] { fired.push_back(2); });
    // Cancelled from another thread, as a task on a worker may.
    std::thread([&] {
        clock.cancel(first);
        clock.cancel(past);
    }).join();
    // Due well after the 10 ms timer. Had a cancel failed, 1 or 2 would be recorded ahead of 3 and
    // the comparison would fail.
    clock.schedule(start + 80ms, [&] { fired.push_back(3); });
    ASSERT_TRUE(pumpUntil(context_, [&] { return !fired.empty(); }, 20s));
    EXPECT_EQ(fired, std::vector<int>{3});
    // Cancelling a timer that fired, or twice, is no error.
    clock.cancel(first);
    clock.cancel(first);
}

TEST_F(BootTimeClockTest, DestroyingTheClockForgetsItsTimers)
{
    bool fired = false;
    {
        BootTimeClock clock(context_);
        // Overdue at once, so it would run at the first pump if it survived the clock.
        clock.schedule(clock.now() - 1s, [&] { fired = true; });
    }
    // Whatever the context still holds for it is gone: pumping runs nothing.
    bool other = false;
    BootTimeClock next(context_);
    // A second clock on the same context: its timer firing proves that the context was really
    // iterated while the first clock's timer stayed silent.
    next.schedule(next.now() + 20ms, [&] { other = true; });
    ASSERT_TRUE(pumpUntil(context_, [&] { return other; }, 20s));
    EXPECT_FALSE(fired);
}

}  // namespace
