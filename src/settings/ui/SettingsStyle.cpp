/*
 * Holds the styling helpers shared by the settings controls. One style sheet is installed for the
 * whole display, and a widget can also carry private rules that rank just above it. Colours become
 * CSS text through cssColor(), whose result can be used in such rules. The last helper sets the
 * name that assistive technology reads for a widget.
 */
#include "settings/ui/SettingsStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <charconv>
#include <cmath>
#include <map>

namespace sorvane::settings::ui {
namespace {

// The selectors are matched by class name alone, so a class renamed here must be renamed where
// widgets add it, such as "text-size-option" and "selected" in TextSizePicker.
constexpr const char* kStyleSheet = R"(
.settings-section-header { font-weight: bold; margin-bottom: 6px; }
.settings-section-footer { margin-top: 6px; }
.settings-row { padding: 8px 12px; min-height: 32px; }
.settings-row-description { font-size: smaller; }
.text-size-option { min-width: 36px; min-height: 28px; padding: 0; border-radius: 6px; background: none; box-shadow: none; border: none; }
.text-size-option.selected { background-color: alpha(currentColor, 0.1); }
.preset-card { min-height: 70px; border-radius: 16px; padding: 0 4px; box-shadow: none; background-image: none; }
.preset-card.plain-ring { border: 1px solid alpha(@theme_fg_color, 0.12); }
.preset-card.selected { border: 2px solid @theme_selected_bg_color; }
.themes-popover-title { font-size: 12pt; font-weight: 600; }
.themes-capsule { background-color: alpha(@theme_fg_color, 0.06); border-radius: 24px; }
.themes-capsule-button { background: none; border: none; box-shadow: none; border-radius: 24px; }
.themes-customize { background-color: alpha(@theme_fg_color, 0.06); border-radius: 23px; min-height: 46px; font-weight: 500; }
.sheet-title { font-size: 13pt; font-weight: 600; }
.sheet-round-button { min-width: 26px; min-height: 26px; padding: 0; border-radius: 13px; }
.sheet-cancel { background-color: alpha(@theme_fg_color, 0.08); }
.sheet-done { background-color: alpha(@theme_fg_color, 0.85); color: @theme_base_color; }
.slider-caption { font-size: 10pt; font-weight: 600; }
.reset-theme { color: #e01b24; }
.reset-theme:disabled { color: alpha(#e01b24, 0.4); }
.settings-sidebar { min-width: 190px; }
)";

// Writes three decimals, 0.5 as "0.500". std::to_chars ignores the locale; a decimal comma would
// split the number into two CSS arguments.
std::string number(double value)
{
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return error == std::errc{} ? std::string(buffer, end) : "0";
}

}  // namespace

void installSettingsStyle()
{
    // Later calls return at once, so any control may call this from its constructor. The first
    // call needs GTK's default display to be open.
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kStyleSheet);
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string cssColor(const preview::ThemeColor& color)
{
    // Clamps before scaling, so 1.2 gives 255, and rounds halves up, so 0.5 gives 127.5 and then
    // 128. Red 1, green 0.5, blue 0 and alpha 0.25 become "rgba(255,128,0,0.250)".
    auto byte = [](double v) { return std::to_string(static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255))); };
    return "rgba(" + byte(color.red) + "," + byte(color.green) + "," + byte(color.blue) + "," +
           number(std::clamp(color.alpha, 0.0, 1.0)) + ")";
}

void setOwnStyle(Gtk::Widget& widget, const std::string& css)
{
    // One provider per widget, kept on the widget itself.
    static const GQuark key = g_quark_from_static_string("sorvane-own-style");
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_qdata(G_OBJECT(widget.gobj()), key));
    if (!provider) {
        provider = gtk_css_provider_new();
        // The provider affects this widget and not its children, which is why the "*" selector
        // below is enough. One step more priority lets it win over the shared sheet.
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        // Hands the reference from gtk_css_provider_new() to the widget, which releases it when it
        // is finalized.
        g_object_set_qdata_full(G_OBJECT(widget.gobj()), key, provider, g_object_unref);
    }
    const std::string rules = "* { " + css + " }";
    // Loading replaces the provider's earlier rules, so each call must pass the full set; a color
    // from one call is gone after a second that sets only a margin.
    gtk_css_provider_load_from_data(provider, rules.c_str(), static_cast<gssize>(rules.size()));
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label)
{
    // The property list is variadic and ends at -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace sorvane::settings::ui
