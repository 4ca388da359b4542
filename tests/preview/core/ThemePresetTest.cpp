/*
 * Checks how theme presets are listed, how a preset's look is loaded and saved, and what happens
 * to the current look on a switch. Each test that needs a store makes its own in-memory one, so
 * nothing carries over between tests. Preset names tie the parts together: the applied name sits
 * under one key, and each saved look sits as JSON bytes under a key that ends in the preset's
 * name. The switch tests first put a current look into the store piece by piece, then switch and
 * compare the returned look with what was stored.
 */
#include "preview/core/ThemePreset.h"

#include <stdexcept>

#include <gtest/gtest.h>

using namespace sorvane::preview;
using sorvane::platform::makeInMemoryDefaults;
using Slot = ThemeColorSlot;
using Scheme = ThemeColorScheme;

namespace {

// Compares names exactly and throws when none matches, so a misspelt name ends the test instead of
// checking the wrong preset. The result refers into the container that builtIn() yields, so that
// container has to outlive the call.
const ThemePreset& preset(std::string_view name) {
    for (const auto& candidate : ThemePreset::builtIn())
        if (candidate.name == name) return candidate;
    throw std::runtime_error("no preset " + std::string(name));
}

// Writes the JSON bytes straight under the key, past SavedLook::save, so that a test can store
// looks which the encoder would not produce.
void storeLook(sorvane::platform::UserDefaults& defaults, std::string_view presetName, const nlohmann::json& look) {
    auto text = look.dump();
    defaults.setData("Sorvane.theme.savedLook.v1." + std::string(presetName),
                     std::vector<std::uint8_t>(text.begin(), text.end()));
}

struct AppliedCase {
    const char* name;
    // An empty optional means the key is never written, which is a different case from storing a
    // value of the wrong type.
    std::optional<nlohmann::json> stored;
    const char* expected;
};

class AppliedPreset : public testing::TestWithParam<AppliedCase> {};

TEST_P(AppliedPreset, NamesABuiltInPresetExactly) {
    auto defaults = makeInMemoryDefaults();
    if (GetParam().stored) defaults->set("Sorvane.theme.appliedPreset", *GetParam().stored);
    EXPECT_EQ(appliedThemePreset(defaults.get()).name, GetParam().expected);
}

// Anything but an exact name falls back to "Original": a missing key, "midnight" with a small m,
// and the number 9 all end there, while "Midnight" is found. The lambda turns the name field into
// the test's name, so names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(, AppliedPreset,
                         testing::Values(AppliedCase{"Absent", std::nullopt, "Original"},
                                         AppliedCase{"WrongCase", "midnight", "Original"},
                                         AppliedCase{"Exact", "Midnight", "Midnight"},
                                         AppliedCase{"NotAString", 9, "Original"}),
                         [](const auto& info) { return info.param.name; });

TEST(ThemePresetTable, HoldsNinePresetsInGalleryOrder) {
    std::vector<std::string> names;
    for (const auto& p : ThemePreset::builtIn()) names.push_back(p.name);
    // Comparing whole vectors makes the order part of the contract: adding, renaming or moving a
    // preset fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"Original", "Quiet", "Paper", "Bold", "Calm", "Focus", "Graphite",
                                               "Dusk", "Midnight"}));
    // The first preset's palettes are the slot defaults, so it needs no overrides.
    const auto& original = ThemePreset::builtIn().front();
    EXPECT_EQ(original.setting, ThemeColorsSetting{});
    // Runs the same four checks on the light and the dark palette. "Original" must carry a dark
    // palette, since it is dereferenced to build the second pair.
    for (auto [palette, isDark] : {std::pair{original.palette, false}, std::pair{*original.darkPalette, true}}) {
        EXPECT_EQ(palette.pageBackground, ThemeColorsSetting::hexString(defaultColor(Slot::windowBackground, isDark)));
        EXPECT_EQ(palette.codeBackground, ThemeColorsSetting::hexString(defaultColor(Slot::codeBlockBackground, isDark)));
        EXPECT_EQ(palette.text, ThemeColorsSetting::hexString(defaultColor(Slot::textColor, isDark)));
        EXPECT_EQ(palette.accent, ThemeColorsSetting::hexString(defaultColor(Slot::linkColor, isDark)));
    }
}

