// The display-free state behind the theme customiser, the preset gallery and
// the themes popover.
#include "RecordingSettingsHost.h"
#include "platform/concurrency/ManualClock.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/core/PageZoom.h"
#include "settings/core/PresetColorTable.h"
#include "settings/core/PreviewFont.h"
#include "settings/core/SettingsModel.h"
#include "settings/core/ThemeAppearance.h"
#include "settings/core/ThemeDraft.h"
#include "settings/core/ThemeSample.h"
#include "settings/core/ThemesPopoverState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace sorvane::settings {
namespace {

using preview::AppearanceMode;
using preview::DocumentFontSetting;
using preview::ThemePreset;

// Gives a reference to the element of the built-in list, not a copy. An unknown name throws, which
// fails the calling test with that name in the message.
const ThemePreset& preset(const std::string& name)
{
    for (const auto& p : ThemePreset::builtIn())
        if (p.name == name) return p;
    throw std::runtime_error("no preset " + name);
}

// The order of the members matters: the model is declared last and so destroyed first, while the
// host and both stores it was given are still there.
struct ModelFixture {
    std::shared_ptr<platform::UserDefaults> standard = platform::makeInMemoryDefaults();
    std::shared_ptr<platform::UserDefaults> shared = platform::makeInMemoryDefaults();
    test::RecordingSettingsHost host;
    std::unique_ptr<SettingsModel> model;

