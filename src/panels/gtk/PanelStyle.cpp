/*
 * Builds the one style sheet that colours marked rows in the outline and the project navigator,
 * and reloads it when the colour changes. Both entry points share a single process-wide provider.
 */
#include "panels/gtk/PanelStyle.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sorvane::panels {

namespace {

Glib::RefPtr<Gtk::CssProvider>& markedRowProvider()
{
    static Glib::RefPtr<Gtk::CssProvider> provider;
    return provider;
}

std::string markedRowCSS(const std::string& color)
{
    return ".sidebar-outline .outline-selected label, .project-navigator .outline-selected label { color: " + color +
           "; }";
}

}  // namespace

void installPanelStyle()
{
    auto display = Gdk::Display::get_default();
    auto& provider = markedRowProvider();
    // Without a display the provider stays empty, so a later call can still install it.
    if (provider || !display) return;
    provider = Gtk::CssProvider::create();
    provider->load_from_data(markedRowCSS("@theme_selected_bg_color"));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setMarkedRowColor(const std::optional<preview::ThemeColor>& color)
{
    installPanelStyle();
    if (auto& provider = markedRowProvider()) {
        provider->load_from_data(markedRowCSS(color ? cssRGBA(*color) : std::string("@theme_selected_bg_color")));
    }
}

std::string cssRGBA(const preview::ThemeColor& color)
{
    // Out-of-range values are clamped first: 0.5 gives lround(127.5) = 128, and 1.2 gives 255.
    auto channel = [](double value) {
        return std::to_string(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)));
    };
    char alpha[32];
    // to_chars ignores the locale and writes no terminating zero, so written.ptr marks the end.
    const auto written = std::to_chars(alpha, alpha + sizeof alpha, std::clamp(color.alpha, 0.0, 1.0));
    return "rgba(" + channel(color.red) + "," + channel(color.green) + "," + channel(color.blue) + "," +
           std::string(alpha, written.ptr) + ")";
}

}  // namespace sorvane::panels
