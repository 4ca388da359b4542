#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::settings {

/// The settings window's panes, in sidebar order. The raw value is also the
/// English title.
enum class SettingsPane { general, reading, theme, privacy, about };

inline constexpr std::array<SettingsPane, 5> kAllSettingsPanes = {
    SettingsPane::general, SettingsPane::reading, SettingsPane::theme, SettingsPane::privacy, SettingsPane::about};

/// "General", "Reading", "Appearance", "Privacy", "About".
std::string_view rawValue(SettingsPane pane);
/// The pane of exactly one of the five raw values (case-sensitive).
std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw);
/// The localised title.
std::string title(SettingsPane pane);

}  // namespace sorvane::settings
