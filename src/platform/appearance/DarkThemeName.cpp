/*
 * Works on plain values without calling GTK, testing the variant preference first and the theme
 * names after it.
 */
#include "platform/appearance/DarkThemeName.h"

namespace sorvane::platform {

bool gtkThemeIsDark(bool prefersDarkVariant, std::optional<std::string_view> themeFromEnvironment,
                    std::string_view themeName)
{
    if (prefersDarkVariant) return true;
    // A set variable decides alone: "Adwaita" here gives false even if `themeName` is
    // "Adwaita-dark".
    if (themeFromEnvironment) {
        return themeFromEnvironment->ends_with("-dark") || themeFromEnvironment->ends_with("-Dark") ||
               themeFromEnvironment->ends_with(":dark");
    }
    return themeName.ends_with("-dark") || themeName.ends_with("-Dark");
}

}  // namespace sorvane::platform
