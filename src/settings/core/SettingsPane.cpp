/*
 * Maps each settings pane to a fixed English raw value and to a localised title; the reverse
 * lookup scans the pane list through the same raw values, so both directions agree.
 */
#include "settings/core/SettingsPane.h"

#include "platform/l10n/Localization.h"

namespace sorvane::settings {

std::string_view rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return "General";
    case SettingsPane::reading: return "Reading";
    // This raw value differs from the enumerator's name, so looking up "theme" finds nothing while
    // "Appearance" finds the pane.
    case SettingsPane::theme: return "Appearance";
    case SettingsPane::privacy: return "Privacy";
    case SettingsPane::about: return "About";
    }
    return {};
}

std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw)
{
    for (auto pane : kAllSettingsPanes)
        if (rawValue(pane) == raw) return pane;
    return std::nullopt;
}

std::string title(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return SV_L10N("General", "Settings pane");
    case SettingsPane::reading: return SV_L10N("Reading", "Settings pane");
    case SettingsPane::theme: return SV_L10N("Appearance", "Settings pane");
    case SettingsPane::privacy: return SV_L10N("Privacy", "Settings pane");
    case SettingsPane::about: return SV_L10N("About", "Settings pane");
    }
    return {};
}

}  // namespace sorvane::settings
