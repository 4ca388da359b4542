/*
 * Runs GLibMainLoop inside a real GMainLoop and checks that posted work, resumed coroutines and
 * timers arrive on the loop's thread. Each fixture test queues work first, then calls run(), which
 * blocks until a handler calls quit() or the guard fires; the results are checked after that. The
 * last test needs no running loop: it destroys one and posts through an executor that was copied
 * beforehand.
 */
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/ThreadPool.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace sorvane::concurrency;
using namespace std::chrono_literals;

namespace {

// A private context run by a real GMainLoop on the test's thread, as GTK runs
// the default one; a guard ends a test that would otherwise hang.
class GLibLoopTest : public testing::Test {
protected:
    // The loop is built from the context, so context_ has to stay declared before loop_: members
    // are initialised in declaration order.
    GLibLoopTest() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
        g_main_context_push_thread_default(context_);
        // The optional delays construction until the private context is the thread's default, and
        // lets the destructor end the object before that is undone.
        main_.emplace(context_);
    }
    ~GLibLoopTest() override {
        // Teardown runs in reverse: the main loop object goes while its context is still alive and
        // still the thread's default.
        main_.reset();
        g_main_context_pop_thread_default(context_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    void run() {
        // Built as a source and attached by hand, because g_timeout_add would use the global
        // default context, which this loop does not run.
        GSource* guard = g_timeout_source_new(10000);
        g_source_set_callback(
            guard,
            [](gpointer data) {
                auto* self = static_cast<GLibLoopTest*>(data);
                self->timedOut_ = true;
                g_main_loop_quit(self->loop_);
                // Returning this makes GLib destroy the source, and destroying it again after the
                // loop is harmless. The unref gives up the reference from its creation.
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(guard, context_);
        g_main_loop_run(loop_);
        g_source_destroy(guard);
        g_source_unref(guard);
        // A fatal assertion leaves only this helper, so the test goes on to its own checks after a
        // timeout.
        ASSERT_FALSE(timedOut_) << "the loop was never quit";
    }
    // Call it from a handler inside run(): g_main_loop_run marks the loop as running on entry, so
    // an earlier quit would be lost.
    void quit() { g_main_loop_quit(loop_); }

    GMainContext* context_;
    GMainLoop* loop_;
    std::optional<GLibMainLoop> main_;
    bool timedOut_ = false;
};

asio::awaitable<std::thread::id> currentThread() { co_return std::this_thread::get_id(); }

struct Hop {
    std::thread::id onWorker, afterwards;
};

asio::awaitable<void> hopToWorkerAndBack(Hop* hop) {
    // Creating the awaitable runs nothing yet. Its body starts when runOn awaits it on the worker,
    // so the id it returns is the worker's.
    auto onWorker = currentThread();
    hop->onWorker = co_await runOn(workerExecutor(), std::move(onWorker));
    hop->afterwards = std::this_thread::get_id();
}

asio::awaitable<Clock::Duration> timedSleep(Clock& clock, Clock::Duration duration) {
    // Measured with the steady clock, not with the clock under test, so a timer that fires early
    // cannot hide behind its own reading.
    auto started = std::chrono::steady_clock::now();
    co_await sleepFor(clock, duration);
    co_return std::chrono::steady_clock::now() - started;
}

}  // namespace

TEST_F(GLibLoopTest, PostedWorkRunsOnTheLoopThread) {
    std::thread::id ranOn;
    std::thread poster([&] {
        // The post may come before run() has started; the handler then waits in the context, and
        // its quit() still finds the loop running.
        asio::post(main_->executor(), [&] {
            ranOn = std::this_thread::get_id();
            quit();
        });
    });
    run();
    poster.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(GLibLoopTest, CoroutineHopsToAWorkerAndResumesOnTheLoopThread) {
    Hop hop;
    asio::co_spawn(main_->executor(), hopToWorkerAndBack(&hop), [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        quit();
    });
    run();
    EXPECT_NE(hop.onWorker, std::this_thread::get_id());
    EXPECT_EQ(hop.afterwards, std::this_thread::get_id());
}

TEST_F(GLibLoopTest, TimerFiresOnTheLoop) {
    std::vector<TaskOutcome<Clock::Duration>> outcomes;
    spawnTask(main_->executor(), timedSleep(main_->clock(), 30ms), [&](TaskOutcome<Clock::Duration> outcome) {
        outcomes.push_back(outcome);
        quit();
    });
    run();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].hasValue());
    EXPECT_GE(outcomes[0].value(), 30ms);
}

TEST_F(GLibLoopTest, CancelledTimerDoesNotFire) {
    std::vector<TaskOutcome<Clock::Duration>> outcomes;
    // Sleeps for an hour, far beyond the 10 s guard, so only the cancellation can deliver an
    // outcome in time.
    auto sleeping = spawnTask(main_->executor(), timedSleep(main_->clock(), 1h),
                              [&](TaskOutcome<Clock::Duration> outcome) {
                                  outcomes.push_back(outcome);
                                  quit();
                              });
    asio::post(main_->executor(), [sleeping] { sleeping.cancel(); });
    run();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].isCancelled());
}

// A worker thread that finishes after the loop has gone (a download still
// running when the program quits) posts its completion through an executor
// it kept; the post is dropped, the dead loop is never touched.
TEST(MainLoopEnd, APostFromAWorkerAfterTheLoopIsGoneIsDropped) {
    struct Case {
        const char* name;
        // Both kinds of loop share one signature; the manual one ignores the context.
        std::function<std::unique_ptr<MainLoop>(GMainContext*)> make;
    };
    const Case cases[] = {
        {"glib", [](GMainContext* context) { return std::make_unique<GLibMainLoop>(context); }},
        {"manual", [](GMainContext*) { return std::make_unique<ManualMainLoop>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GMainContext* context = g_main_context_new();
        auto loop = c.make(context);
        // Copied out before the reset, so the executor outlives the loop it came from.
        const auto executor = loop->executor();
        std::atomic<bool> ran{false};
        loop.reset();
        // The join makes sure the post has returned before the flag is read.
        std::thread([executor, &ran] { asio::post(executor, [&ran] { ran = true; }); }).join();
        EXPECT_FALSE(ran.load());
        g_main_context_unref(context);
    }
}
