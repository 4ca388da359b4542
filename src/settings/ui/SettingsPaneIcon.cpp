/*
 * Builds a small sidebar icon from a pane's identity in one of two forms. Panes with a tile get a
 * drawing area as the overlay's child and a small white symbol above it; the others use the themed
 * symbol itself as the child. The choice is made once in the constructor, and drawTile() later
 * paints the background whenever GTK asks for it.
 */
#include "settings/ui/SettingsPaneIcon.h"

#include "settings/ui/SettingsStyle.h"

#include <cmath>

namespace sorvane::settings::ui {
namespace {

struct Gradient {
    double top[3];
    double bottom[3];
};

bool hasTile(SettingsPane pane) { return pane == SettingsPane::reading || pane == SettingsPane::theme; }

// Meant for panes that pass hasTile(): reading gets blue, and any other value falls through to
// near-black. A further tiled pane needs its own case here.
Gradient gradient(SettingsPane pane)
{
    if (pane == SettingsPane::reading) return {{0.20, 0.55, 0.95}, {0.05, 0.30, 0.75}};
    return {{0.25, 0.25, 0.27}, {0.05, 0.05, 0.06}};
}

const char* symbolName(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return "applications-system-symbolic";
    case SettingsPane::reading: return "accessories-text-editor-symbolic";
    case SettingsPane::theme: return "preferences-desktop-appearance-symbolic";
    case SettingsPane::privacy: return "security-high-symbolic";
    case SettingsPane::about: return "help-about-symbolic";
    }
    return "";
}

}  // namespace

SettingsPaneIcon::SettingsPaneIcon(SettingsPane pane) : pane_(pane)
{
    set_size_request(20, 20);
    set_valign(Gtk::Align::CENTER);
    symbol_.set_from_icon_name(symbolName(pane));
    if (hasTile(pane)) {
        tile_.set_content_width(20);
        tile_.set_content_height(20);
        tile_.set_draw_func(sigc::mem_fun(*this, &SettingsPaneIcon::drawTile));
        set_child(tile_);
        symbol_.set_pixel_size(11);
        // The symbolic style makes GTK recolour the icon with the CSS color, which is what turns
        // it white.
        setOwnStyle(symbol_, "color: white; -gtk-icon-style: symbolic;");
        add_overlay(symbol_);
    } else {
        symbol_.set_pixel_size(18);
        set_child(symbol_);
    }
}

void SettingsPaneIcon::drawTile(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    const auto colors = gradient(pane_);
    // The body is 0.6 px shorter than the area to leave room for the shadow: at 20 px it ends at
    // 19.4 and the shadow at 20.
    const double radius = 4.4, x = 0, y = 0, w = width, h = height - 0.6;
    // fill() consumes the current path, so the shape is built again for the shadow and for the
    // body.
    auto path = [&] {
        cr->begin_new_sub_path();
        cr->arc(x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cr->arc(x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cr->arc(x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cr->arc(x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cr->close_path();
    };
    // The shadow: the same shape 0.6 px lower, black at 22 %.
    cr->save();
    cr->translate(0, 0.6);
    path();
    cr->set_source_rgba(0, 0, 0, 0.22);
    cr->fill();
    cr->restore();
    auto fill = Cairo::LinearGradient::create(0, 0, 0, h);
    fill->add_color_stop_rgb(0, colors.top[0], colors.top[1], colors.top[2]);
    fill->add_color_stop_rgb(1, colors.bottom[0], colors.bottom[1], colors.bottom[2]);
    path();
    cr->set_source(fill);
    cr->fill();
}

}  // namespace sorvane::settings::ui
