#include "document/popups/core/WheelZoomBatch.h"

#include <gtest/gtest.h>

#include <limits>

namespace sorvane::document::popups {
namespace {

TEST(ScriptNumberTest, ShortestRoundTripFormAlwaysWithAFraction) {
    const std::pair<double, const char*> cases[] = {
        {-24.0, "-24.0"}, {412.5, "412.5"}, {0.0, "0.0"}, {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"},
        {1e20, "1e+20"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(scriptNumber(value), expected);
}

TEST(WheelZoomBatchTest, EventsOfOneTurnBecomeOneCallWithTheirSum) {
    WheelZoomBatch batch;
    int flushesQueued = 0;
    for (int i = 0; i < 50; ++i) flushesQueued += batch.add(1.5, ScrollDistanceUnit::surface, 10 + i, 20.5) ? 1 : 0;
    EXPECT_EQ(flushesQueued, 1);
    EXPECT_EQ(batch.flush(), "window.velmoraZoom?.(75.0, 59.0, 20.5);");
    EXPECT_EQ(batch.flush(), std::nullopt);
    // The next event starts a new batch and asks for a new flush.
    EXPECT_TRUE(batch.add(-2, ScrollDistanceUnit::surface, 1, 2));
}

TEST(WheelZoomBatchTest, WheelNotchesCountEightAndTurningTheWheelUpZoomsIn) {
    WheelZoomBatch batch;
    // GTK reports the wheel turned away from the user (up) as a negative dy;
    // the page zooms in for a negative distance.
    batch.add(-3, ScrollDistanceUnit::wheel, 100, 200);
    EXPECT_EQ(batch.flush(), "window.velmoraZoom?.(-24.0, 100.0, 200.0);");
}

TEST(WheelZoomBatchTest, HorizontalOrCancellingScrollsCallNothing) {
    WheelZoomBatch batch;
    EXPECT_FALSE(batch.add(0, ScrollDistanceUnit::surface, 5, 5));
    EXPECT_FALSE(batch.isFlushScheduled());

    EXPECT_TRUE(batch.add(4, ScrollDistanceUnit::surface, 5, 5));
    batch.add(-4, ScrollDistanceUnit::surface, 6, 6);
    EXPECT_EQ(batch.flush(), std::nullopt);
    EXPECT_FALSE(batch.isFlushScheduled());
}

}  // namespace
}  // namespace sorvane::document::popups
