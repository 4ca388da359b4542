/*
 * Checks how the values in the settings stores become the editor page's configuration, and which
 * bundled scripts end up in the page text. The parameterised suite fills an in-memory store from
 * one table row, builds the configuration and compares the page background of each colour scheme.
 * Two plain tests then cover the other configuration fields and the page itself.
 */
#include "editor/core/EditorPageConfiguration.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvane;

// The pairs in stored are written to the settings as they stand; light and dark are the
// backgrounds expected from them. The name becomes part of the test's name, so it has to be unique
// and free of spaces and punctuation.
struct BackgroundCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;
    std::string light;
    std::string dark;
};

// The two schemes are resolved apart: #FFEEDD stored for light leaves dark transparent. Within a
// scheme the editor background beats the window background, and a value that is no accepted hex
// colour, such as the five digits of #12345, gives transparent.
const BackgroundCase kCases[] = {
    {"NothingStored", {}, "transparent", "transparent"},
    {"EditorBackground", {{"Sorvane.themeColor.light.editorBackground", "#FFEEDD"}}, "#FFEEDD", "transparent"},
    {"EightDigitsUsedUnchanged", {{"Sorvane.themeColor.dark.editorBackground", "#11223344"}}, "transparent",
     "#11223344"},
    {"WindowBackgroundWhenNoEditorBackground", {{"Sorvane.themeColor.light.windowBackground", "#010203"}},
     "#010203", "transparent"},
    {"EditorBackgroundWinsOverWindow",
     {{"Sorvane.themeColor.light.windowBackground", "#010203"},
      {"Sorvane.themeColor.light.editorBackground", "#0A0B0C"}},
     "#0A0B0C", "transparent"},
    {"FiveDigitsGiveTransparent", {{"Sorvane.themeColor.light.editorBackground", "#12345"}}, "transparent",
     "transparent"},
    {"ColourNameGivesTransparent", {{"Sorvane.themeColor.dark.windowBackground", "red"}}, "transparent",
     "transparent"},
    {"CssInjectionGivesTransparent",
     {{"Sorvane.themeColor.light.editorBackground", "#FFFFFF; } body { display: none"}}, "transparent",
     "transparent"},
};

class EditorPageBackground : public testing::TestWithParam<BackgroundCase> {};

TEST_P(EditorPageBackground, FollowsTheStoredThemeColours)
{
    auto settings = platform::makeInMemoryDefaults();
    for (const auto& [key, value] : GetParam().stored) settings->set(key, value);
    // The backgrounds come from the first store alone, so the second may be null here.
    const auto c = editor::makeEditorConfiguration(settings.get(), nullptr);
    EXPECT_EQ(c.lightPageBackground, GetParam().light);
    EXPECT_EQ(c.darkPageBackground, GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(Settings, EditorPageBackground, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorPageConfiguration, WidthOverridesAndBridgeFromTheSettings)
{
    auto settings = platform::makeInMemoryDefaults();
    // Colours are read from the first store, the content width from the second.
    auto standard = platform::makeInMemoryDefaults();
    settings->set("Sorvane.themeColor.light.linkColor", "#FF0000");
    auto c = editor::makeEditorConfiguration(settings.get(), standard.get());
    EXPECT_FALSE(c.fullWidth);
    EXPECT_FALSE(c.usesPageScrolling);
    EXPECT_EQ(c.bridgeName, "mdEditorHost");
    // Only a light colour is stored, so the dark block carries a background but no :root rule.
    EXPECT_EQ(c.themeOverrideCSS, ":root { --link: #FF0000; }\nhtml, body { background: transparent; }\n"
                                  "@media (prefers-color-scheme: dark) {\nhtml, body { background: transparent; }\n}");
    standard->set("Sorvane.contentWidth", "fullWidth");
    EXPECT_TRUE(editor::makeEditorConfiguration(settings.get(), standard.get()).fullWidth);
    // The match is case-sensitive: a capital F leaves the width setting without effect.
    standard->set("Sorvane.contentWidth", "FullWidth");
    EXPECT_FALSE(editor::makeEditorConfiguration(settings.get(), standard.get()).fullWidth);
}

TEST(EditorPageConfiguration, BuildsTheBundledPage)
{
    // The build writes the bundle into the resource folder the tests use.
    ASSERT_FALSE(editor::editorBundleScript().empty());
    EXPECT_NE(editor::editorBundleScript().find("MDEditor"), std::string::npos);
    const auto page = editor::makeEditorPage("# Hi", false, std::nullopt);
    // Searching for an empty string succeeds at position 0, so without the check for an empty
    // bundle above this line would prove nothing.
    EXPECT_NE(page.find(editor::editorBundleScript()), std::string::npos);
    EXPECT_EQ(page.find(editor::mermaidBundleScript()), std::string::npos);
    EXPECT_NE(editor::makeEditorPage("x", true, std::nullopt).find(editor::mermaidBundleScript()),
              std::string::npos);
}

}  // namespace
