/*
 * Checks user-chosen theme colours, kept per scheme and slot as hex strings, from choosing them to
 * storing them and turning them into CSS. Invalid strings are refused by setHex and by loading
 * from the store, but JSON decoding and direct writes to the values map let them in, so the CSS
 * has to skip them itself. A setting feeds two outputs: css for the editor, and the overrides for
 * the preview, which have no field for the editor background.
 */
#include "preview/core/ThemeColorsSetting.h"

#include <gtest/gtest.h>

using namespace sorvane::preview;
using sorvane::platform::makeInMemoryDefaults;
using Slot = ThemeColorSlot;
using Scheme = ThemeColorScheme;

namespace {

struct HexCase {
    const char* name;
    const char* text;
    // Holds for both the loader and colorFromHex, so the two must agree on what counts as a
    // colour.
    bool accepted;
};

class HexPattern : public testing::TestWithParam<HexCase> {};

TEST_P(HexPattern, LoadKeepsOnlyMatchingStrings) {
    auto suite = makeInMemoryDefaults();
    suite->setString("Sorvane.themeColor.light.textColor", GetParam().text);
    auto setting = loadThemeColors(suite.get());
    EXPECT_EQ(setting.hex(Slot::textColor, Scheme::light).has_value(), GetParam().accepted);
    EXPECT_EQ(ThemeColorsSetting::colorFromHex(GetParam().text).has_value(), GetParam().accepted);
}

// A hash and exactly six or eight hex digits in either case are accepted. The trailing newline
// case makes sure the whole string is matched, since a pattern whose end anchor also matches
// before a final newline would let it through.
INSTANTIATE_TEST_SUITE_P(, HexPattern,
                         testing::Values(HexCase{"LowerCase", "#1d1d1f", true}, HexCase{"UpperCase", "#1D1D1F", true},
                                         HexCase{"WithAlpha", "#1D1D1F80", true}, HexCase{"NoHash", "1D1D1F", false},
                                         HexCase{"FiveDigits", "#1D1D1", false},
                                         HexCase{"SevenDigits", "#1D1D1F8", false},
                                         HexCase{"NotHex", "#GGGGGG", false},
                                         HexCase{"TrailingNewline", "#1D1D1F\n", false},
                                         HexCase{"Empty", "", false}),
                         [](const auto& info) { return info.param.name; });

TEST(ThemeColorConversion, ReadsEveryByteAndTheAlpha) {
    auto colour = ThemeColorsSetting::colorFromHex("#AABBCC80");
    ASSERT_TRUE(colour);
    EXPECT_DOUBLE_EQ(colour->red, 0xAA / 255.0);
    EXPECT_DOUBLE_EQ(colour->green, 0xBB / 255.0);
    EXPECT_DOUBLE_EQ(colour->blue, 0xCC / 255.0);
    EXPECT_DOUBLE_EQ(colour->alpha, 0x80 / 255.0);
    // Six digits carry no alpha, and the colour is then fully opaque.
    EXPECT_DOUBLE_EQ(ThemeColorsSetting::colorFromHex("#0066cc")->alpha, 1.0);
}

TEST(ThemeColorConversion, HexStringRoundsAndDropsAlpha) {
    EXPECT_EQ(ThemeColorsSetting::hexString({0.5, 0, 1, 0.2}), "#8000FF");  // 127.5 rounds up
    // Each byte must survive the trip through a fraction of 255 and back, and the output is in
    // upper case whatever the input was.
    EXPECT_EQ(ThemeColorsSetting::hexString(*ThemeColorsSetting::colorFromHex("#a0630f")), "#A0630F");
    // Components outside the sRGB range still give six digits.
    EXPECT_EQ(ThemeColorsSetting::hexString({1.4, -0.2, 0.5, 1}), "#FF0080");
    // Clamping cannot give NaN a value, so the result is empty instead of a made-up colour.
    EXPECT_FALSE(ThemeColorsSetting::hexString({std::nan(""), 0, 0, 1}));
}

TEST(ThemeColorChoice, TheDefaultColourClearsTheOverride) {
    ThemeColorsSetting setting;
    const ThemeColor white{1, 1, 1, 1};
    setting.setColor(white, Slot::windowBackground, Scheme::light);
    EXPECT_FALSE(setting.hex(Slot::windowBackground, Scheme::light));
    // White is the light default for this slot but not the dark one, so the same colour clears the
    // override in one scheme and creates it in the other.
    setting.setColor(white, Slot::windowBackground, Scheme::dark);
    EXPECT_EQ(setting.hex(Slot::windowBackground, Scheme::dark), "#FFFFFF");

    setting.setColor({0.1, 0.2, 0.3, 1}, Slot::linkColor, Scheme::light);
    ASSERT_TRUE(setting.hex(Slot::linkColor, Scheme::light));
    auto translucentDefault = defaultColor(Slot::linkColor, false);
    // The default link colour differs here in alpha alone. As alpha is dropped before comparing,
    // this counts as the default and removes the override set above.
    translucentDefault.alpha = 0.5;
    setting.setColor(translucentDefault, Slot::linkColor, Scheme::light);
    EXPECT_FALSE(setting.hex(Slot::linkColor, Scheme::light)) << "alpha alone never makes an override";
}

TEST(ThemeColorChoice, SetHexRemovesOnAnythingButAColour) {
    ThemeColorsSetting setting;
    setting.setHex("#12345678", Slot::textColor, Scheme::dark);
    // setHex keeps the alpha digits of an eight-digit string, whereas setColor stores six.
    EXPECT_EQ(setting.hex(Slot::textColor, Scheme::dark), "#12345678");
    setting.setHex("red", Slot::textColor, Scheme::dark);
    EXPECT_FALSE(setting.hex(Slot::textColor, Scheme::dark));
    // Puts a valid value back first, so that the removal by nullopt has something to remove.
    setting.setHex("#123456", Slot::textColor, Scheme::dark);
    setting.setHex(std::nullopt, Slot::textColor, Scheme::dark);
    EXPECT_FALSE(setting.hex(Slot::textColor, Scheme::dark));
}

TEST(ThemeColorCSS, EmptySettingGivesTransparentBackgroundsForBothSchemes) {
    EXPECT_EQ(ThemeColorsSetting{}.css(), "html, body { background: transparent; }\n"
                                          "@media (prefers-color-scheme: dark) {\n"
                                          "html, body { background: transparent; }\n"
                                          "}");
}

TEST(ThemeColorCSS, EditorBackgroundWinsInTheEditorAndIsAbsentFromThePreview) {
    ThemeColorsSetting editorOnly;
    editorOnly.setHex("#101010", Slot::editorBackground, Scheme::light);
    // The editor background has no counterpart in the preview, so a setting with nothing else in
    // it gives no overrides at all.
    EXPECT_FALSE(makeThemeOverrides(editorOnly));
    EXPECT_EQ(editorOnly.css(Scheme::light), "html, body { background: #101010; }");

    ThemeColorsSetting both = editorOnly;
    both.setHex("#202020", Slot::windowBackground, Scheme::light);
    // With both backgrounds set, the editor's CSS still uses the editor one, while the preview
    // below gets the window background.
    EXPECT_EQ(both.css(Scheme::light), "html, body { background: #101010; }");
    auto overrides = makeThemeOverrides(both);
    ASSERT_TRUE(overrides);
    EXPECT_EQ(overrides->lightPageBackground, "#202020");
}

TEST(ThemeColorCSS, LinesComeInSlotOrderAndSkipInvalidStrings) {
    ThemeColorsSetting setting;
    // Writes to the map directly because setHex would drop the invalid string. The initialiser
    // lists link before text, yet the output has text first, so the order comes from the slots and
    // not from insertion.
    setting.values[Scheme::dark] = {{Slot::linkColor, "#0000FF"}, {Slot::textColor, "#EEEEEE"},
                                    {Slot::codeBlockBackground, "not a colour"}, {Slot::windowBackground, "#000000"}};
    EXPECT_EQ(setting.css(Scheme::dark), ":root { --text: #EEEEEE; }\n"
                                         ":root { --link: #0000FF; }\n"
                                         "html, body { background: #000000; }");
}

TEST(ThemeColorOverrides, FillEveryPreviewField) {
    ThemeColorsSetting setting;
    setting.setHex("#000001", Slot::codeBlockBackground, Scheme::light);
    setting.setHex("#000002", Slot::codeBlockBackground, Scheme::dark);
    setting.setHex("#000003", Slot::windowBackground, Scheme::light);
    setting.setHex("#000004", Slot::windowBackground, Scheme::dark);
    setting.setHex("#000005", Slot::textColor, Scheme::light);
    setting.setHex("#000006", Slot::textColor, Scheme::dark);
    setting.setHex("#000007", Slot::linkColor, Scheme::light);
    setting.setHex("#000008", Slot::linkColor, Scheme::dark);
    // The fields run in light and dark pairs: code block, page background, text, link. Every value
    // is different, so swapping any two of them would fail the comparison.
    sorvane::render::MarkdownHTML::ThemeOverrides expected{"#000001", "#000002", "#000003", "#000004",
                                                           "#000005", "#000006", "#000007", "#000008"};
    EXPECT_EQ(makeThemeOverrides(setting), expected);
}

TEST(ThemeColorStore, SaveRewritesAllTenKeys) {
    auto suite = makeInMemoryDefaults();
    // Two schemes with five slots each fill all ten keys, so a key that save forgets to remove
    // would show up below.
    for (auto scheme : kAllThemeColorSchemes)
        for (auto slot : kAllThemeColorSlots)
            suite->setString(std::string("Sorvane.themeColor.") + std::string(rawValue(scheme)) + "." +
                                 std::string(rawValue(slot)),
                             "#ABCDEF");
    suite->setString("Sorvane.unrelated", "kept");
    EXPECT_EQ(loadThemeColors(suite.get()).values.at(Scheme::dark).size(), 5u);

    ThemeColorsSetting{}.save(suite.get());
    // Saving an empty setting removes its own keys and must leave other preferences in the same
    // store alone.
    EXPECT_EQ(suite->dictionaryRepresentation(), nlohmann::json({{"Sorvane.unrelated", "kept"}}));

    ThemeColorsSetting one;
    one.setHex("#0A0B0C", Slot::linkColor, Scheme::dark);
    one.save(suite.get());
    EXPECT_EQ(suite->stringValue("Sorvane.themeColor.dark.linkColor"), "#0A0B0C");
    EXPECT_EQ(loadThemeColors(suite.get()), one);
}

TEST(ThemeColorJSON, RoundTripsAndRejectsMalformedPairs) {
    ThemeColorsSetting setting;
    setting.setHex("#111111", Slot::textColor, Scheme::light);
    setting.setHex("#222222", Slot::editorBackground, Scheme::dark);
    EXPECT_EQ(decodeThemeColors(encodeThemeColors(setting)), setting);

    // The array is flat: a scheme name followed by its own array, which again alternates slot
    // names and hex strings. Dark comes before light here to show that the order is free.
    auto decoded = decodeThemeColors(nlohmann::json::parse(
        R"({"values": ["dark", ["linkColor", "#333333"], "light", ["textColor", "#444444", "windowBackground", "x"]]})"));
    ASSERT_TRUE(decoded) << "pairs in any order, hex strings unchecked";
    EXPECT_EQ(decoded->hex(Slot::windowBackground, Scheme::light), "x");

    // In turn: a scheme without its colours, an unknown scheme, an unknown slot, a slot without a
    // colour, a colour that is not a string, and no values key. Each one rejects the whole object,
    // and no partial setting is returned.
    for (const char* bad : {R"({"values": ["light"]})", R"({"values": ["sepia", []]})",
                            R"({"values": ["light", ["accent", "#111111"]]})", R"({"values": ["light", ["textColor"]]})",
                            R"({"values": ["light", ["textColor", 5]]})", R"({"colours": []})"})
        EXPECT_FALSE(decodeThemeColors(nlohmann::json::parse(bad))) << bad;
}

TEST(ThemeColorScript, TargetsTheThemeOverrideElement) {
    // The element id and the CSS must both appear as quoted strings, so that the script can find
    // the style element and replace its text.
    auto script = ThemeColorsSetting::liveUpdateScript("a { color: red; }");
    EXPECT_NE(script.find("\"xqv-theme-overrides\""), std::string::npos);
    EXPECT_NE(script.find("\"a { color: red; }\""), std::string::npos);
}

}  // namespace
