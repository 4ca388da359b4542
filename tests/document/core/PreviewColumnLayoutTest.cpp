/*
 * Checks where the preview column starts in its pane: a column 900 wide times the zoom is centred,
 * its leading edge is held at 0 where it would be negative, and a full-width column starts at 0.
 */
#include "document/core/PreviewColumnLayout.h"

#include <gtest/gtest.h>

namespace sorvane::document {
namespace {

struct ColumnCase {
    const char* name;
    double paneWidth;
    double zoom;
    bool fullWidth;
    double expectedLeading;
};

class PreviewColumnLayoutTest : public testing::TestWithParam<ColumnCase> {};

TEST_P(PreviewColumnLayoutTest, LeadingEdgeFollowsZoomButNeverLeavesThePane) {
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(PreviewColumnLayout::leadingOffset(c.paneWidth, c.zoom, c.fullWidth), c.expectedLeading);
}

// 1400 at zoom 1 gives (1400 - 900) / 2 = 250; at zoom 2 it would give (1400 - 1800) / 2 = -200,
// which becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewColumnLayoutTest,
    testing::Values(ColumnCase{"wideAtZoom1", 1400, 1.0, false, 250}, ColumnCase{"wideAtZoom2", 2000, 2.0, false, 100},
                    ColumnCase{"narrowerThanColumn", 800, 1.0, false, 0},
                    ColumnCase{"narrowerThanZoomedColumn", 1400, 2.0, false, 0},
                    ColumnCase{"fullWidth", 1400, 1.0, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Added to half the pane width, the constant gives the unclamped leading edge: 700 - 450 = 250.
TEST(PreviewColumnLayoutTest, CenteredConstantIsHalfTheZoomedColumn) {
    EXPECT_DOUBLE_EQ(PreviewColumnLayout::centeredLeadingConstant(1.0), -450);
    EXPECT_DOUBLE_EQ(PreviewColumnLayout::centeredLeadingConstant(2.0), -900);
}

}  // namespace
}  // namespace sorvane::document