    ModelFixture()
    {
        SettingsEnvironment env;
        env.standard = standard;
        env.shared = shared;
        env.host = &host;
        env.loadedLanguage = "en";
        env.preferredLanguages = [] { return std::vector<std::string>{"en"}; };
        model = std::make_unique<SettingsModel>(std::move(env));
    }
    // Counts by the name under which the host records a call. The text has to match the recorder's
    // spelling exactly, or the count would silently be zero.
    long reloads() const { return std::count(host.calls.begin(), host.calls.end(), std::string("reloadAllPreviews")); }
};

// ---- Drafts -----------------------------------------------------------------

TEST(CustomizeThemeDraft, EqualityLooksAtEveryField)
{
    const CustomizeThemeDraft base;
    std::vector<std::pair<const char*, CustomizeThemeDraft>> changed;
    // Each edit works on a fresh copy of base and touches a single field, so a failure names the
    // very field that the comparison overlooks.
    auto with = [&](const char* name, auto edit) {
        CustomizeThemeDraft draft = base;
        edit(draft);
        changed.emplace_back(name, draft);
    };
    with("bold", [](auto& d) { d.readerLayout.boldText = true; });
    with("customised", [](auto& d) { d.readerLayout.isCustomized = true; });
    with("line spacing", [](auto& d) { d.readerLayout.lineSpacing = 1.75; });
    with("character spacing", [](auto& d) { d.readerLayout.characterSpacingPercent = 3; });
    with("word spacing", [](auto& d) { d.readerLayout.wordSpacingPercent = 3; });
    with("margins", [](auto& d) { d.readerLayout.marginsPercent = 3; });
    with("font", [](auto& d) { d.documentFont = DocumentFontSetting::georgia; });
    with("colour", [](auto& d) {
        d.themeColors.values[preview::ThemeColorScheme::dark][preview::ThemeColorSlot::linkColor] = "#112233";
    });
    with("appearance", [](auto& d) { d.appearance = AppearanceMode::dark; });
    for (const auto& [name, draft] : changed) EXPECT_NE(draft, base) << name;
    // Two untouched drafts must be equal, otherwise the checks above would also pass with a
    // comparison that finds everything different.
    EXPECT_EQ(CustomizeThemeDraft{}, base);
}

TEST(CustomizeThemeDraft, PresetDefaultsOfEveryBuiltInPreset)
{
    struct Case {
        const char* name;
        AppearanceMode appearance;
        DocumentFontSetting font;
        bool bold;
    };
    const Case cases[] = {
        {"Original", AppearanceMode::automatic, DocumentFontSetting::system, false},
        {"Quiet", AppearanceMode::dark, DocumentFontSetting::system, false},
        {"Paper", AppearanceMode::light, DocumentFontSetting::charter, false},
        {"Bold", AppearanceMode::light, DocumentFontSetting::system, true},
        {"Calm", AppearanceMode::light, DocumentFontSetting::georgia, false},
        {"Focus", AppearanceMode::light, DocumentFontSetting::newYork, false},
        {"Graphite", AppearanceMode::dark, DocumentFontSetting::system, false},
        {"Dusk", AppearanceMode::dark, DocumentFontSetting::system, false},
        {"Midnight", AppearanceMode::dark, DocumentFontSetting::system, false},
    };
    // Ties the table to the built-in list: a preset added there without a row here fails at this
    // point, before the loop could pass without having looked at it.
    ASSERT_EQ(std::size(cases), ThemePreset::builtIn().size());
    for (const auto& c : cases) {
        const auto& p = preset(c.name);
        const auto draft = presetDefaultsDraft(p);
        EXPECT_EQ(draft.appearance, c.appearance) << c.name;
        EXPECT_EQ(draft.documentFont, c.font) << c.name;
        EXPECT_EQ(draft.themeColors, p.setting) << c.name;
        // A default layout with only the weight set. Comparing the whole layout also proves that a
        // preset brings no spacing or margins of its own.
        preview::ReaderLayoutSetting neutral;
        neutral.boldText = c.bold;
        EXPECT_EQ(draft.readerLayout, neutral) << c.name;
        // Holds for the Bold preset too: bold text that comes from the preset does not make the
        // layout a customised one.
        EXPECT_FALSE(draft.readerLayout.isCustomized) << c.name;
        EXPECT_EQ(draft.readerLayout.lineSpacing, 1.5) << c.name;
    }
}

TEST(CustomizeThemeDraft, CommitReloadsOnceForManyChangesAndNeverForNone)
{
    ModelFixture f;
    // Commits exactly what the model already holds. Neither a host call nor a stored key may
    // result, so opening and confirming the editor does not turn defaults into stored values.
    commitDraft(currentDraft(*f.model), *f.model, &f.host);
    // The message is evaluated only when the expectation fails, that is when calls has a first
    // element, so front is not asked of an empty list.
    EXPECT_TRUE(f.host.calls.empty()) << f.host.calls.front();
    EXPECT_TRUE(f.shared->dictionaryRepresentation().empty()) << f.shared->dictionaryRepresentation().dump();

    // Changes four kinds of setting in one commit: font, layout, colours and appearance. The count
    // of one shows that their reloads are merged and not made one by one.
    auto draft = currentDraft(*f.model);
    draft.documentFont = DocumentFontSetting::georgia;
    draft.readerLayout.boldText = true;
    draft.themeColors.values[preview::ThemeColorScheme::light][preview::ThemeColorSlot::textColor] = "#112233";
    draft.appearance = AppearanceMode::dark;
    commitDraft(draft, *f.model, &f.host);
    EXPECT_EQ(f.reloads(), 1);
    // Reads everything back, since a setting that the commit left out would not show in the reload
    // count.
    EXPECT_EQ(currentDraft(*f.model), draft);
}

TEST(CustomizeThemeDraft, CommitWithoutHostStillWritesEverything)
{
    ModelFixture f;
    auto draft = presetDefaultsDraft(preset("Paper"));
    // Only the argument is null; the model keeps the host of the fixture. The commit must
    // therefore manage without a host to report to and still write each part of the draft.
    commitDraft(draft, *f.model, nullptr);
    EXPECT_EQ(currentDraft(*f.model), draft);
}

// ---- The sample -------------------------------------------------------------

TEST(ThemeSample, MetricsFollowTheLayoutOnlyWhenCustomised)
{
    // The expected values are letter spacing, extra line spacing and side margin. The customised
    // rows fit 18 times the character percentage, 18 times the line spacing less one, and 28 plus
    // 90 times the margin percentage. So 12 % gives 2.16, a spacing of 2.0 gives 18, and a margin
    // of 55.5 % gives 49.95, cut to 49, which makes 77. A margin below zero adds nothing, while a
    // negative character spacing does count: -5 % gives -0.9.
    struct Case {
        const char* name;
        bool customised;
        double line, character, margins;
        SampleMetrics expected;
    };
    const Case cases[] = {
        {"not customised ignores the numbers", false, 2.0, 12, 100, {0, 9, 28}},
        {"character spacing 12 %", true, 1.0, 12, 0, {2.16, 0, 28}},
        {"line spacing 2.0", true, 2.0, 0, 0, {0, 18, 28}},
        {"margins 100 %", true, 1.5, 0, 100, {0, 9, 118}},
        {"margins cut toward zero", true, 1.5, 0, 55.5, {0, 9, 28 + 49}},
        {"negative margins keep the base", true, 1.5, -5, -100, {-0.9, 9, 28}},
    };
    for (const auto& c : cases) {
        preview::ReaderLayoutSetting layout;
        layout.isCustomized = c.customised;
        layout.lineSpacing = c.line;
        layout.characterSpacingPercent = c.character;
        layout.marginsPercent = c.margins;
        // Not zero in any case, although no expected value takes account of it: word spacing must
        // not leak into these three metrics.
        layout.wordSpacingPercent = 25;
        const auto metrics = sampleMetrics(layout);
        // The two spacings are products of fractions and need a tolerance. The margin is whole
        // after the cut, so it is compared exactly.
        EXPECT_NEAR(metrics.letterSpacing, c.expected.letterSpacing, 1e-9) << c.name;
        EXPECT_NEAR(metrics.extraLineSpacing, c.expected.extraLineSpacing, 1e-9) << c.name;
        EXPECT_EQ(metrics.sideMargin, c.expected.sideMargin) << c.name;
    }
}

TEST(ThemeSample, SliderTextsNeverShowAFraction)
{
    // The fraction is cut, not rounded: 11.9 gives 11% and -4.7 gives -4%. For -0.4 the sign has
    // to go as well, because a truncated double keeps its minus and would print as -0%.
    const std::pair<double, const char*> percents[] = {
        {-4.7, "-4%"}, {0.4, "0%"}, {-0.4, "0%"}, {11.9, "11%"}, {-100, "-100%"}, {25, "25%"},
    };
    for (const auto& [value, text] : percents) EXPECT_EQ(wholePercentText(value), text) << value;
    EXPECT_EQ(twoDecimalsText(1.5), "1.50");
    EXPECT_EQ(twoDecimalsText(1.0), "1.00");
    // Unlike the percentages, this text is rounded, so 1.999 shows as 2.00.
    EXPECT_EQ(twoDecimalsText(1.999), "2.00");

    const auto sliders = layoutSliders();
    ASSERT_EQ(sliders.size(), 4u);
    // The position in the list matters here: the first slider shows two decimals, the second a
    // whole percentage, and the fourth runs from -100 to 100.
    EXPECT_EQ(sliderValueText(sliders[0], 1.5), "1.50");
    EXPECT_EQ(sliderValueText(sliders[1], -4.7), "-4%");
    EXPECT_EQ(sliders[3].lowerBound, -100);
    EXPECT_EQ(sliders[3].upperBound, 100);
}

TEST(ThemeSample, ColourWellsFollowTheCommittedAppearance)
{
    // A fixed appearance offers one well without a caption, for its own scheme. Automatic offers
    // both schemes, light before dark, and needs captions to tell them apart.
    EXPECT_EQ(colorWells(AppearanceMode::light),
              (std::vector<ColorWell>{{preview::ThemeColorScheme::light, std::nullopt}}));
    EXPECT_EQ(colorWells(AppearanceMode::dark), (std::vector<ColorWell>{{preview::ThemeColorScheme::dark, std::nullopt}}));
    EXPECT_EQ(colorWells(AppearanceMode::automatic),
              (std::vector<ColorWell>{{preview::ThemeColorScheme::light, "Light"}, {preview::ThemeColorScheme::dark, "Dark"}}));
    // The footer depends on whether the appearance is automatic or fixed, not on which of the
    // fixed ones it is.
    EXPECT_NE(colorsFooter(AppearanceMode::automatic), colorsFooter(AppearanceMode::dark));
    EXPECT_EQ(colorsFooter(AppearanceMode::light), colorsFooter(AppearanceMode::dark));

    preview::ThemeColorsSetting colors;
    const auto slot = preview::ThemeColorSlot::windowBackground;
    colors.setColor({0.1, 0.2, 0.3, 1}, slot, preview::ThemeColorScheme::dark);
    // The setting keeps colours as hex text, so a channel is only as fine as 1/255. The value 0.1
    // is 25.5 of 255 and comes back as 25 or 26, at most 0.002 away, which the tolerance of 0.003
    // covers.
    const auto picked = wellColor(colors, slot, preview::ThemeColorScheme::dark);
    EXPECT_NEAR(picked.red, 0.1, 0.003);
    // Only the dark scheme was changed, so the light sample must still show the default.
    EXPECT_EQ(sampleColor(colors, slot, false), preview::defaultColor(slot, false));
    // Picking the default again removes the override.
    colors.setColor(preview::defaultColor(slot, true), slot, preview::ThemeColorScheme::dark);
    // An empty result means that no override is stored, which is more than storing a colour that
    // happens to equal the default.
    EXPECT_FALSE(colors.hex(slot, preview::ThemeColorScheme::dark));
}

// ---- The gallery ------------------------------------------------------------

TEST(PresetColorTable, ParsesSixAndEightDigitsAndRefusesTheRest)
{
    // With eight digits the last pair is the alpha: 80 is 128 of 255. The six-digit colour further
    // down must come out with an alpha of 1.
    const auto translucent = presetColor("#0066CC80");
    ASSERT_TRUE(translucent);
    EXPECT_DOUBLE_EQ(translucent->red, 0);
    EXPECT_DOUBLE_EQ(translucent->green, 102 / 255.0);
    EXPECT_DOUBLE_EQ(translucent->blue, 204 / 255.0);
    EXPECT_DOUBLE_EQ(translucent->alpha, 128 / 255.0);

    const auto original = presetColor(preset("Original").palette.text);
    ASSERT_TRUE(original);
    EXPECT_DOUBLE_EQ(original->red, 0x1D / 255.0);
    EXPECT_DOUBLE_EQ(original->alpha, 1);

    // Each text breaks a rule: three digits, no hash, a letter beyond F, a leading space, seven
    // digits, nothing at all.
    for (const char* bad : {"#123", "123456", "#12345G", " #123456", "#1234567", ""})
        EXPECT_FALSE(presetColor(bad)) << bad;
}

TEST(ThemeAppearance, DisplayNameFallsBackToTheName)
{
    const auto& midnight = preset("Midnight");
    // A translator that hands back its key stands for a catalog without the entry. The key is
    // theme_Midnight, and getting it back must lead to the plain name, not to the key on screen.
    EXPECT_EQ(displayName(midnight, [](const std::string& key) { return key; }), "Midnight");
    EXPECT_EQ(displayName(midnight, [](const std::string& key) { return key == "theme_Midnight" ? "Mitternacht" : key; }),
              "Mitternacht");
    EXPECT_EQ(displayName(midnight), "Midnight") << "no catalog in the test";
}

TEST(ThemeAppearance, FixedPresetsLockTheAppearance)
{
    EXPECT_FALSE(hasFixedAppearance(preset("Original")));
    for (const char* name : {"Quiet", "Paper", "Midnight"}) EXPECT_TRUE(hasFixedAppearance(preset(name))) << name;

    EXPECT_EQ(appearanceTooltip(preset("Original"), AppearanceMode::light), "Appearance: Light");
    EXPECT_EQ(appearanceTooltip(preset("Midnight"), AppearanceMode::dark),
              "This theme uses a fixed appearance. Choose Original to change it.");
    EXPECT_EQ(appearanceLabel(AppearanceMode::dark), "Appearance: Dark");
    EXPECT_EQ(appearanceNote(preset("Quiet")), fixedAppearanceText());
    EXPECT_EQ(currentThemeLine(preset("Quiet")), "Current theme: Quiet");

    AppearanceMode mode = AppearanceMode::dark;
    std::vector<AppearanceMode> cycle;
    // Each result is the input of the next round, so three steps from dark have to pass automatic
    // and light and end at dark again, which closes the cycle.
    for (int i = 0; i < 3; ++i) cycle.push_back(mode = nextAppearance(mode));
    EXPECT_EQ(cycle, (std::vector{AppearanceMode::automatic, AppearanceMode::light, AppearanceMode::dark}));
}

TEST(PreviewFont, UsesThePageStackWithFontconfigGenerics)
{
    // The order of the families counts, since fontconfig prefers the earlier ones. Georgia is
    // asked for before the generic serif, while newYork asks for serif first and keeps the named
    // faces behind it.
    const std::pair<DocumentFontSetting, const char*> cases[] = {
        {DocumentFontSetting::system, "SF Pro Text, sans-serif"},
        {DocumentFontSetting::newYork, "serif, New York, Iowan Old Style, Georgia"},
        {DocumentFontSetting::georgia, "Georgia, serif"},
        {DocumentFontSetting::timesNewRoman, "Times New Roman, Times, serif"},
        {DocumentFontSetting::monospace, "monospace, SF Mono, Menlo"},
        {DocumentFontSetting::rounded, "sans-serif, SF Pro Rounded"},
    };
    for (const auto& [font, families] : cases) EXPECT_EQ(previewFontFamilies(font), families) << rawValue(font);
}

TEST(PreviewFont, SampleFaceIsTheOneFcMatchPicks)
{
    // Takes the expected face from the fc-match tool, because the answer depends on the fonts
    // installed. The test therefore needs that tool on the path.
    for (auto font : preview::kAllDocumentFonts) {
        // The single quotes keep the families, with their spaces and commas, together as one
        // argument. This relies on no family name containing an apostrophe.
        const std::string command = "fc-match -f '%{family[0]}' '" + previewFontFamilies(font) + "'";
        // A stream from popen has to be closed with pclose, which also waits for the child. As the
        // deleter it runs after each font, even when an assertion leaves the test early.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        std::string answer;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe.get())) answer += buffer;
        // The shell starts even if the tool is not installed, so popen succeeds then too. An empty
        // answer is how that case shows.
        ASSERT_FALSE(answer.empty()) << command;
        EXPECT_EQ(previewFontFace(font), answer) << rawValue(font);
    }
}

// ---- The popover's zoom scale -----------------------------------------------

TEST(ThemesPopoverState, ZoomStepFollowsTheZoomAfterEachPress)
{
    concurrency::ManualClock clock;
    double zoom = 1.0;
    // The state asks for the zoom through this callback, which reads the local variable. So the
    // test changes zoom first and reports the press afterwards, as the state looks up the step
    // then.
    ThemesPopoverState state(clock, [&] { return zoom; });
    state.shown();
    EXPECT_EQ(state.zoomStep(), 5u);
    EXPECT_FALSE(state.showsScale());

    zoom = preview::nextZoomStep(true, zoom);
    state.zoomPressed();
    EXPECT_EQ(state.zoomStep(), 6u);
    EXPECT_TRUE(state.showsScale());

    // At both ends the zoom stays where it is: 3.0 is step 12 and 0.5 is step 0. A press there
    // must still leave a valid step.
    zoom = preview::nextZoomStep(true, 3.0);
    state.zoomPressed();
    EXPECT_EQ(zoom, 3.0);
    EXPECT_EQ(state.zoomStep(), 12u);
    zoom = preview::nextZoomStep(false, 0.5);
    state.zoomPressed();
    EXPECT_EQ(zoom, 0.5);
    EXPECT_EQ(state.zoomStep(), 0u);
}

TEST(ThemesPopoverState, ScaleHidesTwoSecondsAfterTheLastPress)
{
    concurrency::ManualClock clock;
    ThemesPopoverState state(clock, [] { return 1.0; });
    state.shown();
    int changes = 0;
    // Connected after shown, so whatever the opening reports is not counted.
    state.changed().connect([&] { ++changes; });
    // Presses fall at 0, 1900 and 3800 ms, and the checks at 1900, 3800 and 5700 ms. If a press
    // did not start the two seconds again, the scale would be gone at 2000 ms and the second check
    // would fail.
    for (int press = 0; press < 3; ++press) {
        state.zoomPressed();
        clock.advance(std::chrono::milliseconds(1900));
        EXPECT_TRUE(state.showsScale()) << press;
    }
    EXPECT_EQ(clock.pendingTimers(), 1u) << "each press replaces the hide timer";
    // The last press is 1900 ms old here. Another 99 make 1999, still visible, and the final one
    // reaches 2000, where the scale hides.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(state.showsScale());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(state.showsScale());
    // Three presses and one hide: a press is reported even when the scale is already showing.
    EXPECT_EQ(changes, 4);
}

TEST(ThemesPopoverState, ClosingCancelsTheHideAndTheNextOpeningStartsHidden)
{
    concurrency::ManualClock clock;
    // Held by pointer so that the test can destroy it before the clock, with a timer still
    // running.
    auto state = std::make_unique<ThemesPopoverState>(clock, [] { return 1.1; });
    state->shown();
    state->zoomPressed();
    state->closed();
    EXPECT_FALSE(state->showsScale());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    state->shown();
    EXPECT_FALSE(state->showsScale());

    // Destroying the state must take its pending timer off the clock. Otherwise advancing by three
    // seconds would run a callback into an object that no longer exists.
    state->zoomPressed();
    state.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(std::chrono::seconds(3));
}

}  // namespace
}  // namespace sorvane::settings
