#pragma once

#include <functional>

#include <sigc++/connection.h>

namespace sorvane::platform {

/// Whether the application is drawn in the dark look now, as GTK and its web
/// views see it: gtkThemeIsDark() of the default GTK settings and the
/// GTK_THEME variable. False without a display. Main thread.
bool gtkAppearanceIsDark();

/// The connections that report a change of what gtkAppearanceIsDark() reads.
struct GtkAppearanceWatch {
    sigc::connection prefersDark;
    sigc::connection themeName;
    void disconnect();
};

/// Runs `changed` whenever the preference for the dark variant or the theme
/// name of the default GTK settings changes. Nothing without a display.
GtkAppearanceWatch watchGtkAppearance(const std::function<void()>& changed);

}  // namespace sorvane::platform