TEST(ThemePresetLook, OwnLookOfBold) {
    // The temporary store lives until the end of this statement, which is long enough for load to
    // read it. It is empty, so the look comes from the preset alone.
    auto look = ThemePreset::SavedLook::load(makeInMemoryDefaults().get(), preset("Bold"));
    for (auto scheme : kAllThemeColorSchemes) {
        EXPECT_EQ(look.colors.hex(Slot::windowBackground, scheme), "#FFFFFF");
        EXPECT_EQ(look.colors.hex(Slot::codeBlockBackground, scheme), "#F2F2F2");
        EXPECT_EQ(look.colors.hex(Slot::textColor, scheme), "#1C1C1E");
        EXPECT_EQ(look.colors.hex(Slot::linkColor, scheme), "#007AFF");
        // The palette fills four slots. A slot outside it stays without a value in both schemes,
        // so hex gives an empty result here.
        EXPECT_FALSE(look.colors.hex(Slot::editorBackground, scheme));
    }
    EXPECT_EQ(look.font, DocumentFontSetting::system);
    ReaderLayoutSetting boldDefault;
    boldDefault.boldText = true;
    EXPECT_EQ(look.layout, boldDefault);
    EXPECT_EQ(look.appearance, AppearanceMode::light);
}

TEST(ThemePresetLook, OwnLookOfOriginal) {
    // A null store is accepted and gives the preset's own look, which the later tests use as their
    // reference value.
    auto look = ThemePreset::SavedLook::load(nullptr, preset("Original"));
    EXPECT_EQ(look, (ThemePreset::SavedLook{{}, DocumentFontSetting::system, {}, AppearanceMode::automatic}));
    EXPECT_EQ(ThemePreset::SavedLook::load(nullptr, preset("Paper")).font, DocumentFontSetting::charter);
}

// Pairs the appearance that was saved with the one that load must return for the given preset.
struct FlavourCase {
    const char* name;
    const char* preset;
    AppearanceMode stored;
    AppearanceMode expected;
};

class SavedLookAppearance : public testing::TestWithParam<FlavourCase> {};

TEST_P(SavedLookAppearance, FlavourDecides) {
    auto defaults = makeInMemoryDefaults();
    ThemePreset::SavedLook look;
    // Font and layout must come back as saved whatever the preset is. Only the appearance may be
    // replaced on load.
    look.font = DocumentFontSetting::palatino;
    look.layout.isCustomized = true;
    look.layout.lineSpacing = 1.9;
    look.appearance = GetParam().stored;
    // Saving takes the bare name and loading takes the preset itself, so both must arrive at the
    // same key for the round trip to work.
    ThemePreset::SavedLook::save(look, defaults.get(), GetParam().preset);

    auto loaded = ThemePreset::SavedLook::load(defaults.get(), preset(GetParam().preset));
    EXPECT_EQ(loaded.appearance, GetParam().expected);
    EXPECT_EQ(loaded.font, DocumentFontSetting::palatino);
    EXPECT_EQ(loaded.layout, look.layout);
}

// A dark preset turns a saved light into dark, and a light preset turns a saved dark into light.
// "Original" has no fixed flavour, so its saved dark survives.
INSTANTIATE_TEST_SUITE_P(, SavedLookAppearance,
                         testing::Values(FlavourCase{"DarkPresetOverridesLight", "Quiet", AppearanceMode::light,
                                                     AppearanceMode::dark},
                                         FlavourCase{"LightPresetOverridesDark", "Calm", AppearanceMode::dark,
                                                     AppearanceMode::light},
                                         FlavourCase{"SystemPresetKeepsStored", "Original", AppearanceMode::dark,
                                                     AppearanceMode::dark}),
                         [](const auto& info) { return info.param.name; });

TEST(SavedLookStore, KeyCarriesThePresetName) {
    auto defaults = makeInMemoryDefaults();
    ThemePreset::SavedLook::save({}, defaults.get(), "Calm");
    auto data = defaults->dataValue("Sorvane.theme.savedLook.v1.Calm");
    // Stops the test when the key is missing, because the next line dereferences the result.
    ASSERT_TRUE(data);
    auto json = nlohmann::json::parse(data->begin(), data->end());
    EXPECT_EQ(json["font"], "system");
    EXPECT_EQ(json["appearance"], "automatic");
    // A look without colour overrides is still written with a "values" array, which is then empty,
    // and not with the field left out.
    EXPECT_EQ(json["colors"], nlohmann::json({{"values", nlohmann::json::array()}}));
}

