/*
 * Supplies the accent colour and installs the shared stylesheet and icons on a display,
 * remembering in a static set which displays already have them.
 */
#include "workspace/ui/style/WorkspaceStyle.h"

#include "platform/icons/BundledIcons.h"
#include "workspace/ui/style/WorkspaceStyleSheet.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <set>

namespace sorvane::workspace::ui {

const Gdk::RGBA& WorkspaceStyle::accent()
{
    static const Gdk::RGBA colour(0.0, 107.0 / 255.0, 230.0 / 255.0, 1.0);
    return colour;
}

void WorkspaceStyle::install(const Glib::RefPtr<Gdk::Display>& display)
{
    // Returning before the set is touched means a call made without a display does not block a
    // later install.
    if (!display) return;
    static std::set<GdkDisplay*> installed;
    // The insert is both test and record: its second member is false for a known display, so
    // repeated widget construction adds no further provider.
    if (!installed.insert(display->gobj()).second) return;
    auto provider = Gtk::CssProvider::create();
    const auto css = workspaceStyleSheet();
    provider->load_from_data(std::string(css));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    platform::addBundledIcons(display);
}

void WorkspaceStyle::installForDefaultDisplay()
{
    install(Gdk::Display::get_default());
}

}  // namespace sorvane::workspace::ui
