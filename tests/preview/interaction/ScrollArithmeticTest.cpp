/*
 * Checks the arithmetic behind scrolling: where a scroll command leads, how reported page sizes
 * become view metrics, and how a heading is chosen. Positions exist in two units, page pixels and
 * view points, and the zoom converts between them. The functions are pure, so each case is a row
 * of numbers.
 */
#include "preview/interaction/core/ScrollArithmetic.h"

#include <gtest/gtest.h>

namespace sorvane::preview::interaction {
namespace {

struct CommandCase {
    std::string name;
    ScrollCommand command;
    ScrollMetrics metrics;
    // Empty for commands that this function leaves alone, such as the heading commands.
    std::optional<ScrollTarget> expected;
};

class ScriptedScrollTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ScriptedScrollTest, StepsAndClamps) {
    EXPECT_EQ(scriptedScrollTarget(GetParam().command, GetParam().metrics), GetParam().expected);
}

// Offset, view height and content height. The largest valid offset is therefore 5000 - 700 = 4300.
const ScrollMetrics kMiddle{1000, 700, 5000};

// A line is 40, and a page is nine tenths of the view: 1000 + 630 = 1630. In a view of 20 that
// would be 18, so the line step of 40 applies instead. Results stay within the content: 4000 + 630
// stops at 4300, and 10 - 40 stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptedScrollTest,
    ::testing::Values(
        CommandCase{"lineDown", ScrollCommand::lineDown, kMiddle, ScrollTarget{1040, 0.08}},
        CommandCase{"lineUp", ScrollCommand::lineUp, kMiddle, ScrollTarget{960, 0.08}},
        CommandCase{"pageDownIsNineTenths", ScrollCommand::pageDown, kMiddle, ScrollTarget{1630, 0.08}},
        CommandCase{"pageUp", ScrollCommand::pageUp, kMiddle, ScrollTarget{370, 0.08}},
        CommandCase{"pageStepAtLeastALine", ScrollCommand::pageDown, ScrollMetrics{0, 20, 5000}, ScrollTarget{40, 0.08}},
        CommandCase{"pageDownClampedAtEnd", ScrollCommand::pageDown, ScrollMetrics{4000, 700, 5000},
                    ScrollTarget{4300, 0.08}},
        CommandCase{"lineUpClampedAtTop", ScrollCommand::lineUp, ScrollMetrics{10, 700, 5000}, ScrollTarget{0, 0.08}},
        CommandCase{"documentStart", ScrollCommand::documentStart, kMiddle, ScrollTarget{0, 0.2}},
        CommandCase{"documentEnd", ScrollCommand::documentEnd, kMiddle, ScrollTarget{4300, 0.2}},
        CommandCase{"documentEndOfShortDocumentStaysAtTop", ScrollCommand::documentEnd, ScrollMetrics{0, 700, 700},
                    ScrollTarget{0, 0.2}},
        CommandCase{"headingCommandsAreNotScripted", ScrollCommand::nextHeading, kMiddle, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ScrollMetricsTest, ZoomsReportsAndNeverFallsBelowTheView) {
    // Offset and content height are multiplied by the zoom, but the view height is taken as it is.
    // In the second case a content height of 1 is raised to 600, so the largest offset cannot
    // become negative.
    EXPECT_EQ(currentScrollMetrics(100, 2000, 1.5, 600), (ScrollMetrics{150, 600, 3000}));
    EXPECT_EQ(currentScrollMetrics(0, 1, 1.0, 600), (ScrollMetrics{0, 600, 600}));
}

TEST(ScriptScrollTopTest, DividesByTheZoomAndFloorsAtZero) {
    // The margin is subtracted before the division: (300 - 12) / 1.5 = 192. Dividing first would
    // give 188.
    EXPECT_DOUBLE_EQ(scriptScrollTop(300, 12, 1.5), 192);
    EXPECT_DOUBLE_EQ(scriptScrollTop(5, 12, 1.0), 0);
    // A zoom of 0 divides by 0.001 instead of giving infinity.
    EXPECT_DOUBLE_EQ(scriptScrollTop(1, 0, 0), 1000);
}

struct HeadingCase {
    std::string name;
    // In page pixels and in any order. The chosen value is returned unscaled.
    std::vector<double> tops;
    double scrollOffset;
    double zoom;
    bool next;
    std::optional<double> expected;
};

class AdjacentHeadingTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(AdjacentHeadingTest, Chooses) {
    const auto& row = GetParam();
    EXPECT_EQ(adjacentHeadingTop(row.tops, row.scrollOffset, row.zoom, row.next), row.expected);
}

// The next heading must lie more than 16 below the offset, so at 500 the one at 510 is skipped and
// 517 is taken. The previous one must lie more than 1 above, so 499.5 is passed over and 498 is
// taken. The margins keep a heading that is already at the top from being chosen again. An offset
// of 900 at zoom 1.5 is 600 in page pixels, which makes 1000 the next heading.
INSTANTIATE_TEST_SUITE_P(
    Table, AdjacentHeadingTest,
    ::testing::Values(
        HeadingCase{"nextFromTop", {0, 500, 1000}, 0, 1, true, 500},
        HeadingCase{"nextSkipsHeadingWithinSixteenBelow", {0, 510, 1000}, 500, 1, true, 1000},
        HeadingCase{"nextTakesHeadingJustPastSixteen", {0, 517, 1000}, 500, 1, true, 517},
        HeadingCase{"previousIgnoresHeadingWithinOneAbove", {0, 499.5, 1000}, 500, 1, false, 0},
        HeadingCase{"previousTakesHeadingPastOne", {0, 498, 1000}, 500, 1, false, 498},
        HeadingCase{"unsortedTops", {1000, 0, 500}, 0, 1, true, 500},
        HeadingCase{"zoomedOffsetIsConvertedToPagePixels", {0, 500, 1000}, 900, 1.5, true, 1000},
        HeadingCase{"noHeadings", {}, 0, 1, true, std::nullopt},
        HeadingCase{"pastTheLastHeading", {0, 500}, 800, 1, true, std::nullopt},
        HeadingCase{"beforeTheFirstHeading", {100}, 50, 1, false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::preview::interaction
