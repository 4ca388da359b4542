/*
 * Defines the built-in presets and the switch from one to another. The list is built once and
 * handed out by reference, and a preset's name is what the store remembers. A switch files the
 * current look under the outgoing preset, then fetches the look of the incoming one and records
 * its name.
 */
#include "preview/core/ThemePreset.h"

namespace sorvane::preview {
namespace {

constexpr std::string_view kAppliedPresetKey = "Sorvane.theme.appliedPreset";

// Installs the same four colours for the light and the dark scheme, so such a preset looks alike
// in both. They pass through setHex, which would leave out a palette string that is not valid hex.
ThemePreset makePreset(std::string name, ThemePreset::Flavor flavor, DocumentFontSetting font, bool boldText,
                       ThemePreset::Palette palette, std::optional<ThemePreset::Palette> darkPalette = {}) {
    ThemePreset preset{std::move(name), flavor, font, boldText, std::move(palette), std::move(darkPalette), {}};
    // "Original" shows the slot defaults, so it installs no overrides.
    if (preset.name != "Original") {
        for (auto scheme : kAllThemeColorSchemes) {
            preset.setting.setHex(preset.palette.pageBackground, ThemeColorSlot::windowBackground, scheme);
            preset.setting.setHex(preset.palette.codeBackground, ThemeColorSlot::codeBlockBackground, scheme);
            preset.setting.setHex(preset.palette.text, ThemeColorSlot::textColor, scheme);
            preset.setting.setHex(preset.palette.accent, ThemeColorSlot::linkColor, scheme);
        }
    }
    return preset;
}

std::vector<ThemePreset> buildPresets() {
    using F = ThemePreset::Flavor;
    using Font = DocumentFontSetting;
    // The order matters: the first entry is the fallback of appliedThemePreset.
    return {
        makePreset("Original", F::system, Font::system, false, {"#FFFFFF", "#F5F5F7", "#1D1D1F", "#0066CC"},
                   ThemePreset::Palette{"#1C1C1C", "#2A2828", "#F5F5F7", "#2997FF"}),
        makePreset("Quiet", F::dark, Font::system, false, {"#4A4A4D", "#59595D", "#EBEBF4", "#99B7C4"}),
        makePreset("Paper", F::light, Font::charter, false, {"#EEEDED", "#E3E1E1", "#262626", "#DE4A4F"}),
        makePreset("Bold", F::light, Font::system, true, {"#FFFFFF", "#F2F2F2", "#1C1C1E", "#007AFF"}),
        makePreset("Calm", F::light, Font::georgia, false, {"#FDF6E3", "#F6EDDB", "#313D45", "#A0630F"}),
        makePreset("Focus", F::light, Font::newYork, false, {"#FFFCF5", "#F5F1E4", "#14120B", "#A0630F"}),
        makePreset("Graphite", F::dark, Font::system, false, {"#1D1E1F", "#2E2F30", "#E0E1E0", "#42A2E6"}),
        makePreset("Dusk", F::dark, Font::system, false, {"#0C3742", "#103E49", "#C3CFCC", "#299385"}),
        makePreset("Midnight", F::dark, Font::system, false, {"#363846", "#313343", "#FFFFFF", "#8BE9FD"}),
    };
}

}  // namespace

const std::vector<ThemePreset>& ThemePreset::builtIn() {
    // References into this vector stay valid until the program ends, because it is const and
    // static; appliedThemePreset depends on that.
    static const std::vector<ThemePreset> presets = buildPresets();
    return presets;
}

// A null store, a missing name and a name matching no preset all lead to the first preset,
// "Original".
const ThemePreset& appliedThemePreset(const platform::UserDefaults* defaults) {
    const auto& presets = ThemePreset::builtIn();
    if (defaults) {
        if (auto name = defaults->stringValue(kAppliedPresetKey)) {
            for (const auto& preset : presets)
                if (preset.name == *name) return preset;
        }
    }
    return presets.front();
}

void storeAppliedThemePreset(const ThemePreset& preset, platform::UserDefaults* defaults) {
    if (defaults) defaults->setString(kAppliedPresetKey, preset.name);
}

ThemePreset::SavedLook switchThemePreset(const ThemePreset& chosen, platform::UserDefaults* themeStore,
                                         const platform::UserDefaults* suite) {
    // Has to be read before storeAppliedThemePreset below; afterwards the store would name the
    // chosen preset, and the current look would be filed under the wrong one.
    const ThemePreset& previous = appliedThemePreset(themeStore);
    ThemePreset::SavedLook current{loadThemeColors(themeStore), currentDocumentFont(suite), loadReaderLayout(suite),
                                   currentAppearanceMode(suite)};
    // Saving precedes loading, so choosing the preset already applied loads the look saved just
    // now rather than an older one.
    ThemePreset::SavedLook::save(current, themeStore, previous.name);
    auto look = ThemePreset::SavedLook::load(themeStore, chosen);
    storeAppliedThemePreset(chosen, themeStore);
    return look;
}

}  // namespace sorvane::preview
