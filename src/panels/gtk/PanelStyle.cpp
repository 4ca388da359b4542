#include "panels/gtk/PanelStyle.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::panels {

void installPanelStyle()
{
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".sidebar-outline .outline-selected label, .project-navigator .outline-selected label "
                        "{ color: @theme_selected_bg_color; }");
    Gtk::StyleContext::add_provider_for_display(display, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace sorvane::panels
