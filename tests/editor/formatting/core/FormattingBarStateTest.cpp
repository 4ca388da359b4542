/*
 * Checks how a report of active commands decides the look of each formatting button, and how the
 * heading button gets its title and width.
 */
#include "editor/formatting/core/FormattingBarState.h"

#include <gtest/gtest.h>

namespace sorvane::editor::formatting {
namespace {

TEST(FormattingBarStateTest, AReportTintsTheMomentaryButtonsAndSwitchesTheLinkOn) {
    const std::set<std::string> report{"bold", "link", "quote"};
    // The first flag means switched on, which only the link uses here; the second is the tint. A
    // known button missing from the report has both flags off, which differs from having no look
    // at all.
    EXPECT_EQ(formattingButtonLook("bold", report), (FormattingButtonLook{false, true}));
    EXPECT_EQ(formattingButtonLook("italic", report), (FormattingButtonLook{false, false}));
    EXPECT_EQ(formattingButtonLook("strikethrough", report), (FormattingButtonLook{false, false}));
    EXPECT_EQ(formattingButtonLook("link", report), (FormattingButtonLook{true, false}));
    EXPECT_EQ(formattingButtonLook("link", {}), (FormattingButtonLook{false, false}));
    // Buttons a report never changes.
    EXPECT_FALSE(formattingButtonLook("quote", report));
    EXPECT_FALSE(formattingButtonLook("heading", report));
    EXPECT_FALSE(formattingButtonLook("", report));
}

TEST(FormattingBarStateTest, HeadingTitles) {
    EXPECT_EQ(headingTitle(0), "Body");
    EXPECT_EQ(headingTitle(3), "Heading 3");
}

TEST(FormattingBarStateTest, TheHeadingButtonIsNeverNarrowerThanSeventy) {
    // The padding, 12 unless given, is added, the sum rounded up and then held to at least 70:
    // 61.2 + 12 = 73.2 gives 74, 61.2 + 16 = 77.2 gives 78, and 30 + 12 = 42 is raised to 70.
    EXPECT_EQ(headingButtonWidth(30), 70);
    EXPECT_EQ(headingButtonWidth(61.2), 74);
    EXPECT_EQ(headingButtonWidth(61.2, 16), 78);
    EXPECT_EQ(headingButtonWidth(80), 92);
    EXPECT_EQ(headingButtonWidth(-5), 70);
}

}  // namespace
}  // namespace sorvane::editor::formatting
