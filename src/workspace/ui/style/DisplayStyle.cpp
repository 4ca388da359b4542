/*
 * Puts a piece of CSS on the default display through a provider of its own.
 */
#include "workspace/ui/style/DisplayStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <string>

namespace sorvane::workspace::ui {

bool addStyleToDefaultDisplay(std::string_view css)
{
    auto display = Gdk::Display::get_default();
    if (!display) return false;
    // Each call makes another provider, so passing the same text twice adds it twice.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string(css));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
}

}  // namespace sorvane::workspace::ui
