/*
 * Checks which window background is chosen and how a colour is written as CSS. An override for the
 * scheme in use wins; without one, dark mode gets a built-in grey and light mode gets nullopt,
 * which leaves the colour to the theme.
 */
#include "document/core/WindowBackgroundColor.h"

#include <gtest/gtest.h>

namespace sorvane::document {
namespace {

using preview::ThemeColor;
using preview::ThemeColorScheme;
using preview::ThemeColorSlot;

struct BackgroundCase {
    const char* name;
    const char* lightHex;  // nullptr: no override
    const char* darkHex;
    bool isDark;
    std::optional<ThemeColor> expected;
};

class WindowBackgroundColorTest : public testing::TestWithParam<BackgroundCase> {};

TEST_P(WindowBackgroundColorTest, OverrideElseBuiltInDarkElseTheTheme) {
    preview::ThemeColorsSetting colors;
    if (GetParam().lightHex) colors.values[ThemeColorScheme::light][ThemeColorSlot::windowBackground] = GetParam().lightHex;
    if (GetParam().darkHex) colors.values[ThemeColorScheme::dark][ThemeColorSlot::windowBackground] = GetParam().darkHex;
    EXPECT_EQ(windowBackgroundColor(colors, GetParam().isDark), GetParam().expected);
}

const ThemeColor kBuiltInDark{28 / 255.0, 28 / 255.0, 28 / 255.0, 1};
const ThemeColor kRed{1, 0, 0, 1};

// An override counts only for its own scheme: "#FF0000" for light leaves a dark window at the
// built-in grey. Text that is no hex colour, such as "red", counts as no override.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowBackgroundColorTest,
    testing::Values(BackgroundCase{"lightWithoutOverride", nullptr, nullptr, false, std::nullopt},
                    BackgroundCase{"darkWithoutOverride", nullptr, nullptr, true, kBuiltInDark},
                    BackgroundCase{"lightOverride", "#FF0000", nullptr, false, kRed},
                    BackgroundCase{"darkOverride", nullptr, "#ff0000", true, kRed},
                    BackgroundCase{"otherSchemeOnly", "#FF0000", nullptr, true, kBuiltInDark},
                    BackgroundCase{"invalidOverride", "red", nullptr, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CssColorTest, WritesBytesAndADotDecimalAlpha) {
    EXPECT_EQ(cssColor({28 / 255.0, 1, 0, 0.5}), "rgba(28,255,0,0.500)");
    // Components are limited to 0 to 1 before scaling, so 2 gives 255, -1 gives 0 and alpha 7
    // gives 1.000. The 0.5 becomes 127.5 and is rounded to 128.
    EXPECT_EQ(cssColor({2, -1, 0.5, 7}), "rgba(255,0,128,1.000)");
}

}  // namespace
}  // namespace sorvane::document
