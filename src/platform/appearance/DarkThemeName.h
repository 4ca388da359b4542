#pragma once

#include <optional>
#include <string_view>

namespace sorvane::platform {

/// Whether GTK's theme settings give the dark look, read as WebKitGTK reads
/// them for a page's prefers-color-scheme (so that what the application
/// paints behind a page matches the palette the page chose): the
/// application prefers the dark variant; or else the theme GTK_THEME names,
/// when it is set, ends in "-dark", "-Dark" or ":dark"; or else, without
/// GTK_THEME, the settings' theme name ends in "-dark" or "-Dark".
bool gtkThemeIsDark(bool prefersDarkVariant, std::optional<std::string_view> themeFromEnvironment,
                    std::string_view themeName);

}  // namespace sorvane::platform
