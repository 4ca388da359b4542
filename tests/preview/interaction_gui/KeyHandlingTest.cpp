/*
 * Checks the mapping from a key and its modifiers to a scroll command, as one table of cases. Each
 * row is a test of its own that calls the static mapping function directly, so no window or page
 * is involved.
 */
#include "InteractionFixture.h"

#include "preview/interaction/PreviewKeyHandling.h"

#include <gtk/gtk.h>

namespace sorvane::preview::interaction {
namespace {

// An empty `expected` means the key is not taken as a scroll command.
struct KeyCase {
    std::string name;
    guint keyval;
    GdkModifierType state;
    std::optional<ScrollCommand> expected;
};

class KeyMappingTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMappingTest, MapsKeysToCommands) {
    EXPECT_EQ(PreviewKeyHandling::scrollCommandForKey(GetParam().keyval, GetParam().state), GetParam().expected);
}

// C++ does not convert a plain 0 to the enum type of `state`, hence the cast.
constexpr auto kNone = GdkModifierType(0);

// Modifiers change the meaning of a key: Down alone gives no command, with Control it goes to the
// document's end, with Alt to the next heading, and with Alt and Shift it gives none again. Caps
// Lock is the exception and leaves Page Down as it is. The lambda at the end turns `name` into the
// test's name, so names must be unique and limited to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyMappingTest,
    ::testing::Values(
        KeyCase{"pageDown", GDK_KEY_Page_Down, kNone, ScrollCommand::pageDown},
        KeyCase{"pageUp", GDK_KEY_Page_Up, kNone, ScrollCommand::pageUp},
        KeyCase{"keypadPageDown", GDK_KEY_KP_Page_Down, kNone, ScrollCommand::pageDown},
        KeyCase{"home", GDK_KEY_Home, kNone, ScrollCommand::documentStart},
        KeyCase{"end", GDK_KEY_End, kNone, ScrollCommand::documentEnd},
        KeyCase{"ctrlUpIsDocumentStart", GDK_KEY_Up, GDK_CONTROL_MASK, ScrollCommand::documentStart},
        KeyCase{"ctrlDownIsDocumentEnd", GDK_KEY_Down, GDK_CONTROL_MASK, ScrollCommand::documentEnd},
        KeyCase{"ctrlEnd", GDK_KEY_End, GDK_CONTROL_MASK, ScrollCommand::documentEnd},
        KeyCase{"altDownIsNextHeading", GDK_KEY_Down, GDK_ALT_MASK, ScrollCommand::nextHeading},
        KeyCase{"altUpIsPreviousHeading", GDK_KEY_Up, GDK_ALT_MASK, ScrollCommand::previousHeading},
        KeyCase{"altShiftDownIsNotAHeadingStep", GDK_KEY_Down, GdkModifierType(GDK_ALT_MASK | GDK_SHIFT_MASK),
                std::nullopt},
        KeyCase{"ctrlAltDownIsNotAHeadingStep", GDK_KEY_Down, GdkModifierType(GDK_ALT_MASK | GDK_CONTROL_MASK),
                std::nullopt},
        KeyCase{"plainArrowsStayWithThePage", GDK_KEY_Down, kNone, std::nullopt},
        KeyCase{"shiftPageDownSelects", GDK_KEY_Page_Down, GDK_SHIFT_MASK, std::nullopt},
        KeyCase{"ctrlPageDownSwitchesTabs", GDK_KEY_Page_Down, GDK_CONTROL_MASK, std::nullopt},
        KeyCase{"spaceStaysWithThePage", GDK_KEY_space, kNone, std::nullopt},
        KeyCase{"lockKeysDoNotMatter", GDK_KEY_Page_Down, GDK_LOCK_MASK, ScrollCommand::pageDown}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::preview::interaction
