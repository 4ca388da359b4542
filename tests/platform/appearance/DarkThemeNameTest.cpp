/*
 * Runs gtkThemeIsDark over a table of preference, environment value and theme name, and prints the
 * three inputs of a row that fails.
 */
#include "platform/appearance/DarkThemeName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace sorvane::platform {
namespace {

// GTK_THEME, when set, decides alone; the settings' theme name only counts
// without it; the preference for the dark variant wins over both.
TEST(DarkThemeNameTest, DarkLookFromThePreferenceTheVariableAndTheThemeName)
{
    struct Case {
        bool prefersDark;
        // An empty optional stands for a variable that is not set, which is a different input from
        // one set to some text.
        std::optional<std::string_view> environment;
        std::string_view themeName;
        bool dark;
    };
    // The name rows pin how a dark name is recognised: "Adwaita-dark" and "Arc-Dark" count
    // whatever the capital, "Darkish" does not. In the variable, a variant after a colon counts
    // too, as in "Adwaita:dark".
    const Case cases[] = {
        {false, std::nullopt, "Adwaita", false},
        {true, std::nullopt, "Adwaita", true},
        {false, std::nullopt, "Adwaita-dark", true},
        {false, std::nullopt, "Arc-Dark", true},
        {false, std::nullopt, "Darkish", false},
        {false, std::nullopt, "", false},
        {false, "Adwaita:dark", "Adwaita", true},
        {false, "Yaru-dark", "Adwaita", true},
        {false, "Adwaita", "Adwaita-dark", false},
        {false, "Adwaita:light", "Adwaita", false},
        {true, "Adwaita:light", "Adwaita", true},
        {false, "", "Adwaita-dark", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gtkThemeIsDark(c.prefersDark, c.environment, c.themeName), c.dark)
            << c.prefersDark << " " << (c.environment ? *c.environment : "(unset)") << " " << c.themeName;
    }
}

}  // namespace
}  // namespace sorvane::platform
