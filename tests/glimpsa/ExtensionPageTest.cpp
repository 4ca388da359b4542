/*
 * Builds whole preview pages from Markdown and searches the resulting HTML for exact pieces, so a
 * change in the order or spacing of the page's blocks shows up here. The page carries its article
 * in a template and a script call that fills the body from it. Settings come from an optional
 * defaults suite, with null standing for built-in values. Light or dark is resolved separately and
 * passed in as a flag.
 */
#include "glimpsa/DesktopColorScheme.h"
#include "glimpsa/ExtensionPage.h"

#include "platform/defaults/UserDefaults.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace sorvane::glimpsa {
namespace {

using preview::AppearanceMode;

// Compared with the very first bytes of the page, so nothing may come before or between these
// lines. It names the dark scheme, and its test asks for a dark page.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n<html data-xqv-color-scheme=\"dark\">\n<head>\n<meta charset=\"UTF-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n\n<style>";

// The chained checks make the call do nothing when the object or its method is not there.
constexpr std::string_view kPopulate =
    "<script>window.Velmora && Velmora.populateNow && Velmora.populateNow();</script>";

// Starts at the last closing template tag. Without one the result is empty, which fails the
// callers' comparisons.
std::string afterTemplate(const std::string& page)
{
    const auto at = page.rfind("</template>");
    return at == std::string::npos ? std::string() : page.substr(at);
}

TEST(ExtensionPage, HeadStartsWithTheForcedSchemeAndNoBase)
{
    const std::string page = buildQuickLookPage("# Hi\n", true, nullptr);
    EXPECT_EQ(page.substr(0, kHead.size()), kHead);
    EXPECT_EQ(page.find("<base"), std::string::npos);
    EXPECT_EQ(page.find("Content-Security-Policy"), std::string::npos);
    EXPECT_NE(page.find("</style>\n<style>:root { --xqv-page-top-clearance: 0.0px; }</style>\n"
                        "<style id=\"xqv-theme-overrides\"></style>\n<style>\nhtml {"),
              std::string::npos);
}

TEST(ExtensionPage, PlainDocumentHasOnlyThePopulateCall)
{
    const std::string page = buildQuickLookPage("Just words.\n", false, nullptr);
    // The whole tail is compared, so one extra script after the call would fail the test.
    EXPECT_EQ(afterTemplate(page), "</template>\n" + std::string(kPopulate) + "\n</body>\n</html>");
    EXPECT_NE(page.find("\n</head>\n<body>\n<article class=\"markdown-body\"></article>\n"
                        "<template id=\"md-article-source\">"),
              std::string::npos);
}

TEST(ExtensionPage, PopulateCallComesBeforeInlineLibraries)
{
    // The formula and the fenced code give the page a reason to bring libraries along, unlike the
    // plain document above.
    const std::string page = buildQuickLookPage("Math $x^2$ here.\n\n```c\nint x;\n```\n", false, nullptr);
    const std::string tail = afterTemplate(page);
    ASSERT_TRUE(tail.starts_with("</template>\n" + std::string(kPopulate) + "\n<script"));
    // Libraries inline: nothing is fetched through the application's scheme.
    EXPECT_EQ(page.find("md-asset:"), std::string::npos);
}

TEST(ExtensionPage, SourceScriptCannotCloseItself)
{
    const std::string page = buildQuickLookPage("a </script> b </template\n", false, nullptr);
    EXPECT_NE(page.find("window.Velmora.source = \"a \\u003C\\/script> b \\u003C\\/template\\n\";</script>"),
              std::string::npos);
    // The first closing tag after the template opens must also be the last one in the page, so the
    // one typed in the text has not got through unescaped.
    EXPECT_EQ(page.find("</template", page.find("id=\"md-article-source\">")), page.rfind("</template>"));
}

TEST(ExtensionPage, DefaultsWithoutASharedSuite)
{
    const std::string page = buildQuickLookPage("text\nnext\n", false, nullptr);
    EXPECT_NE(page.find("--xqv-code-font-size: 0.9em;"), std::string::npos);
    EXPECT_NE(page.find("<style id=\"xqv-reader-layout\"></style>\n\n"), std::string::npos);
    // Automatic alignment writes nothing after the layout block.
    EXPECT_NE(page.find("<style id=\"xqv-reader-layout\"></style>\n\n<script"), std::string::npos);
    // Without strict line breaks a soft break shows as a line break.
    EXPECT_NE(page.find("text<br />\nnext"), std::string::npos);
}

// Uses the same text as the defaults test, so each difference comes from the suite: code at 1em
// instead of 0.9em, justified text, and a soft break that stays a plain newline.
TEST(ExtensionPage, SuiteSettingsReachThePage)
{
    const auto suite = platform::makeInMemoryDefaults();
    suite->setString("Sorvane.documentFont", "monospace");
    suite->setString("Sorvane.textAlignment", "justified");
    suite->setBool("Sorvane.strictLineBreaks", true);
    const std::string page = buildQuickLookPage("text\nnext\n", false, suite.get());
    EXPECT_NE(page.find("--xqv-code-font-size: 1em;"), std::string::npos);
    EXPECT_NE(page.find("justify"), std::string::npos);
    EXPECT_EQ(page.find("text<br"), std::string::npos);
}

struct AppearanceCase {
    const char* name;
    AppearanceMode mode;
    bool systemDark;
    const char* attribute;
};

class ExtensionAppearance : public testing::TestWithParam<AppearanceCase> {};

TEST_P(ExtensionAppearance, AttributeFollowsTheResolvedMode)
{
    const auto& c = GetParam();
    int asked = 0;
    // Counts how often the desktop is asked: once in automatic mode, and not at all when the mode
    // is fixed.
    const bool dark = isDarkAppearance(c.mode, [&] { ++asked; return c.systemDark; });
    const std::string page = buildQuickLookPage("x", dark, nullptr);
    EXPECT_NE(page.find(std::string("<html data-xqv-color-scheme=\"") + c.attribute + "\">"), std::string::npos);
    EXPECT_EQ(asked, c.mode == AppearanceMode::automatic ? 1 : 0);
}

// In the two fixed rows the desktop says the opposite, so following it by mistake would give the
// wrong attribute.
INSTANTIATE_TEST_SUITE_P(
    Modes, ExtensionAppearance,
    testing::Values(AppearanceCase{"LightWhileSystemDark", AppearanceMode::light, true, "light"},
                    AppearanceCase{"DarkWhileSystemLight", AppearanceMode::dark, false, "dark"},
                    AppearanceCase{"AutomaticSystemDark", AppearanceMode::automatic, true, "dark"},
                    AppearanceCase{"AutomaticSystemLight", AppearanceMode::automatic, false, "light"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtensionPage, AutomaticWithoutAnAnswerIsLight)
{
    // A null callback means that nobody can be asked.
    EXPECT_FALSE(isDarkAppearance(AppearanceMode::automatic, nullptr));
}

TEST(ExtensionPage, DesktopSchemeIsLightWithoutADisplay)
{
    // The values are copied before the variables are removed, because the pointers from g_getenv
    // may not outlast a change to the environment.
    const std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
    const std::string wayland = g_getenv("WAYLAND_DISPLAY") ? g_getenv("WAYLAND_DISPLAY") : "";
    g_unsetenv("DISPLAY");
    g_unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(desktopPrefersDark());
    // Puts the environment back for later tests in the same process.
    if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
    if (!wayland.empty()) g_setenv("WAYLAND_DISPLAY", wayland.c_str(), TRUE);
}

TEST(ExtensionPage, BottomSpacingSitsRightAfterTheHeadTag)
{
    const std::string page = buildQuickLookPage("x", false, nullptr);
    EXPECT_EQ(page.find("padding-bottom: calc(44px"), std::string::npos);
    // The spacing goes in as a separate step after the page is built. Its style block comes
    // directly behind the head tag, ahead of the charset line.
    const std::string spaced = withBottomSpacing(page);
    EXPECT_NE(spaced.find("<head>\n<style>\nhtml body {\n    padding-bottom: calc(44px + "
                          "env(safe-area-inset-bottom));\n}\n</style>\n<meta charset=\"UTF-8\">"),
              std::string::npos);
    // Without a head tag there is no place to insert the block, and the text comes back as it was.
    EXPECT_EQ(withBottomSpacing("<html>no head</html>"), "<html>no head</html>");
}

}  // namespace
}  // namespace sorvane::glimpsa
