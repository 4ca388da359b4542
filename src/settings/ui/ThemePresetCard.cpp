/*
 * Builds a button that shows one preset: a sample in its font and colours above its name. The
 * constructor turns the palette into CSS for the labels and the button itself, and measures the
 * name to choose its size. A click only runs the given action; the ring changes when the owner
 * calls setSelected.
 */
#include "settings/ui/ThemePresetCard.h"

#include "settings/core/PresetColorTable.h"
#include "settings/core/PreviewFont.h"
#include "settings/core/ThemeAppearance.h"
#include "settings/ui/SettingsStyle.h"

#include <glibmm/markup.h>
#include <pangomm/attrlist.h>

namespace sorvane::settings::ui {
namespace {

// Multiplies the colour's own alpha, so 0.5 with 0.8 gives 0.4. Text that presetColor cannot turn
// into a colour falls back to the theme's foreground, faded to 0.8 for whatever alpha other than 1
// was asked.
std::string colorOf(const std::string& text, double alpha = 1)
{
    if (auto color = presetColor(text)) {
        color->alpha *= alpha;
        return cssColor(*color);
    }
    return alpha == 1 ? "@theme_fg_color" : "alpha(@theme_fg_color, 0.8)";
}

// The room for a name on a card of the popover's gallery.
constexpr int kNarrowestNameWidth = 54;

}  // namespace

ThemePresetCard::ThemePresetCard(const preview::ThemePreset& preset, std::function<void()> action)
    : preset_(preset)
{
    installSettingsStyle();
    add_css_class("preset-card");
    add_css_class("plain-ring");
    set_hexpand(true);
    set_size_request(-1, 70);

    Pango::FontDescription font;
    font.set_family(previewFontFace(preset.font));
    font.set_size(24 * PANGO_SCALE);
    font.set_weight(preset.boldText ? Pango::Weight::HEAVY : Pango::Weight::SEMIBOLD);
    Pango::AttrList sampleAttributes;
    auto sampleFont = Pango::Attribute::create_attr_font_desc(font);
    sampleAttributes.insert(sampleFont);
    sample_.set_text("Aa");
    sample_.set_attributes(sampleAttributes);
    setOwnStyle(sample_, "color: " + colorOf(preset.palette.text) + ";");

    const std::string shown = displayName(preset);
    // 11 pt, shrunk down to 80 % for a name too long for the narrowest card
    // (the popover's) before it is cut.
    auto layout = name_.create_pango_layout(shown);
    Pango::FontDescription nameFont;
    nameFont.set_size(11 * PANGO_SCALE);
    layout->set_font_description(nameFont);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    // Markup sizes are in 1/1024 point. A name 54 px wide keeps 11264 (11 pt); one of 55 px gets
    // 9011, about 8.8 pt.
    const int nameSize = width > kNarrowestNameWidth ? 11 * 1024 * 8 / 10 : 11 * 1024;
    // The name is escaped because a character such as "&" would otherwise break the markup.
    name_.set_markup("<span size=\"" + std::to_string(nameSize) + "\">" + Glib::Markup::escape_text(shown) + "</span>");
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_max_width_chars(6);
    setOwnStyle(name_, "color: " + colorOf(preset.palette.text, 0.8) + ";");

    stack_.set_valign(Gtk::Align::CENTER);
    stack_.append(sample_);
    stack_.append(name_);
    set_child(stack_);
    setOwnStyle(*this, "background-color: " + colorOf(preset.palette.pageBackground) + ";");
    setAccessibleLabel(*this, shown);
    set_tooltip_text(shown);
    signal_clicked().connect([action = std::move(action)] {
        // Calling an empty std::function would throw, so a card without an action ignores clicks.
        if (action) action();
    });
}

// Exactly one of the two ring classes is set at a time; the constructor starts with "plain-ring"
// to match selected_ being false. The state is also passed on to assistive technologies, which
// cannot see the ring.
void ThemePresetCard::setSelected(bool selected)
{
    selected_ = selected;
    if (selected) {
        add_css_class("selected");
        remove_css_class("plain-ring");
    } else {
        remove_css_class("selected");
        add_css_class("plain-ring");
    }
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

}  // namespace sorvane::settings::ui