TEST(SavedLookStore, UndecodableLooksAreIgnoredEntirely) {
    // Starts from a look that decodes, so each copy below is broken in one place only. Georgia
    // would show up if part of a broken look leaked through, because the font of "Midnight" itself
    // is the system font.
    const auto valid = encodeSavedLook({{}, DocumentFontSetting::georgia, {}, AppearanceMode::dark});
    auto badFont = valid;
    badFont["font"] = "Helvetica";
    auto noAppearance = valid;
    noAppearance.erase("appearance");
    auto badColors = valid;
    badColors["colors"] = nlohmann::json({{"values", {"light"}}});
    auto badLayout = valid;
    // One missing field inside the nested layout is enough to reject the whole look. The layout
    // does not fall back on its own.
    badLayout["layout"].erase("boldText");

    for (const auto& look : {badFont, noAppearance, badColors, badLayout}) {
        auto defaults = makeInMemoryDefaults();
        storeLook(*defaults, "Midnight", look);
        EXPECT_EQ(ThemePreset::SavedLook::load(defaults.get(), preset("Midnight")),
                  ThemePreset::SavedLook::load(nullptr, preset("Midnight")))
            << look.dump();
    }
    auto defaults = makeInMemoryDefaults();
    // These two bytes are not JSON at all, so load has to absorb the parse failure and return the
    // preset's own look.
    defaults->setData("Sorvane.theme.savedLook.v1.Midnight", {'{', 'x'});
    EXPECT_EQ(ThemePreset::SavedLook::load(defaults.get(), preset("Midnight")).font, DocumentFontSetting::system);
}

TEST(ThemePresetSwitch, RemembersTheLookOfThePresetLeft) {
    auto suite = makeInMemoryDefaults();
    // Marks "Bold" as applied first, because the switch files the current look under the name of
    // the applied preset.
    storeAppliedThemePreset(preset("Bold"), suite.get());
    // The user customises the look while "Bold" is applied.
    ThemeColorsSetting colours;
    colours.setHex("#101112", Slot::textColor, Scheme::light);
    colours.save(suite.get());
    storeDocumentFont(DocumentFontSetting::seravek, suite.get());
    ReaderLayoutSetting{true, true, 1.7, 0, 0, 0}.save(suite.get());
    storeAppearanceMode(AppearanceMode::dark, suite.get());

    // The current look has to be saved under "Bold" before the look of "Calm" replaces it, or the
    // changes above would be lost. The switch also records the new applied name.
    auto calm = switchThemePreset(preset("Calm"), suite.get(), suite.get());
    EXPECT_EQ(calm, ThemePreset::SavedLook::load(nullptr, preset("Calm"))) << "nothing saved for Calm yet";
    EXPECT_EQ(appliedThemePreset(suite.get()).name, "Calm");

    auto bold = switchThemePreset(preset("Bold"), suite.get(), suite.get());
    // Colours, font and layout return as they were when "Bold" was left. The dark appearance saved
    // with them gives way to the preset's own light.
    EXPECT_EQ(bold.colors, colours);
    EXPECT_EQ(bold.font, DocumentFontSetting::seravek);
    EXPECT_EQ(bold.layout, (ReaderLayoutSetting{true, true, 1.7, 0, 0, 0}));
    EXPECT_EQ(bold.appearance, AppearanceMode::light) << "a light preset fixes the appearance";
}

TEST(ThemePresetSwitch, ChoosingTheAppliedPresetGivesTheCurrentLookBack) {
    auto suite = makeInMemoryDefaults();
    storeDocumentFont(DocumentFontSetting::monospace, suite.get());
    storeAppearanceMode(AppearanceMode::dark, suite.get());
    // No applied name is stored, so "Original" counts as applied and is both left and entered. The
    // look must be saved before it is loaded, otherwise the preset's system font would come back
    // instead of monospace.
    auto look = switchThemePreset(preset("Original"), suite.get(), suite.get());
    EXPECT_EQ(look.font, DocumentFontSetting::monospace);
    EXPECT_EQ(look.appearance, AppearanceMode::dark);
}

TEST(ThemePresetEquality, ComparesTheSettingToo) {
    ThemePreset a = preset("Dusk");
    ThemePreset b = a;
    EXPECT_EQ(a, b);
    // Works on a copy, so the shared table stays as it is. Name and palettes still match, which
    // leaves the setting as the only difference.
    b.setting.setHex("#000000", Slot::editorBackground, Scheme::dark);
    EXPECT_NE(a, b);
}

}  // namespace
