#pragma once

#include "platform/defaults/UserDefaults.h"
#include "preview/core/AppearanceMode.h"
#include "preview/core/ThemeColorsSetting.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::preview {

/// A named, built-in look.
struct ThemePreset {
    /// A light or dark preset fixes the appearance; a system preset follows
    /// the appearance the user chose.
    enum class Flavor { light, dark, system };

    /// The colours the gallery draws a preset's card from.
    struct Palette {
        std::string pageBackground;
        std::string codeBackground;
        std::string text;
        std::string accent;
        bool operator==(const Palette&) const = default;
    };

    /// A user's look for one preset, remembered when switching away from it.
    struct SavedLook {
        ThemeColorsSetting colors;
        DocumentFontSetting font = DocumentFontSetting::system;
        ReaderLayoutSetting layout;
        AppearanceMode appearance = AppearanceMode::automatic;
        bool operator==(const SavedLook&) const = default;

        /// Stores the look's JSON as data under "Sorvane.theme.savedLook.v1."
        /// plus `presetID`. Nothing without a store.
        static void save(const SavedLook& look, platform::UserDefaults* defaults, std::string_view presetID);
        /// The stored look of `preset` with the appearance the preset's
        /// flavour fixes, or, when nothing decodable is stored, the preset's
        /// own look. Never fails.
        static SavedLook load(const platform::UserDefaults* defaults, const ThemePreset& preset);
    };

    /// Display name and identity: the saved look's key suffix and the value
    /// stored as the applied preset.
    std::string name;
    Flavor flavor = Flavor::system;
    DocumentFontSetting font = DocumentFontSetting::system;
    bool boldText = false;
    /// For a system preset, its light colours.
    Palette palette;
    /// The dark colours of a system preset; nothing for the others.
    std::optional<Palette> darkPalette;
    /// The colour overrides that applying the preset installs.
    ThemeColorsSetting setting;

    bool operator==(const ThemePreset&) const = default;

    /// The nine built-in presets in gallery order, built once (thread-safe).
    static const std::vector<ThemePreset>& builtIn();
};

/// The built-in preset named under "Sorvane.theme.appliedPreset" (exact
/// case), else the first one. Never fails.
const ThemePreset& appliedThemePreset(const platform::UserDefaults* defaults);
/// Stores the preset's name as the applied one. Nothing without a store.
void storeAppliedThemePreset(const ThemePreset& preset, platform::UserDefaults* defaults);

/// Steps of applying `chosen` that touch the stores: remembers the current
/// look (colours from `themeStore`; font, layout and appearance from
/// `suite`) as the saved look of the preset applied so far, records `chosen`
/// as applied, and answers the look to apply for it, which the caller then
/// stores and shows. `themeStore` is the shared suite, or the standard
/// defaults without one; either store may be null.
ThemePreset::SavedLook switchThemePreset(const ThemePreset& chosen, platform::UserDefaults* themeStore,
                                         const platform::UserDefaults* suite);

/// The JSON form of a saved look: "colors", "font", "layout", "appearance".
nlohmann::json encodeSavedLook(const ThemePreset::SavedLook& look);
/// Every key is required; an unknown font or appearance, or colours or a
/// layout that do not decode, fail the whole look.
std::optional<ThemePreset::SavedLook> decodeSavedLook(const nlohmann::json& json);

}  // namespace sorvane::preview
