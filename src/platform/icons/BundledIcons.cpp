/*
 * Puts the program's icon folder on the search path of a display's GTK icon theme. The theme's own
 * path list serves as the record of whether that was done.
 */
#include "platform/icons/BundledIcons.h"

#include "platform/paths/ResourcePaths.h"

#include <gtkmm/icontheme.h>

#include <algorithm>

namespace sorvane::platform {

void addBundledIcons(const Glib::RefPtr<Gdk::Display>& display)
{
    if (!display) return;
    const auto theme = Gtk::IconTheme::get_for_display(display);
    const std::string folder = resourcePath("icons").string();
    const auto paths = theme->get_search_path();
    if (std::find(paths.begin(), paths.end(), folder) != paths.end()) return;
    theme->add_search_path(folder);
}

}  // namespace sorvane::platform
