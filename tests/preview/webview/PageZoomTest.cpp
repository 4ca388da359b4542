/*
 * Pins down how page zooms are stepped, matched, clamped and stored, mostly through tables of
 * named cases. The zoom tests pass plain numbers to free functions, while the text size tests go
 * through an in-memory settings store made anew for each test. Both treat a zoom very close to a
 * known value as that value, and both fall back to 1.0 or medium where a value cannot be used.
 */
#include "preview/core/PageZoom.h"
#include "preview/core/TextSizeSetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvane::preview {
namespace {

struct StepCase {
    std::string name;
    bool larger;
    double from;
    double expected;
};

class NextZoomStepTest : public ::testing::TestWithParam<StepCase> {};

// From 1.2, which is no step, zooming in gives 1.25 and zooming out 1.1. From 1.2505, zooming out
// gives 1.1 and not 1.25, because the value already counts as that step. Beyond the range a move
// towards it lands on the end: 0.1 goes to 0.5, 9.0 to 3.0.
TEST_P(NextZoomStepTest, MovesToTheNeighbouringStep) {
    EXPECT_DOUBLE_EQ(nextZoomStep(GetParam().larger, GetParam().from), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NextZoomStepTest,
                         ::testing::Values(StepCase{"inFromTheTopStays", true, 3.0, 3.0},
                                           StepCase{"outFromTheBottomStays", false, 0.5, 0.5},
                                           StepCase{"inFromNearlyOne", true, 1.0004, 1.1},
                                           StepCase{"inBetweenSteps", true, 1.2, 1.25},
                                           StepCase{"outBetweenSteps", false, 1.2, 1.1},
                                           StepCase{"outFromNearlyAStep", false, 1.2505, 1.1},
                                           StepCase{"inFromBelowTheRange", true, 0.1, 0.5},
                                           StepCase{"outFromAboveTheRange", false, 9.0, 3.0},
                                           StepCase{"inFromOne", true, 1.0, 1.1},
                                           StepCase{"outFromOne", false, 1.0, 0.9}),
                         [](const auto& info) { return info.param.name; });

struct NearestCase {
    double zoom;
    std::size_t index;
};

class NearestZoomStepTest : public ::testing::TestWithParam<NearestCase> {};

// 1.175 lies midway between step 6 (1.1) and step 7 (1.25) and shows the tie; 0 and 10 lie beyond
// the ends and give indices 0 and 12.
TEST_P(NearestZoomStepTest, TiesKeepTheLowerIndex) {
    EXPECT_EQ(nearestZoomStepIndex(GetParam().zoom), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Table, NearestZoomStepTest,
                         ::testing::Values(NearestCase{1.175, 6}, NearestCase{10, 12}, NearestCase{0, 0},
                                           NearestCase{1.0, 5}, NearestCase{1.3, 7}, NearestCase{2.26, 11}));

TEST(PageZoomTest, ClampsAndReplacesValuesThatAreNotFinite) {
    EXPECT_EQ(clampPageZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
    // Infinity is replaced by 1.0 and not clamped to 3.0, as the finite 7 is.
    EXPECT_EQ(clampPageZoom(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(clampPageZoom(0.1), 0.5);
    EXPECT_EQ(clampPageZoom(7), 3.0);
    EXPECT_EQ(clampPageZoom(1.3), 1.3);
    // A gap of 0.0005 still counts as equal, one of 0.0011 does not.
    EXPECT_TRUE(sameZoom(1.0, 1.0005));
    EXPECT_FALSE(sameZoom(1.0, 1.0011));
}

// ---- Text size ---------------------------------------------------------------

struct StoredZoomCase {
    std::string name;
    std::optional<nlohmann::json> stored;
    std::optional<TextSizeSetting> expected;
};

class TextSizeCurrentTest : public ::testing::TestWithParam<StoredZoomCase> {};

TEST_P(TextSizeCurrentTest, MatchesOnlyThePresetZooms) {
    auto defaults = platform::makeInMemoryDefaults();
    // A case without a stored value leaves the key absent. That and the text "1.25" both give
    // medium, while the number 1.1 matches no preset and gives no setting.
    if (GetParam().stored) defaults->set(kPageZoomDefaultsKey, *GetParam().stored);
    EXPECT_EQ(currentTextSize(defaults.get()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TextSizeCurrentTest,
                         ::testing::Values(StoredZoomCase{"absentIsMedium", std::nullopt, TextSizeSetting::medium},
                                           StoredZoomCase{"nearlySmall", 0.9005, TextSizeSetting::small},
                                           StoredZoomCase{"large", 1.25, TextSizeSetting::large},
                                           StoredZoomCase{"aZoomStepIsNoPreset", 1.1, std::nullopt},
                                           StoredZoomCase{"textIsAbsent", "1.25", TextSizeSetting::medium},
                                           StoredZoomCase{"integerOne", 1, TextSizeSetting::medium}),
                         [](const auto& info) { return info.param.name; });

TEST(TextSizeStoreTest, MediumRemovesTheKey) {
    auto defaults = platform::makeInMemoryDefaults();
    storeTextSize(TextSizeSetting::large, defaults.get());
    EXPECT_EQ(defaults->doubleValue(kPageZoomDefaultsKey), 1.25);
    storeTextSize(TextSizeSetting::small, defaults.get());
    EXPECT_EQ(defaults->doubleValue(kPageZoomDefaultsKey), 0.9);
    // The key exists at this point, so its absence afterwards proves a removal.
    storeTextSize(TextSizeSetting::medium, defaults.get());
    EXPECT_FALSE(defaults->object(kPageZoomDefaultsKey));
    EXPECT_EQ(storedPageZoom(nullptr), 1.0);
}

}  // namespace
}  // namespace sorvane::preview
