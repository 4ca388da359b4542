/*
 * Checks the CSS built from the colour fields of ThemeOverrides: a value that is not a hex colour
 * gives no rule, a dark value gives two, and the order of the rules does not depend on the order
 * in which fields were set.
 */
#include "render/MarkdownHTMLThemeOverrides.h"

#include <gtest/gtest.h>

using sorvane::render::MarkdownHTML::ThemeOverrides;

// The three values fail in different ways: five digits, a colour name, and six places with a g
// among them.
TEST(ThemeOverrides, ColoursOfTheWrongFormGiveNoRule) {
    ThemeOverrides overrides;
    overrides.lightText = "#12345";
    overrides.darkText = "red";
    overrides.lightLink = "#12345g";
    EXPECT_EQ(overrides.css(), "");
    EXPECT_EQ(ThemeOverrides{}.css(), "");
}

TEST(ThemeOverrides, DarkValueGivesForcedAndMediaRules) {
    ThemeOverrides overrides;
    overrides.darkLink = "#AABBCCDD";
    EXPECT_EQ(overrides.css(),
              "@media screen {\n"
              ":root[data-xqv-color-scheme=\"dark\"] { --link: #AABBCCDD; }\n"
              "@media (prefers-color-scheme: dark) {\n"
              "    :root:not([data-xqv-color-scheme=\"light\"]) { --link: #AABBCCDD; }\n"
              "}\n"
              "}");
}

TEST(ThemeOverrides, RulesFollowTheFixedOrder) {
    ThemeOverrides overrides;
    overrides.lightPageBackground = "#ffffff";
    overrides.lightCodeBackground = "#eeeeee";
    overrides.lightText = "#111111";
    std::string css = overrides.css();
    auto code = css.find("--code-bg: #eeeeee");
    auto text = css.find("--text: #111111");
    auto page = css.find("html { background: #ffffff; }");
    // A missing rule gives npos, the largest value. The comparisons below fail by themselves if
    // the code or text rule is missing, but a missing page rule would pass as the last one.
    ASSERT_NE(page, std::string::npos);
    EXPECT_LT(code, text);
    EXPECT_LT(text, page);
}
