/*
 * Checks two small decisions made when a page has to be loaded again: when to reload after the
 * content process dies, and whether a loaded page can take new content in place. The throttle
 * tests pass in made-up time points, so nothing sleeps. The fingerprint table compares the
 * renderers a page was loaded with to those the new content needs.
 */
#include "preview/webview/ContentProcessReloadThrottle.h"
#include "preview/webview/RendererFingerprint.h"

#include <gtest/gtest.h>

namespace sorvane::preview {
namespace {

using namespace std::chrono_literals;
using Throttle = ContentProcessReloadThrottle;

TEST(ContentProcessReloadThrottleTest, ReloadsAtOnceThenOnceMoreAfterFiveSeconds) {
    Throttle throttle;
    const Throttle::TimePoint start{};
    EXPECT_EQ(throttle.processTerminated(start), Throttle::Decision(Throttle::ReloadNow{}));
    EXPECT_EQ(throttle.processTerminated(start + 2s), Throttle::Decision(Throttle::ReloadLater{3s}));
    EXPECT_EQ(throttle.processTerminated(start + 3s), Throttle::Decision(Throttle::AlreadyScheduled{}));
    // The put-off reload counts as a reload of its own: the five seconds now run from 5s, so a
    // death at 7s waits 5 + 5 - 7 = 3s.
    throttle.delayedReloadRan(start + 5s);
    EXPECT_FALSE(throttle.hasPendingReload());
    EXPECT_EQ(throttle.processTerminated(start + 7s), Throttle::Decision(Throttle::ReloadLater{3s}));
    EXPECT_EQ(throttle.processTerminated(start + 20s), Throttle::Decision(Throttle::ReloadNow{}));
}

TEST(ContentProcessReloadThrottleTest, ACancelledDelayedReloadLetsTheNextDeathScheduleAgain) {
    Throttle throttle;
    const Throttle::TimePoint start{};
    throttle.processTerminated(start);
    throttle.processTerminated(start + 2s);
    // Cancelling drops only the pending reload, not the window opened by the reload at 0s. A death
    // at 4s therefore waits 1s instead of reloading at once.
    throttle.delayedReloadCancelled();
    EXPECT_EQ(throttle.processTerminated(start + 4s), Throttle::Decision(Throttle::ReloadLater{1s}));
}

struct FingerprintCase {
    std::string name;
    bool ready;
    // Empty when no page has been loaded, which rules out an update in place even if nothing is
    // needed.
    std::optional<RendererFingerprint> loaded;
    RendererFingerprint needed;
    bool inPlace;
};

class InPlaceUpdateTest : public ::testing::TestWithParam<FingerprintCase> {};

TEST_P(InPlaceUpdateTest, NeedsAReadyPageWithEveryRenderer) {
    const auto& row = GetParam();
    EXPECT_EQ(canUpdateInPlace(row.ready, row.loaded, row.needed), row.inPlace);
}

// Each needed renderer must already be loaded; extra loaded ones do no harm.
INSTANTIATE_TEST_SUITE_P(
    Table, InPlaceUpdateTest,
    ::testing::Values(FingerprintCase{"mathAddedNeedsALoad", true, RendererFingerprint{}, {true, false, false}, false},
                      FingerprintCase{"fewerRenderersUpdate", true, RendererFingerprint{true, true, true}, {}, true},
                      FingerprintCase{"sameRenderersUpdate", true, RendererFingerprint{false, true, false},
                                      {false, true, false}, true},
                      FingerprintCase{"loadingPageNeedsALoad", false, RendererFingerprint{true, true, true}, {}, false},
                      FingerprintCase{"noPageNeedsALoad", true, std::nullopt, {}, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::preview
