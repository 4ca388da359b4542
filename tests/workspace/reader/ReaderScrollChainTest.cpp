/*
 * Checks how reader scrolling is shared between an outer column and the web page inside it. One
 * type decides whether an event is vertical, and for a gesture it holds that decision until the
 * next gestureBegan; a free function splits a vertical distance into a column part and a page
 * part. The tests feed both plain numbers, so no view is needed.
 */
#include "workspace/reader/ReaderScrollChain.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

TEST(ReaderScrollAxisTest, AGestureKeepsTheAxisOfItsFirstMovingEvent)
{
    ReaderScrollAxis axis;
    axis.gestureBegan();
    EXPECT_TRUE(axis.isVertical(0, 0, false, true)) << "a still event moves vertically but decides nothing";
    EXPECT_FALSE(axis.decided());
    EXPECT_TRUE(axis.isVertical(3, 5, false, true));
    EXPECT_TRUE(axis.isVertical(20, 1, false, true)) << "later events that lean sideways stay vertical";
    EXPECT_TRUE(axis.isVertical(20, 1, true, true)) << "Shift in mid-gesture changes nothing";

    // Without this call the vertical decision above would still hold, and the sideways 8 by 2
    // event would count as vertical.
    axis.gestureBegan();
    EXPECT_FALSE(axis.isVertical(8, 2, false, true));
    EXPECT_FALSE(axis.isVertical(0, 30, false, true)) << "the deceleration stays with the content";

    axis.gestureBegan();
    EXPECT_TRUE(axis.isVertical(4, -4, false, true)) << "equal deltas count as vertical";
    axis.gestureBegan();
    EXPECT_FALSE(axis.isVertical(0, 9, true, true)) << "Shift at the start leaves the gesture to the content";
}

TEST(ReaderScrollAxisTest, AWheelDecidesAtEveryStep)
{
    // No gestureBegan is needed: with the last argument false, an event is judged by its own
    // deltas and Shift, and nothing carries over from the step before.
    ReaderScrollAxis axis;
    EXPECT_FALSE(axis.isVertical(1, 0, false, false));
    EXPECT_TRUE(axis.isVertical(0, 1, false, false));
    EXPECT_FALSE(axis.isVertical(0, 1, true, false));
    EXPECT_FALSE(axis.isVertical(0, 0, true, false));
}

TEST(ReaderScrollChainTest, MovementGoesToTheColumnThePageAndTheColumnInTurn)
{
    // Header 200 px above the web view, panels 300 px below it: the column
    // scrolls 0...500 with the web view's top at 200; the page scrolls 0...5000.
    const auto at = [](double column, double page) {
        return ReaderScrollGeometry{.columnOffset = column, .columnMaximum = 500, .webViewTop = 200, .pageOffset = page,
                                    .pageMaximum = 5000};
    };
    struct Case {
        const char* name;
        ReaderScrollGeometry geometry;
        double dy;
        ReaderScrollSplit expected;
    };
    // Expected values are column first, then page. Down from column 150, 50 brings the web view's
    // top to 200 and the other 70 go to the page; from page 4950, 50 finish the page and 70 go to
    // the column. Distance that neither can take is dropped: from column 450 only 50 of 120 are
    // used. Upwards from column 100 the page still goes first.
    const Case cases[] = {
        {"down within the header", at(0, 0), 120, {120, 0}},
        {"down past the web view's top", at(150, 0), 120, {50, 70}},
        {"down inside the page", at(200, 1000), 120, {0, 120}},
        {"down past the page's end", at(200, 4950), 120, {70, 50}},
        {"down to the panels' end", at(450, 5000), 120, {50, 0}},
        {"down at the very end", at(500, 5000), 120, {0, 0}},
        {"up from the panels into the page", at(250, 5000), -120, {-50, -70}},
        {"up inside the page", at(200, 3000), -120, {0, -120}},
        {"up past the page's start", at(200, 40), -120, {-80, -40}},
        {"up at the top", at(0, 0), -120, {0, 0}},
        {"up from the header with the page scrolled", at(100, 300), -50, {0, -50}},
        {"no movement", at(100, 300), 0, {0, 0}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(splitReaderScroll(item.geometry, item.dy), item.expected);
    }
}

TEST(ReaderScrollChainTest, APageShorterThanItsViewPassesEverythingToTheColumn)
{
    const ReaderScrollGeometry geometry{.columnOffset = 190, .columnMaximum = 500, .webViewTop = 200, .pageOffset = 0,
                                        .pageMaximum = 0};
    // The column takes 10 to reach 200, the page has no range to use, and the column takes the
    // remaining 30.
    EXPECT_EQ(splitReaderScroll(geometry, 40), (ReaderScrollSplit{40, 0}));
    EXPECT_EQ(splitReaderScroll(geometry, -40), (ReaderScrollSplit{-40, 0}));
}

}  // namespace
}  // namespace sorvane::workspace
