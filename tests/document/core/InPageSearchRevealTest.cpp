/*
 * Checks inPageSearchReveal, which turns a find result and the view's top and height into a scroll
 * target and a flash delay. A match wholly inside the view, edges included, flashes at 0ms without
 * a scroll, a match cut or outside scrolls to its top and waits 180ms, and a result lacking an
 * edge gives neither.
 */
#include "document/core/InPageSearchReveal.h"

#include <gtest/gtest.h>

namespace sorvane::document {
namespace {

using namespace std::chrono_literals;
using preview::interaction::FindResult;

TEST(InPageSearchReveal, FlashesAVisibleMatchAtOnceAndScrollsToOneOutOfViewFirst) {
    struct Case {
        const char* name;
        FindResult result;
        InPageSearchReveal reveal;
    };
    // The view shows 1000...1600.
    const Case cases[] = {
        {"inside", {1200, 1220, 1, 3}, {std::nullopt, 0ms}},
        {"touching both edges", {1000, 1600, 1, 1}, {std::nullopt, 0ms}},
        {"below the fold", {2400, 2420, 2, 3}, {2400, 180ms}},
        {"above the top", {300, 320, 3, 3}, {300, 180ms}},
        {"cut by the bottom edge", {1590, 1610, 1, 1}, {1590, 180ms}},
        {"cut by the top edge", {990, 1010, 1, 1}, {990, 180ms}},
        {"no match", {std::nullopt, std::nullopt, 0, 0}, {std::nullopt, std::nullopt}},
        {"a top without a bottom", {1200, std::nullopt, 1, 1}, {std::nullopt, std::nullopt}},
    };
    // Top 1000 plus height 600 puts the bottom edge at 1600, so 1590 to 1610 is cut and scrolls to
    // 1590.
    for (const auto& c : cases) EXPECT_EQ(inPageSearchReveal(c.result, 1000, 600), c.reveal) << c.name;
}

}  // namespace
}  // namespace sorvane::document
