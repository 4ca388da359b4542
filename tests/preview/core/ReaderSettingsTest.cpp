/*
 * Checks the reader's display settings from storage through to the CSS, script and fingerprint
 * made from them. Each setting is read from and written to a defaults store passed by pointer,
 * where null means no store: reads then give defaults and writes do nothing. Content width lives
 * in the standard store and the other settings in the suite, with theme colours able to come from
 * either. ReaderRenderSettings::current gathers them into one value, whose fingerprint has to
 * change whenever a setting does.
 */
#include "preview/core/AppearanceMode.h"
#include "preview/core/ContentWidthSetting.h"
#include "preview/core/ReaderRenderSettings.h"
#include "preview/core/ThemeColorsSetting.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/StrictLineBreaksSetting.h"
#include "render/settings/TextAlignmentSetting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace sorvane::preview;
using sorvane::platform::makeInMemoryDefaults;
using sorvane::platform::UserDefaults;
using nlohmann::json;

namespace {

// ---- Without a suite --------------------------------------------------------

TEST(ReaderSettingsWithoutSuite, ReadsGiveDefaultsAndWritesTouchNothing) {
    // Null is a valid argument to these readers and gives the same result as a store without the
    // key.
    EXPECT_EQ(currentDocumentFont(nullptr), DocumentFontSetting::system);
    EXPECT_EQ(currentTextAlignment(nullptr), TextAlignmentSetting::automatic);
    EXPECT_FALSE(currentStrictLineBreaks(nullptr));
    EXPECT_EQ(loadReaderLayout(nullptr), ReaderLayoutSetting{});
    EXPECT_EQ(currentAppearanceMode(nullptr), AppearanceMode::automatic);

    // None of these may fall back to some other store.
    storeDocumentFont(DocumentFontSetting::georgia, nullptr);
    storeTextAlignment(TextAlignmentSetting::center, nullptr);
    storeStrictLineBreaks(true, nullptr);
    storeAppearanceMode(AppearanceMode::dark, nullptr);
    ReaderLayoutSetting{true, true, 1.8, 3, 4, 5}.save(nullptr);
    // Runs after the writes above, so a write that had landed in some shared store could show up
    // here as a value other than the default.
    EXPECT_EQ(ReaderRenderSettings::current(nullptr, nullptr), ReaderRenderSettings{});
}

// ---- Stored strings ---------------------------------------------------------

struct FontReadCase {
    const char* name;
    std::optional<json> stored;
    DocumentFontSetting expected;
};

class DocumentFontRead : public testing::TestWithParam<FontReadCase> {};

TEST_P(DocumentFontRead, MapsStoredValue) {
    auto suite = makeInMemoryDefaults();
    // An empty optional means the key is not written at all, which is a different case from a
    // stored value of the wrong type.
    if (GetParam().stored) suite->set("Sorvane.documentFont", *GetParam().stored);
    EXPECT_EQ(currentDocumentFont(suite.get()), GetParam().expected);
}

// The older name serif is still accepted and maps to newYork. Matching is case-sensitive, so
// Georgia with a capital is as unknown as Comic Sans, and both fall back to system, as does a
// number.
INSTANTIATE_TEST_SUITE_P(, DocumentFontRead,
                         testing::Values(FontReadCase{"Absent", std::nullopt, DocumentFontSetting::system},
                                         FontReadCase{"OlderSerif", json("serif"), DocumentFontSetting::newYork},
                                         FontReadCase{"RawValue", json("timesNewRoman"),
                                                      DocumentFontSetting::timesNewRoman},
                                         FontReadCase{"Unknown", json("Comic Sans"), DocumentFontSetting::system},
                                         FontReadCase{"WrongCase", json("Georgia"), DocumentFontSetting::system},
                                         FontReadCase{"NotAString", json(3), DocumentFontSetting::system}),
                         [](const auto& info) { return info.param.name; });

TEST(DocumentFontStore, WritesRawValueAndRemovesSystem) {
    auto suite = makeInMemoryDefaults();
    suite->setString("Sorvane.documentFont", "serif");
    // Reading and storing again migrates the old name: serif is read as newYork, and newYork is
    // what gets written.
    storeDocumentFont(currentDocumentFont(suite.get()), suite.get());
    EXPECT_EQ(suite->stringValue("Sorvane.documentFont"), "newYork");
    storeDocumentFont(DocumentFontSetting::system, suite.get());
    // The default font is stored as a missing key, so system must not appear as a string here.
    EXPECT_FALSE(suite->object("Sorvane.documentFont"));
}

TEST(DocumentFontTable, EveryFontRoundTripsItsRawValue) {
    for (auto font : kAllDocumentFonts) {
        // Guards the table as fonts are added: a font whose raw value is missing or shared with
        // another would not come back as itself.
        EXPECT_EQ(documentFontFromRawValue(rawValue(font)), font) << rawValue(font);
        EXPECT_FALSE(cssFontStack(font).empty());
    }
    EXPECT_EQ(cssFontStack(DocumentFontSetting::newYork), R"(ui-serif, "New York", "Iowan Old Style", Georgia, serif)");
}

TEST(AppearanceStore, AutomaticIsWrittenNotRemoved) {
    auto suite = makeInMemoryDefaults();
    storeAppearanceMode(AppearanceMode::automatic, suite.get());
    // Unlike font, alignment and strict line breaks, the default appearance is written out, so the
    // key exists after choosing automatic.
    EXPECT_EQ(suite->stringValue("Sorvane.appearance"), "automatic");
    storeAppearanceMode(AppearanceMode::dark, suite.get());
    EXPECT_EQ(currentAppearanceMode(suite.get()), AppearanceMode::dark);
    // Raw values are matched with their case, so Dark is unknown and gives automatic even though
    // dark was stored just before.
    suite->setString("Sorvane.appearance", "Dark");
    EXPECT_EQ(currentAppearanceMode(suite.get()), AppearanceMode::automatic);
}

TEST(TextAlignmentStore, AutomaticRemovesTheKey) {
    auto suite = makeInMemoryDefaults();
    storeTextAlignment(TextAlignmentSetting::justified, suite.get());
    EXPECT_EQ(suite->stringValue("Sorvane.textAlignment"), "justified");
    EXPECT_EQ(currentTextAlignment(suite.get()), TextAlignmentSetting::justified);
    storeTextAlignment(TextAlignmentSetting::automatic, suite.get());
    EXPECT_FALSE(suite->object("Sorvane.textAlignment"));
    // The stored name is justified. The CSS keyword justify is a different spelling and is not
    // accepted from the store.
    suite->setString("Sorvane.textAlignment", "justify");
    EXPECT_EQ(currentTextAlignment(suite.get()), TextAlignmentSetting::automatic);
}

TEST(StrictLineBreaksStore, FalseRemovesTheKey) {
    auto suite = makeInMemoryDefaults();
    storeStrictLineBreaks(true, suite.get());
    EXPECT_EQ(suite->boolValue("Sorvane.strictLineBreaks"), true);
    storeStrictLineBreaks(false, suite.get());
    EXPECT_FALSE(suite->object("Sorvane.strictLineBreaks"));
    // The string true is not converted to a boolean, so the setting reads as off.
    suite->setString("Sorvane.strictLineBreaks", "true");
    EXPECT_FALSE(currentStrictLineBreaks(suite.get()));
}

TEST(ContentWidthStore, LivesInTheStandardDefaultsOnly) {
    auto standard = makeInMemoryDefaults();
    auto suite = makeInMemoryDefaults();
    // Planted in the wrong store on purpose: current must take the width from the standard
    // defaults and ignore this one.
    suite->setString("Sorvane.contentWidth", "fullWidth");
    auto settings = ReaderRenderSettings::current(standard.get(), suite.get());
    EXPECT_EQ(settings.contentWidth, ContentWidthSetting::normal);

    standard->setString("Sorvane.contentWidth", "FullWidth");
    EXPECT_EQ(currentContentWidth(standard.get()), ContentWidthSetting::normal);
    storeContentWidth(ContentWidthSetting::fullWidth, standard.get());
    EXPECT_EQ(currentContentWidth(standard.get()), ContentWidthSetting::fullWidth);
    storeContentWidth(ContentWidthSetting::normal, standard.get());
    // Going back to normal removes the key instead of storing the default name.
    EXPECT_FALSE(standard->object("Sorvane.contentWidth"));
}

// ---- Reader layout ----------------------------------------------------------

struct LayoutLoadCase {
    const char* name;
    const char* key;
    json stored;
    // Pointer to the member under test, so one test body can check any of the double fields. It
    // must match the key in the same row.
    double ReaderLayoutSetting::*field;
    double expected;
};

class ReaderLayoutLoad : public testing::TestWithParam<LayoutLoadCase> {};

TEST_P(ReaderLayoutLoad, ClampsOrFallsBack) {
    auto suite = makeInMemoryDefaults();
    // One key is written and the other five stay absent, so loading must also cope with a partly
    // stored layout.
    suite->set(GetParam().key, GetParam().stored);
    auto layout = loadReaderLayout(suite.get());
    EXPECT_EQ(layout.*GetParam().field, GetParam().expected);
}

// Numbers outside the bounds are clamped and values of another type give the default: a line
// spacing of 3 becomes 2.0, but the string 1.8 becomes 1.5 and is not parsed. The boolean margin
// must give 0, since reading true as the number 1 would be within bounds and go unnoticed.
INSTANTIATE_TEST_SUITE_P(
    , ReaderLayoutLoad,
    testing::Values(
        LayoutLoadCase{"LineSpacingAboveBound", "Sorvane.readerLayout.lineSpacing", 3, &ReaderLayoutSetting::lineSpacing, 2.0},
        LayoutLoadCase{"LineSpacingString", "Sorvane.readerLayout.lineSpacing", "1.8", &ReaderLayoutSetting::lineSpacing, 1.5},
        LayoutLoadCase{"LineSpacingInBounds", "Sorvane.readerLayout.lineSpacing", 1.25, &ReaderLayoutSetting::lineSpacing, 1.25},
        LayoutLoadCase{"CharacterSpacingBelowBound", "Sorvane.readerLayout.characterSpacing", -20,
                       &ReaderLayoutSetting::characterSpacingPercent, -5.0},
        LayoutLoadCase{"WordSpacingAboveBound", "Sorvane.readerLayout.wordSpacing", 99,
                       &ReaderLayoutSetting::wordSpacingPercent, 25.0},
        LayoutLoadCase{"MarginsBelowBound", "Sorvane.readerLayout.margins", -150, &ReaderLayoutSetting::marginsPercent, -100.0},
        LayoutLoadCase{"MarginsBoolean", "Sorvane.readerLayout.margins", true, &ReaderLayoutSetting::marginsPercent, 0}),
    [](const auto& info) { return info.param.name; });

TEST(ReaderLayoutSave, DefaultLayoutRemovesAllSixKeys) {
    auto suite = makeInMemoryDefaults();
    // The values are in the order bold, customized, line spacing, character spacing, word spacing,
    // margins. All six differ from the defaults, so six keys are expected, and the numbers lie
    // within the bounds, so loading returns them unchanged.
    ReaderLayoutSetting{true, true, 1.9, 2, 3, 4}.save(suite.get());
    EXPECT_EQ(suite->dictionaryRepresentation().size(), 6u);
    EXPECT_EQ(loadReaderLayout(suite.get()), (ReaderLayoutSetting{true, true, 1.9, 2, 3, 4}));

    // Saving defaults over a full store must delete the earlier keys, because any left behind
    // would be read back as part of the layout.
    ReaderLayoutSetting{}.save(suite.get());
    EXPECT_TRUE(suite->dictionaryRepresentation().empty()) << suite->dictionaryRepresentation().dump();
}

TEST(ReaderLayoutSave, WritesValuesUnclamped) {
    auto suite = makeInMemoryDefaults();
    ReaderLayoutSetting layout;
    layout.lineSpacing = 7;
    // Bounds are applied on loading, not on saving. The 7 is stored as it is, while a later load
    // would clamp it to 2.0.
    layout.save(suite.get());
    EXPECT_EQ(suite->doubleValue("Sorvane.readerLayout.lineSpacing"), 7.0);
}

struct DeclarationsCase {
    const char* name;
    ReaderLayoutSetting layout;
    const char* expected;
};

class ReaderLayoutDeclarations : public testing::TestWithParam<DeclarationsCase> {};

TEST_P(ReaderLayoutDeclarations, Match) { EXPECT_EQ(GetParam().layout.cssDeclarations(), GetParam().expected); }

// Bold works on its own, but spacing and margins need the customized flag, and values equal to the
// defaults give no declaration. Positive margins widen the inset up to 90px and keep 40px of
// padding: 50 gives 45px, and 33 gives 29.7, truncated to 29px. Negative margins leave the inset
// at 0 and shrink the padding instead: -50 gives 20px and -100 gives 0px. Character and word
// spacing are percentages of an em, so 5 becomes 0.050em.
INSTANTIATE_TEST_SUITE_P(
    , ReaderLayoutDeclarations,
    testing::Values(
        DeclarationsCase{"Default", {}, ""},
        DeclarationsCase{"UncustomizedBoldOnlyGivesWeight", {true, false, 1.8, 5, 5, 5}, "--xqv-body-weight: 600;"},
        DeclarationsCase{"CustomizedAtDefaults", {false, true, 1.5, 0, 0, 0}, ""},
        DeclarationsCase{"PositiveMargins", {false, true, 1.6, 5, -10, 50},
                         "--xqv-line-height: 1.600;\n    --xqv-letter-spacing: 0.050em;\n    "
                         "--xqv-word-spacing: -0.100em;\n    --xqv-page-inset: 45px;\n    --xqv-page-padding: 40px;"},
        DeclarationsCase{"NegativeMargins", {false, true, 1.5, 0, 0, -50},
                         "--xqv-page-inset: 0px;\n    --xqv-page-padding: 20px;"},
        DeclarationsCase{"NoSideSpace", {false, true, 1.5, 0, 0, -100},
                         "--xqv-page-inset: 0px;\n    --xqv-page-padding: 0px;"},
        DeclarationsCase{"FullInset", {false, true, 1.5, 0, 0, 100}, "--xqv-page-inset: 90px;\n    --xqv-page-padding: 40px;"},
        DeclarationsCase{"InsetTruncates", {false, true, 1.5, 0, 0, 33}, "--xqv-page-inset: 29px;\n    --xqv-page-padding: 40px;"},
        DeclarationsCase{"BoldAndCustomized", {true, true, 2, 0, 0, 0},
                         "--xqv-body-weight: 600;\n    --xqv-line-height: 2.000;"}),
    [](const auto& info) { return info.param.name; });

TEST(ReaderLayoutCSS, RootStyleWrapsDeclarations) {
    // A customized layout that equals the defaults has no declarations, so the whole rule is
    // dropped and no empty :root block is left.
    EXPECT_EQ((ReaderLayoutSetting{false, true, 1.5, 0, 0, 0}.rootStyle()), "");
    EXPECT_EQ((ReaderLayoutSetting{true, false, 1.5, 0, 0, 0}.rootStyle()), ":root {\n    --xqv-body-weight: 600;\n}");
}

TEST(ReaderLayoutCSS, NumbersIgnoreTheProcessLocale) {
    // Passing a null locale queries the current one without changing it.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the returned
    // pointer refers to.
    std::string saved = previous ? previous : "C";
    // The second locale is tried when the first is not installed. If both calls fail the locale is
    // unchanged, so skipping here leaves nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    auto css = ReaderLayoutSetting{false, true, 1.6, 0, 0, 0}.cssDeclarations();
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // run under the original one. A formatter that followed the locale would have written 1,600,
    // which is not a valid CSS number.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(css, "--xqv-line-height: 1.600;");
}

TEST(ReaderLayoutCSS, LiveUpdateScriptCarriesTheCSSAsAStringLiteral) {
    // Contains quotes and a closing style tag, the characters that could break out of a string
    // literal or out of surrounding HTML.
    const std::string css = ":root { --x: \"a\"; }</style><script>";
    auto script = ReaderLayoutSetting::liveUpdateScript(css);
    EXPECT_NE(script.find(sorvane::render::jsonStringLiteral(css)), std::string::npos);
    // The literal has to carry the tag in escaped form, so the raw sequence must not be found in
    // the script.
    EXPECT_EQ(script.find("</style>"), std::string::npos);
    EXPECT_NE(script.find("\"xqv-reader-layout\""), std::string::npos);
    EXPECT_TRUE(script.starts_with("(function () {\n"));
    EXPECT_TRUE(script.ends_with("})();"));
}

TEST(ReaderLayoutJSON, DecodingNeedsEverySixKeys) {
    ReaderLayoutSetting layout{true, false, 1.75, -2, 3, 40};
    EXPECT_EQ(decodeReaderLayout(encodeReaderLayout(layout)), layout);
    auto missing = encodeReaderLayout(layout);
    // A missing key rejects the whole object. It is not filled in with a default, unlike when
    // loading from the defaults store.
    missing.erase("marginsPercent");
    EXPECT_FALSE(decodeReaderLayout(missing));
    auto mistyped = encodeReaderLayout(layout);
    // The number 1 is not accepted as a boolean, so one mistyped field is enough to reject the
    // object.
    mistyped["boldText"] = 1;
    EXPECT_FALSE(decodeReaderLayout(mistyped));
    // Saved looks keep what was saved: no bounds on decoding.
    auto outOfBounds = encodeReaderLayout(layout);
    outOfBounds["lineSpacing"] = 9;
    EXPECT_EQ(decodeReaderLayout(outOfBounds)->lineSpacing, 9);
}

// ---- Alignment style --------------------------------------------------------

TEST(TextAlignmentCSS, UsesTheCSSKeywordAndKeepsAuthorAlignment) {
    // Automatic produces no style element at all, which leaves alignment to the document's other
    // styles.
    EXPECT_EQ(css(TextAlignmentSetting::automatic), "");
    auto style = css(TextAlignmentSetting::justified);
    EXPECT_TRUE(style.starts_with("<style>\n"));
    EXPECT_TRUE(style.ends_with("\n</style>"));
    EXPECT_NE(style.find("    text-align: justify;\n    text-align-last: auto;"), std::string::npos);
    // The stored name must not leak into the CSS, where the keyword is justify and justified would
    // be ignored as invalid.
    EXPECT_EQ(style.find("justified"), std::string::npos);
    // These selectors name content that carries its own alignment, by attribute or inline style,
    // along with tables, code, diagrams and formulas. The i flag makes the inline style match
    // regardless of case.
    EXPECT_NE(style.find("    center *, [align], [align] *, [style*=\"text-align\" i], [style*=\"text-align\" i] *,\n"
                         "    table *, pre *, .mermaid *, .katex *\n"),
              std::string::npos);
    EXPECT_NE(style.find("/* A fenced block nested inside an aligned list must not inherit it. */\n"
                         "article.markdown-body :is(pre, .md-code-wrap)"),
              std::string::npos);
    EXPECT_NE(css(TextAlignmentSetting::center).find("text-align: center;"), std::string::npos);
}

// ---- Render settings and fingerprint ----------------------------------------

TEST(ReaderRenderSettingsFingerprint, DefaultsEndWithTheSeparator) {
    // The parts are width, font, alignment, layout as JSON, strict line breaks and theme colours.
    // Without overrides the last part is empty, so the text ends in the separator. The JSON keys
    // are in alphabetical order, which keeps the text the same for equal settings.
    EXPECT_EQ(ReaderRenderSettings{}.fingerprint(),
              "normal|system|automatic|{\"boldText\":false,\"characterSpacingPercent\":0,\"isCustomized\":false,"
              "\"lineSpacing\":1.5,\"marginsPercent\":0,\"wordSpacingPercent\":0}|false|");
}

TEST(ReaderRenderSettingsFingerprint, EveryFieldShowsInIt) {
    const ReaderRenderSettings base;
    // Copies the base before each change, so every fingerprint differs from the default one by a
    // single setting.
    auto changed = [&](auto change) {
        auto settings = base;
        change(settings);
        return settings.fingerprint();
    };
    std::vector<std::string> prints = {
        base.fingerprint(),
        changed([](auto& s) { s.contentWidth = ContentWidthSetting::fullWidth; }),
        changed([](auto& s) { s.documentFont = DocumentFontSetting::charter; }),
        changed([](auto& s) { s.textAlignment = TextAlignmentSetting::left; }),
        changed([](auto& s) { s.strictLineBreaks = true; }),
        changed([](auto& s) { s.readerLayout.marginsPercent = 0.25; }),
        changed([](auto& s) { s.themeOverrides = sorvane::render::MarkdownHTML::ThemeOverrides{.lightText = "#112233"}; }),
        changed([](auto& s) { s.themeOverrides = sorvane::render::MarkdownHTML::ThemeOverrides{.lightText = "#112234"}; }),
    };
    // Sorting puts equal strings next to each other, so adjacent_find reaches the end exactly when
    // all are distinct. That covers the two colours differing in their last digit, which must not
    // be reduced to a mere flag that overrides exist.
    std::sort(prints.begin(), prints.end());
    EXPECT_EQ(std::adjacent_find(prints.begin(), prints.end()), prints.end());
}

TEST(ReaderRenderSettingsFingerprint, LayoutThatCannotBeEncodedLeavesItsPartEmpty) {
    ReaderRenderSettings settings;
    // JSON has no form for NaN. The layout part becomes empty but both of its separators stay, so
    // the later parts keep their positions.
    settings.readerLayout.lineSpacing = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(settings.fingerprint(), "normal|system|automatic||false|");
}

TEST(ReaderRenderSettingsCurrent, GathersEveryStore) {
    auto standard = makeInMemoryDefaults();
    auto suite = makeInMemoryDefaults();
    standard->setString("Sorvane.contentWidth", "fullWidth");
    suite->setString("Sorvane.documentFont", "iowan");
    suite->setString("Sorvane.textAlignment", "right");
    suite->setBool("Sorvane.strictLineBreaks", true);
    suite->setBool("Sorvane.readerLayout.boldText", true);
    suite->setString("Sorvane.themeColor.dark.linkColor", "#123456");
    // Set in the standard store while the suite has a dark link colour, to show that the two
    // stores are not merged colour by colour.
    standard->setString("Sorvane.themeColor.light.linkColor", "#654321");

    auto settings = ReaderRenderSettings::current(standard.get(), suite.get());
    EXPECT_EQ(settings.contentWidth, ContentWidthSetting::fullWidth);
    EXPECT_EQ(settings.documentFont, DocumentFontSetting::iowan);
    EXPECT_EQ(settings.textAlignment, TextAlignmentSetting::right);
    EXPECT_TRUE(settings.strictLineBreaks);
    EXPECT_TRUE(settings.readerLayout.boldText);
    // Asserted, not merely expected, because the next lines dereference the optional.
    ASSERT_TRUE(settings.themeOverrides);
    EXPECT_EQ(settings.themeOverrides->darkLink, "#123456");
    EXPECT_FALSE(settings.themeOverrides->lightLink) << "the suite's colours win over the standard ones";

    // Only the theme colours fall back to the standard defaults.
    auto withoutSuite = ReaderRenderSettings::current(standard.get(), nullptr);
    // The font was set in the suite alone, so without the suite it is back to system and is not
    // looked up in the standard store.
    EXPECT_EQ(withoutSuite.documentFont, DocumentFontSetting::system);
    ASSERT_TRUE(withoutSuite.themeOverrides);
    EXPECT_EQ(withoutSuite.themeOverrides->lightLink, "#654321");
}

}  // namespace
