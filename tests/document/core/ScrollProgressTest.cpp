/*
 * Checks scrollProgress, which divides the offset by the document height less the visible height
 * and clamps the quotient to 0...1. A document no taller than the view, a NaN offset and an
 * infinite height give 0.
 */
#include "document/core/ScrollProgress.h"

#include <gtest/gtest.h>

#include <limits>

namespace sorvane::document {
namespace {

TEST(ScrollProgress, IsTheOffsetOverTheScrollableDistanceClamped) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double offset, visible, document, progress;
    };
    // 2500 less 500 leaves 2000 to scroll, so 2100 would be 1.05 and is cut to 1.
    const Case cases[] = {
        {"top", 0, 500, 2500, 0},
        {"halfway", 1000, 500, 2500, 0.5},
        {"bottom", 2000, 500, 2500, 1},
        {"bounced past the bottom", 2100, 500, 2500, 1},
        {"bounced above the top", -40, 500, 2500, 0},
        {"shorter than the view", 0, 500, 300, 0},
        {"exactly the view", 0, 500, 500, 0},
        {"offset not a number", nan, 500, 2500, 0},
        {"height infinite", 10, 500, infinity, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(scrollProgress(c.offset, c.visible, c.document), c.progress) << c.name;
}

}  // namespace
}  // namespace sorvane::document
