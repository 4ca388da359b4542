#pragma once

namespace sorvane::workspace::ui {

/// The settings window's fixed measures, in logical pixels.
inline constexpr int kSettingsWindowWidth = 1060;
inline constexpr int kSettingsWindowHeight = 820;
inline constexpr int kSettingsWindowMinimumWidth = 900;
inline constexpr int kSettingsWindowMinimumHeight = 680;
inline constexpr int kSettingsPaneListMinimumWidth = 210;
inline constexpr int kSettingsPaneListMaximumWidth = 230;
inline constexpr int kSettingsContentMinimumWidth = 620;

struct SettingsWindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const SettingsWindowSize&) const = default;
};

/// The size of the first presentation on a work area of `visibleWidth` ×
/// `visibleHeight`: the full size where it fits with 60 × 70 to spare,
/// smaller otherwise (never below the window's minimum).
SettingsWindowSize settingsWindowFirstSize(int visibleWidth, int visibleHeight);

/// Where the pane list's divider may sit: `position` held within the list's
/// minimum and maximum width.
int clampedPaneListWidth(int position);

}  // namespace sorvane::workspace::ui
