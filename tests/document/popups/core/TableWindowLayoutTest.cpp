/*
 * Checks the helpers behind a table window: its frame, its title, its style script and the key
 * press that closes it. Each test calls one helper with fixed input and compares what comes back,
 * so no window has to exist. The tests share no state and can run in any order.
 */
#include "document/popups/core/TableWindowLayout.h"

#include <gtest/gtest.h>

namespace sorvane::document::popups {
namespace {

TEST(TableWindowLayoutTest, ContentFrameIsTheWorkAreaLessAMargin) {
    // The margin of 32 comes off every side, so 1600 by 873 shrinks by 64 each way to 1536 by 809.
    // With no work area the result equals that of a 1100 by 800 area at the origin.
    EXPECT_EQ(tableWindowContentFrame(std::nullopt), (ScreenFrame{32, 32, 1036, 736}));
    EXPECT_EQ(tableWindowContentFrame(ScreenFrame{1920, 27, 1600, 873}), (ScreenFrame{1952, 59, 1536, 809}));
}

TEST(TableWindowLayoutTest, TitleFallsBackToTable) {
    EXPECT_EQ(tableWindowTitle("Prices"), "Prices");
    EXPECT_EQ(tableWindowTitle(""), "Table");
    EXPECT_EQ(tableWindowTitle(std::nullopt), "Table");
}

TEST(TableWindowLayoutTest, StyleScriptIsEightLinesWithoutATrailingBreak) {
    const std::string script(kTableWindowStyleScript);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 7);
    EXPECT_NE(script.back(), '\n');
    EXPECT_NE(script.find("\n    .md-table-actions { display: none !important; }\n"), std::string::npos);
}

struct EscapeCase {
    const char* name;
    bool isEscape;
    unsigned modifiers;
    bool closes;
};

TEST(TableWindowLayoutTest, OnlyAPlainEscapeCloses) {
    const EscapeCase cases[] = {
        {"plain", true, 0, true},
        {"capsLock", true, kCapsLockModifier, true},
        {"shift", true, kShiftModifier, false},
        {"control", true, kControlModifier, false},
        {"alt", true, kAltModifier, false},
        {"super", true, kSuperModifier, false},
        {"hyper", true, kHyperModifier, false},
        {"meta", true, kMetaModifier, false},
        {"capsLockAndControl", true, kCapsLockModifier | kControlModifier, false},
        {"otherKey", false, 0, false},
    };
    // Caps Lock alone is ignored, but it does not excuse another modifier held with it.
    for (const auto& c : cases) EXPECT_EQ(closesTableWindow(c.isEscape, c.modifiers), c.closes) << c.name;
}

}  // namespace
}  // namespace sorvane::document::popups
