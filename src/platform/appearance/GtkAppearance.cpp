/*
 * Collects the GTK settings and GTK_THEME for gtkThemeIsDark() and connects a callback to the two
 * settings. The callback receives no value, so it has to call gtkAppearanceIsDark() for the new
 * state.
 */
#include "platform/appearance/GtkAppearance.h"

#include "platform/appearance/DarkThemeName.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include <gtkmm/settings.h>

namespace sorvane::platform {

bool gtkAppearanceIsDark()
{
    auto settings = Gtk::Settings::get_default();
    if (!settings) return false;
    std::optional<std::string_view> fromEnvironment;
    if (const char* value = std::getenv("GTK_THEME")) fromEnvironment = value;
    // Held in a local because the string view passed below must stay valid during the call.
    const Glib::ustring themeName = settings->property_gtk_theme_name().get_value();
    return gtkThemeIsDark(settings->property_gtk_application_prefer_dark_theme().get_value(), fromEnvironment,
                          themeName.raw());
}

void GtkAppearanceWatch::disconnect()
{
    prefersDark.disconnect();
    themeName.disconnect();
}

// Destroying a sigc::connection does not disconnect it, so the caller must call disconnect()
// before anything `changed` refers to goes away.
GtkAppearanceWatch watchGtkAppearance(const std::function<void()>& changed)
{
    GtkAppearanceWatch watch;
    auto settings = Gtk::Settings::get_default();
    if (!settings) return watch;
    watch.prefersDark = settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(changed);
    watch.themeName = settings->property_gtk_theme_name().signal_changed().connect(changed);
    return watch;
}

}  // namespace sorvane::platform
