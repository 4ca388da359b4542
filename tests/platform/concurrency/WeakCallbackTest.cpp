/*
 * Checks that a callback bound to a weak pointer calls its target only while that target exists,
 * first when posted to the loop directly and then when run by a runAfter timer. The target writes
 * to a log owned by the test, so the calls can still be counted after the target is destroyed.
 */
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/WeakCallback.h"

#include <asio/post.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace sorvane::concurrency;
using namespace std::chrono_literals;

namespace {

struct Target {
    std::vector<std::string>* log;
    void reload(std::string reason) { log->push_back("reload: " + reason); }
    void refresh() { log->push_back("refresh"); }
};

struct BoundTimerCase {
    const char* name;
    bool destroyTarget;
    bool cancelTimer;
    std::vector<std::string> expected;
};

const BoundTimerCase boundTimerCases[] = {
    {"TargetAlive", false, false, {"refresh"}},
    {"TargetGone", true, false, {}},
    {"TimerCancelled", false, true, {}},
};

class BoundTimers : public testing::TestWithParam<BoundTimerCase> {};

}  // namespace

TEST(WeakCallback, CallsOnlyWhileTheTargetLives) {
    ManualMainLoop main;
    std::vector<std::string> log;
    auto target = std::make_shared<Target>(Target{&log});
    // The callback gets a weak pointer, which leaves the test's shared pointer as the sole owner;
    // resetting that destroys the target.
    auto callback = weakCallback(std::weak_ptr<Target>(target), &Target::reload);
    asio::post(main.executor(), [callback]() mutable { callback("file changed"); });
    main.runUntilIdle();
    target.reset();
    asio::post(main.executor(), [callback]() mutable { callback("file changed again"); });
    main.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"reload: file changed"}));
}

TEST_P(BoundTimers, FireOnlyForALiveTargetAndAnActiveTimer) {
    ManualMainLoop main;
    std::vector<std::string> log;
    auto target = std::make_shared<Target>(Target{&log});
    auto timer = runAfter(main.executor(), main.clock(), 2s, weakCallback(std::weak_ptr<Target>(target), &Target::refresh));
    // Lets the timer start waiting before the target or the timer is taken away.
    main.runUntilIdle();
    if (GetParam().destroyTarget) target.reset();
    if (GetParam().cancelTimer) timer.cancel();
    main.advance(2s);
    EXPECT_EQ(log, GetParam().expected);
    // Holds for each row: with the target gone the timer still runs out, it just calls nothing.
    EXPECT_FALSE(timer.isRunning());
}

INSTANTIATE_TEST_SUITE_P(RunAfter, BoundTimers, testing::ValuesIn(boundTimerCases),
                         [](const auto& info) { return std::string(info.param.name); });
