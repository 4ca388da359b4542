/*
 * Checks which heading counts as active as the page scrolls, as the pointer moves, and after a
 * heading is picked. Offsets are measured without zoom, while scroll positions include it. A pick
 * pins its heading against scrolling for a while; pointer tracking overrides both until it is
 * turned off. The fixture collects the change reports, so the tests see the order of changes as
 * well as the final heading. A manual clock sets the pin's age exactly.
 */
#include "document/core/HeadingTracker.h"

#include "platform/concurrency/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::document {
namespace {

using namespace std::chrono_literals;

// A page of 4000 points with 600 visible; just the scroll position and zoom vary.
PreviewScrollState at(double scrollY, double zoom = 1) { return {scrollY, 600, 4000, zoom}; }

struct ProbeCase {
    const char* name;
    std::vector<double> offsets;
    PreviewScrollState state;
    std::optional<int> expected;
};

class HeadingAtScrollPositionTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(HeadingAtScrollPositionTest, FindsTheLastHeadingAboveTheProbe) {
    concurrency::ManualClock clock;
    HeadingTracker tracker(clock);
    tracker.setHeadingOffsets(GetParam().offsets, GetParam().state, false);
    EXPECT_EQ(tracker.headingIndexAtScrollPosition(GetParam().state), GetParam().expected);
    // Setting the offsets has already chosen the active heading, with no scroll update needed.
    EXPECT_EQ(tracker.activeHeading(), GetParam().expected);
}

// The probe lies at (scrollY + 20) / zoom. At zoom 2, scrollY 580 gives 300 and reaches the second
// heading; 579 gives 299.5 and stays on the first. At the very top a first heading at 60 or 80
// counts even though the probe is at 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadingAtScrollPositionTest,
    testing::Values(
        ProbeCase{"FirstHeadingAt60IsActiveAtTheTop", {60, 400}, at(0), 0},
        ProbeCase{"FirstHeadingAt80IsStillNearTheTop", {80, 400}, at(0), 0},
        ProbeCase{"FirstHeadingAt200IsNot", {200, 400}, at(0), std::nullopt},
        ProbeCase{"ProbeReachesTheFirstHeading", {200, 400}, at(180), 0},
        ProbeCase{"ProbeJustAboveTheFirstHeading", {200, 400}, at(179), std::nullopt},
        ProbeCase{"ProbeIsTwentyPointsBelowTheTop", {60, 400, 900}, at(380), 1},
        ProbeCase{"ProbeJustAboveTheSecond", {60, 400, 900}, at(379), 0},
        ProbeCase{"AtZoomTwoTheProbeIsHalved", {100, 300}, at(580, 2), 1},
        ProbeCase{"AtZoomTwoJustAbove", {100, 300}, at(579, 2), 0},
        ProbeCase{"ZeroZoomIsNoDivisionByZero", {100, 300}, at(0, 0), 1},
        ProbeCase{"NoHeadings", {}, at(0), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class HeadingTrackerTest : public testing::Test {
protected:
    HeadingTrackerTest() {
        tracker.activeHeadingDidChange = [this](std::optional<int> id) { reports.push_back(id); };
    }

    concurrency::ManualClock clock;
    HeadingTracker tracker{clock};
    std::vector<std::optional<int>> reports;
};

TEST_F(HeadingTrackerTest, APickHolds350MsAndUntilAThirdOfTheHeightAway) {
    tracker.setHeadingOffsets({100, 500, 900}, at(0), false);
    tracker.pinHeading(2, at(0));
    ASSERT_TRUE(tracker.pin());
    // The anchor is where the page should come to rest: 900 less a margin of 12.
    EXPECT_EQ(tracker.pin()->anchor, 888);

    // The animation passes heading 1 on its way down.
    tracker.updateActiveHeading(at(500), false);
    clock.advance(349ms);
    // 388 points from the anchor is far beyond the release distance, but at 349 ms the pin's age
    // still protects it.
    tracker.updateActiveHeading(at(500), false);
    EXPECT_EQ(tracker.activeHeading(), 2);

    clock.advance(1ms);
    tracker.updateActiveHeading(at(888), false);
    tracker.updateActiveHeading(at(689), false);  // 199 points away: less than 600 / 3
    EXPECT_EQ(tracker.activeHeading(), 2);
    EXPECT_TRUE(tracker.pin());

    // 200 points away is exactly a third of 600, so the pin goes. The probe is then at 708, past
    // the heading at 500.
    tracker.updateActiveHeading(at(688), false);
    EXPECT_FALSE(tracker.pin());
    EXPECT_EQ(tracker.activeHeading(), 1);
    // No report comes from setting the offsets: at scroll 0, a first heading at 100 is too far
    // down to be active.
    EXPECT_EQ(reports, (std::vector<std::optional<int>>{2, 1}));
}

TEST_F(HeadingTrackerTest, APickWithoutMeasurementsHoldsWhereThePageIs) {
    tracker.pinHeading(3, at(120));
    // With no offsets to compute a target from, the current scroll position becomes the anchor.
    EXPECT_EQ(tracker.pin()->anchor, 120);
    EXPECT_EQ(tracker.activeHeading(), 3);
}

TEST_F(HeadingTrackerTest, PointerTrackingFollowsThePointerAndHandsBackToScrolling) {
    tracker.setHeadingOffsets({100, 500, 900}, at(0), true);
    tracker.pointerMoved(520, false);  // tracking off: ignored
    EXPECT_EQ(tracker.activeHeading(), std::nullopt);

    tracker.pinHeading(0, at(0));
    tracker.pointerMoved(520, true);
    // A tracked pointer move drops the pin at once, without waiting for the 350 ms.
    EXPECT_FALSE(tracker.pin());
    EXPECT_EQ(tracker.activeHeading(), 1);
    tracker.updateActiveHeading(at(900), true);  // the pointer wins over the scroll
    EXPECT_EQ(tracker.activeHeading(), 1);
    tracker.pointerMoved(50, true);
    // The pointer at 50 is above the first heading, so nothing is active.
    EXPECT_EQ(tracker.activeHeading(), std::nullopt);

    tracker.pointerMoved(950, true);
    // Turning tracking off recomputes from the scroll: the probe at 400 is past 100 but short of
    // 500, giving heading 0.
    tracker.pointerTrackingDidTurnOff(at(380));
    EXPECT_EQ(tracker.activeHeading(), 0);
    EXPECT_EQ(reports, (std::vector<std::optional<int>>{0, 1, std::nullopt, 2, 0}));
}

TEST_F(HeadingTrackerTest, ResetReportsNothingOnceOnlyWhenAHeadingWasActive) {
    tracker.reset();
    EXPECT_TRUE(reports.empty());

    tracker.setHeadingOffsets({10}, at(0), false);
    tracker.pinHeading(0, at(0));
    tracker.reset();
    tracker.reset();
    // The heading at 10 became active with the offsets, so the pin on it reports nothing new. The
    // second reset is silent too.
    EXPECT_EQ(reports, (std::vector<std::optional<int>>{0, std::nullopt}));
    EXPECT_TRUE(tracker.headingOffsets().empty());
    EXPECT_FALSE(tracker.pin());
}

TEST_F(HeadingTrackerTest, HeadingScrollTargetsStayInTheScrollableRange) {
    tracker.setHeadingOffsets({5, 700, 3900}, at(0), false);
    const PreviewScrollState zoomed{0, 600, 4000, 2};
    EXPECT_EQ(tracker.headingScrollTarget(0, at(0)), 0);      // 5 − 12 floored
    EXPECT_EQ(tracker.headingScrollTarget(1, at(0)), 688);
    // Zoom scales the offset but not the margin: 700 × 2 − 12.
    EXPECT_EQ(tracker.headingScrollTarget(1, zoomed), 1388);
    EXPECT_EQ(tracker.headingScrollTarget(2, at(0)), 3400);   // document 4000 − visible 600
    // An index past the end or below zero gives no target instead of a clamped one.
    EXPECT_EQ(tracker.headingScrollTarget(3, at(0)), std::nullopt);
    EXPECT_EQ(tracker.headingScrollTarget(-1, at(0)), std::nullopt);
}

}  // namespace
}  // namespace sorvane::document
