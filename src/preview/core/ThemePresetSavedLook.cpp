/*
 * Stores a theme preset's look in the user defaults as JSON text and reads it back. Saving encodes
 * the look and writes its bytes under a key built from an identifier; loading looks under the
 * preset's name, so a look is found again only when it was saved with that name. Whenever the
 * stored data is absent or unusable, loading falls back to the values of the preset itself. The
 * encoder and decoder must agree on the same four JSON keys.
 */
#include "preview/core/ThemePreset.h"

#include <cmath>

namespace sorvane::preview {
namespace {

// Changing this prefix would leave looks stored earlier unreachable, since load looks under the
// current key only.
constexpr std::string_view kSavedLookKeyPrefix = "Sorvane.theme.savedLook.v1.";

std::string savedLookKey(std::string_view presetID) {
    std::string key(kSavedLookKeyPrefix);
    key += presetID;
    return key;
}

// Layout fields other than boldText keep the defaults of SavedLook, because just that one is
// copied from the preset.
ThemePreset::SavedLook ownLook(const ThemePreset& preset) {
    ThemePreset::SavedLook look;
    look.colors = preset.setting;
    look.font = preset.font;
    look.layout.boldText = preset.boldText;
    switch (preset.flavor) {
    case ThemePreset::Flavor::light: look.appearance = AppearanceMode::light; break;
    case ThemePreset::Flavor::dark: look.appearance = AppearanceMode::dark; break;
    case ThemePreset::Flavor::system: look.appearance = AppearanceMode::automatic; break;
    }
    return look;
}

}  // namespace

nlohmann::json encodeSavedLook(const ThemePreset::SavedLook& look) {
    return {
        {"colors", encodeThemeColors(look.colors)},
        {"font", rawValue(look.font)},
        {"layout", encodeReaderLayout(look.layout)},
        {"appearance", rawValue(look.appearance)},
    };
}

// Accepts a look whole or not at all: one missing or unreadable part rejects it, so load never
// mixes stored parts with fallback ones.
std::optional<ThemePreset::SavedLook> decodeSavedLook(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto colors = json.find("colors");
    auto font = json.find("font");
    auto layout = json.find("layout");
    auto appearance = json.find("appearance");
    if (colors == json.end() || font == json.end() || layout == json.end() || appearance == json.end())
        return std::nullopt;
    // get_ref below throws on a value of another type, so the string check has to come first.
    if (!font->is_string() || !appearance->is_string()) return std::nullopt;

    ThemePreset::SavedLook look;
    auto decodedColors = decodeThemeColors(*colors);
    auto decodedFont = documentFontFromRawValue(font->get_ref<const std::string&>());
    auto decodedLayout = decodeReaderLayout(*layout);
    auto decodedAppearance = appearanceModeFromRawValue(appearance->get_ref<const std::string&>());
    if (!decodedColors || !decodedFont || !decodedLayout || !decodedAppearance) return std::nullopt;
    return ThemePreset::SavedLook{std::move(*decodedColors), *decodedFont, *decodedLayout, *decodedAppearance};
}

void ThemePreset::SavedLook::save(const SavedLook& look, platform::UserDefaults* defaults, std::string_view presetID) {
    if (!defaults) return;
    // JSON holds no infinities or NaN, and the library would write null.
    for (double value : {look.layout.lineSpacing, look.layout.characterSpacingPercent, look.layout.wordSpacingPercent,
                         look.layout.marginsPercent})
        if (!std::isfinite(value)) return;
    std::string text;
    // Giving up here leaves an earlier stored look untouched, because setData has not run yet.
    try {
        text = encodeSavedLook(look).dump();
    } catch (const nlohmann::json::exception&) {
        return;  // a colour string that is not UTF-8
    }
    defaults->setData(savedLookKey(presetID), std::vector<std::uint8_t>(text.begin(), text.end()));
}

ThemePreset::SavedLook ThemePreset::SavedLook::load(const platform::UserDefaults* defaults, const ThemePreset& preset) {
    if (defaults) {
        if (auto data = defaults->dataValue(savedLookKey(preset.name))) {
            // With exceptions turned off, malformed text gives a discarded value, which
            // decodeSavedLook rejects because it is not an object.
            auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
            if (auto look = decodeSavedLook(json)) {
                // A light or dark preset overrides the stored appearance, while a system preset
                // keeps it: a stored light look loaded for a dark preset comes back dark.
                if (preset.flavor == Flavor::light) look->appearance = AppearanceMode::light;
                if (preset.flavor == Flavor::dark) look->appearance = AppearanceMode::dark;
                return *look;
            }
        }
    }
    return ownLook(preset);
}

}  // namespace sorvane::preview
