/*
 * Runs the wait for a preview's first paint against a fake loop whose clock moves by exactly the
 * slice it is handed, so no real time passes. The hooks tell the wait whether the preview has
 * painted, what time it is, and whether the loop can go on. The gate is shared between calls and
 * lets one wait through.
 */
#include "document/core/FirstPaintWait.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane::document {
namespace {

using namespace std::chrono_literals;
using Duration = std::chrono::steady_clock::duration;

// A main loop whose every turn takes the whole slice it is given, and a
// preview that paints after `paintsAfter` of loop time.
struct FakeLoop {
    std::chrono::steady_clock::time_point now{};
    std::optional<Duration> paintsAfter;
    bool hasPreview = true;
    // Negative means the loop keeps going. With 2, the second turn is the one that reports the
    // stop.
    int stopsAfterTurns = -1;
    std::vector<Duration> slices;

    FirstPaintWaitHooks hooks() {
        // Paint time counts from this call, not from the construction of the loop.
        const auto start = now;
        return {[this, start]() -> std::optional<bool> {
                    // Three answers are possible: nullopt for no preview, false for not yet
                    // painted, true for painted.
                    if (!hasPreview) return std::nullopt;
                    return paintsAfter && now - start >= *paintsAfter;
                },
                [this] { return now; },
                [this](Duration slice) {
                    slices.push_back(slice);
                    now += slice;
                    return stopsAfterTurns < 0 || int(slices.size()) < stopsAfterTurns;
                }};
    }
};

TEST(FirstPaintWaitTest, WaitsAtMostTheLimitInSlicesOfAtMostFiftyMilliseconds) {
    FakeLoop loop;
    FirstPaintWaitGate gate;
    EXPECT_EQ(waitForFirstPaintDuringLaunch(false, gate, loop.hooks()), FirstPaintWaitOutcome::timedOut);
    Duration total{};
    for (auto slice : loop.slices) {
        EXPECT_LE(slice, Duration(50ms));
        total += slice;
    }
    // With full slices of 50 ms this takes nine turns.
    EXPECT_EQ(total, Duration(450ms));
}

TEST(FirstPaintWaitTest, StopsAsSoonAsThePreviewHasPainted) {
    FakeLoop loop;
    loop.paintsAfter = 120ms;
    FirstPaintWaitGate gate;
    EXPECT_EQ(waitForFirstPaintDuringLaunch(false, gate, loop.hooks()), FirstPaintWaitOutcome::painted);
    // The paint at 120 ms falls inside the third slice and is noticed at its end, at 150 ms.
    EXPECT_EQ(loop.slices.size(), 3u);
}

TEST(FirstPaintWaitTest, NeverTurnsTheLoopAfterLaunchOrASecondTime) {
    FakeLoop loop;
    FirstPaintWaitGate gate;
    EXPECT_EQ(waitForFirstPaintDuringLaunch(true, gate, loop.hooks()), FirstPaintWaitOutcome::afterLaunch);
    // A call after launch is turned away without using up the gate, so the next call can still
    // wait.
    EXPECT_FALSE(gate.didWait());
    loop.paintsAfter = 0ms;
    EXPECT_EQ(waitForFirstPaintDuringLaunch(false, gate, loop.hooks()), FirstPaintWaitOutcome::painted);
    EXPECT_EQ(waitForFirstPaintDuringLaunch(false, gate, loop.hooks()), FirstPaintWaitOutcome::alreadyWaited);
    // Painted at 0 ms is found before the first turn, yet that call still uses up the gate.
    EXPECT_TRUE(loop.slices.empty());
}

TEST(FirstPaintWaitTest, EndsWithoutAPreviewOrWhenTheLoopStops) {
    FirstPaintWaitGate noPreviewGate;
    FakeLoop withoutPreview;
    withoutPreview.hasPreview = false;
    EXPECT_EQ(waitForFirstPaintDuringLaunch(false, noPreviewGate, withoutPreview.hooks()),
              FirstPaintWaitOutcome::noPreview);

    FirstPaintWaitGate gate;
    FakeLoop stopping;
    stopping.stopsAfterTurns = 2;
    EXPECT_EQ(waitForFirstPaintDuringLaunch(false, gate, stopping.hooks()), FirstPaintWaitOutcome::loopStopped);
    EXPECT_EQ(stopping.slices.size(), 2u);
}

}  // namespace
}  // namespace sorvane::document
