/*
 * Supplies the texts, icon names and mode cycle of the appearance controls, and the display names
 * of theme presets. Whether a preset's flavor is system decides between the ordinary text and the
 * fixed-appearance text, in the tooltip and the note alike. Labels are made by putting an already
 * localised title or name into a localised format.
 */
#include "settings/core/ThemeAppearance.h"

#include "platform/l10n/Localization.h"

namespace sorvane::settings {
namespace {

// Fills the single "%@" of a localised format.
std::string filled(std::string format, std::string_view value)
{
    // Replaces only the first placeholder; a translation without one comes back unchanged, so the
    // value is then not shown.
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

}  // namespace

std::string appearanceTitle(preview::AppearanceMode mode)
{
    switch (mode) {
    case preview::AppearanceMode::automatic: return SV_L10N("Automatic", "Appearance mode");
    case preview::AppearanceMode::light: return SV_L10N("Light", "Appearance mode");
    case preview::AppearanceMode::dark: return SV_L10N("Dark", "Appearance mode");
    }
    return {};
}

preview::AppearanceMode nextAppearance(preview::AppearanceMode mode)
{
    switch (mode) {
    case preview::AppearanceMode::automatic: return preview::AppearanceMode::light;
    case preview::AppearanceMode::light: return preview::AppearanceMode::dark;
    case preview::AppearanceMode::dark: return preview::AppearanceMode::automatic;
    }
    // A value outside the enumeration restarts the cycle at automatic.
    return preview::AppearanceMode::automatic;
}

std::string_view appearanceIconName(preview::AppearanceMode mode)
{
    switch (mode) {
    case preview::AppearanceMode::automatic: return "preferences-desktop-appearance-symbolic";
    case preview::AppearanceMode::light: return "weather-clear-symbolic";
    case preview::AppearanceMode::dark: return "weather-clear-night-symbolic";
    }
    return {};
}

bool hasFixedAppearance(const preview::ThemePreset& preset)
{
    // Tests against system rather than for light and dark, so a flavor added later would count as
    // fixed without a change here.
    return preset.flavor != preview::ThemePreset::Flavor::system;
}

std::string fixedAppearanceText()
{
    return SV_L10N("This theme uses a fixed appearance. Choose Original to change it.", "Fixed appearance note");
}

std::string appearanceLabel(preview::AppearanceMode mode)
{
    return filled(SV_L10N("Appearance: %@", "Themes popover appearance button"), appearanceTitle(mode));
}

std::string appearanceTooltip(const preview::ThemePreset& applied, preview::AppearanceMode mode)
{
    // With a fixed preset the mode plays no part in the text.
    return hasFixedAppearance(applied) ? fixedAppearanceText() : appearanceLabel(mode);
}

std::string displayName(const preview::ThemePreset& preset,
                        const std::function<std::string(const std::string& key)>& lookup)
{
    const std::string key = "theme_" + preset.name;
    std::string translated = lookup(key);
    // Getting the key back means there is no translation, and an empty answer is treated the same.
    // For a preset named "Sepia" the key is "theme_Sepia"; if that comes back, the result is
    // "Sepia".
    return translated == key || translated.empty() ? preset.name : translated;
}

std::string displayName(const preview::ThemePreset& preset)
{
    // The key is built at run time, so it is looked up without a context.
    return displayName(preset, [](const std::string& key) {
        return platform::localized(key.c_str(), nullptr);
    });
}

std::string appearanceNote(const preview::ThemePreset& applied)
{
    return hasFixedAppearance(applied)
               ? fixedAppearanceText()
               : SV_L10N("Appearance also applies to Glimpsa previews.", "Theme settings appearance note");
}

std::string currentThemeLine(const preview::ThemePreset& applied)
{
    return filled(SV_L10N("Current theme: %@", "Theme settings footer"), displayName(applied));
}

}  // namespace sorvane::settings
