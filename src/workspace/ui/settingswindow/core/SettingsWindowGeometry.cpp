#include "workspace/ui/settingswindow/core/SettingsWindowGeometry.h"

#include <algorithm>

namespace sorvane::workspace::ui {

SettingsWindowSize settingsWindowFirstSize(int visibleWidth, int visibleHeight)
{
    // The window cannot shrink below its minimum anyway; asking for less
    // would only leave GTK to pick.
    return {std::max(std::min(visibleWidth - 60, kSettingsWindowWidth), kSettingsWindowMinimumWidth),
            std::max(std::min(visibleHeight - 70, kSettingsWindowHeight), kSettingsWindowMinimumHeight)};
}

int clampedPaneListWidth(int position)
{
    return std::clamp(position, kSettingsPaneListMinimumWidth, kSettingsPaneListMaximumWidth);
}

}  // namespace sorvane::workspace::ui
