/*
 * Provides two custom controls: a row of buttons for choosing a text size, and a drawn preview of
 * an appearance mode. Neither stores a setting. The size picker reports a click through onSelect
 * and changes its marking only when setSelection() is called. The appearance preview keeps a
 * selected flag and redraws itself with Cairo, using one miniature-window routine for light, dark
 * and the two halves of automatic.
 */
#include "settings/ui/SettingsControls.h"

#include "settings/ui/SettingsStyle.h"

#include <glibmm/markup.h>

#include <cmath>

namespace sorvane::settings::ui {
namespace {

// Sizes of the "Aa" samples in points, paired by index with preview::kAllTextSizeSettings, so both
// must keep the same order and length.
constexpr int kPointSizes[] = {10, 12, 15};

struct Palette {
    double background, bars, card;
};
constexpr Palette kLight{0.92, 0.75, 1.0};
constexpr Palette kDark{0.15, 0.28, 0.10};

// Adds a closed path and leaves filling, stroking or clipping to the caller. Cairo joins each arc
// to the end of the last with a straight line, which draws the four sides. The new sub-path keeps
// a line from being drawn in from an earlier point.
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r)
{
    cr->begin_new_sub_path();
    cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
    cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
    cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

void grey(const Cairo::RefPtr<Cairo::Context>& cr, double level, double alpha = 1)
{
    cr->set_source_rgba(level, level, level, alpha);
}

// One miniature window of `width` x 52 at the origin.
void miniatureWindow(const Cairo::RefPtr<Cairo::Context>& cr, const Palette& palette, double width, double height)
{
    grey(cr, palette.background);
    cr->rectangle(0, 0, width, height);
    cr->fill();
    // The side column: four bars from 12 down, 4 in.
    grey(cr, palette.bars);
    for (int i = 0; i < 4; ++i) {
        roundedRectangle(cr, 4, 12 + i * 6, 14, 3, 1);
        cr->fill();
    }
    // The content card: 10 free at the top, 3 at the trailing edge and bottom.
    const double cardX = 22, cardY = 10, cardW = width - 22 - 3, cardH = height - 10 - 3;
    grey(cr, palette.card);
    roundedRectangle(cr, cardX, cardY, cardW, cardH, 4);
    cr->fill();
    grey(cr, palette.bars);
    // The bar is 26 wide unless the card is too narrow. An 80 px window has a 55 px card and gets
    // 26; a 40 px half has a 15 px card and gets 15 - 12 = 3.
    roundedRectangle(cr, cardX + 6, cardY + 6, std::min(26.0, cardW - 12), 5, 1);
    cr->fill();
    grey(cr, palette.bars, 0.6);
    for (int i = 0; i < 3; ++i) {
        roundedRectangle(cr, cardX + 6, cardY + 14 + i * 5, cardW - 12, 2, 1);
        cr->fill();
    }
    // The window dots.
    const double dots[3][3] = {{1.0, 0.37, 0.34}, {1.0, 0.75, 0.18}, {0.16, 0.78, 0.25}};
    for (int i = 0; i < 3; ++i) {
        cr->set_source_rgb(dots[i][0], dots[i][1], dots[i][2]);
        // Dots of radius 2 with centres 5.5 apart, at x = 6, 11.5 and 17.
        cr->arc(4 + 2 + i * 5.5, 4 + 2, 2, 0, 2 * M_PI);
        cr->fill();
    }
}

}  // namespace

TextSizePicker::TextSizePicker() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2)
{
    installSettingsStyle();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto& button = buttons_[i];
        const auto size = preview::kAllTextSizeSettings[i];
        auto* label = Gtk::make_managed<Gtk::Label>();
        // Pango markup counts sizes in 1024ths of a point, so 10 pt is written as 10240.
        label->set_markup("<span size=\"" + std::to_string(kPointSizes[i] * 1024) + "\">Aa</span>");
        button.set_child(*label);
        button.add_css_class("text-size-option");
        button.set_size_request(36, 28);
        button.set_tooltip_text(preview::title(size));
        setAccessibleLabel(button, preview::title(size));
        button.signal_clicked().connect([this, size] {
            if (onSelect) onSelect(size);
        });
        append(button);
    }
}

// Uses the enum's numeric value as the index, while the constructor fills the buttons in
// kAllTextSizeSettings order. The two agree only while the enumerators run 0, 1, 2 in that same
// order.
Gtk::Button& TextSizePicker::button(preview::TextSizeSetting size) { return buttons_[static_cast<std::size_t>(size)]; }

void TextSizePicker::setSelection(std::optional<preview::TextSizeSetting> size)
{
    selection_ = size;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // An empty size makes this false for every button, which clears the earlier mark.
        const bool selected = size && preview::kAllTextSizeSettings[i] == *size;
        if (selected)
            buttons_[i].add_css_class("selected");
        else
            buttons_[i].remove_css_class("selected");
        gtk_accessible_update_state(GTK_ACCESSIBLE(buttons_[i].gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    }
}

AppearanceOptionView::AppearanceOptionView(const std::string& title, preview::AppearanceMode mode)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), mode_(mode), caption_(title)
{
    tile_.set_content_width(80);
    tile_.set_content_height(52);
    tile_.set_halign(Gtk::Align::CENTER);
    tile_.set_draw_func(sigc::mem_fun(*this, &AppearanceOptionView::draw));
    caption_.add_css_class("dim-label");
    // The title is escaped because it goes into markup, where a plain "&" or "<" would break
    // parsing.
    caption_.set_markup("<span size=\"10240\">" + Glib::Markup::escape_text(title) + "</span>");
    append(tile_);
    append(caption_);
}

void AppearanceOptionView::setSelected(bool selected)
{
    selected_ = selected;
    // draw() reads the flag only when the tile is painted, so a repaint has to be asked for.
    tile_.queue_draw();
}

void AppearanceOptionView::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    cr->save();
    roundedRectangle(cr, 0, 0, width, height, 5);
    cr->clip();
    switch (mode_) {
    case preview::AppearanceMode::light: miniatureWindow(cr, kLight, width, height); break;
    case preview::AppearanceMode::dark: miniatureWindow(cr, kDark, width, height); break;
    case preview::AppearanceMode::automatic:
        // Each half is a complete window at half width, 40 of 80 px, clipped to its own side. The
        // dark one moves the origin first, since miniatureWindow() draws from 0,0; save and
        // restore keep that shift and the clip from leaking out.
        cr->save();
        cr->rectangle(0, 0, width / 2.0, height);
        cr->clip();
        miniatureWindow(cr, kLight, width / 2.0, height);
        cr->restore();
        cr->save();
        cr->translate(width / 2.0, 0);
        cr->rectangle(0, 0, width / 2.0, height);
        cr->clip();
        miniatureWindow(cr, kDark, width / 2.0, height);
        cr->restore();
        break;
    }
    cr->restore();
    if (selected_) {
        // Along the inside of the frame, so selecting moves nothing.
        cr->set_source_rgb(0.21, 0.52, 0.89);
        cr->set_line_width(2.5);
        // A stroke is centred on its path, so an inset of half the 2.5 line width puts its outer
        // edge exactly on the frame. The radius shrinks by the same 1.25 to stay concentric with
        // the corner of 5.
        roundedRectangle(cr, 1.25, 1.25, width - 2.5, height - 2.5, 5 - 1.25);
        cr->stroke();
    }
}

}  // namespace sorvane::settings::ui
