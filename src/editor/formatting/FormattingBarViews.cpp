/*
 * Supplies the look and the parts of the formatting bar: flat buttons, the rounded group that
 * holds them, an icon pair and the heading button. The button helper and the group's constructor
 * both call the style installer first, so whichever runs first loads the style sheet and icons,
 * and later calls return at once. The heading button puts its text and chevron into one inner box
 * and sizes itself from what that box measures, so every title change goes through the same method
 * that measures.
 */
#include "editor/formatting/FormattingBarViews.h"

#include "editor/formatting/core/FormattingBarState.h"
#include "platform/icons/BundledIcons.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::editor::formatting {
namespace {

// Classes are tied to the code by name alone: renaming one here means renaming it in the
// add_css_class calls too. The format-heading-0 to format-heading-6 names are put together from a
// number in the heading picker, so a search for the full name won't find that use. The colours
// written with @ come from the theme and follow its light and dark variants.
constexpr const char* kStyle = R"css(
.formatting-glass {
  border-radius: 14px;
  min-height: 28px;
  background-color: alpha(@window_bg_color, 0.94);
  border: 1px solid alpha(@borders, 0.9);
  box-shadow: 0 1px 4px alpha(black, 0.14);
}
.formatting-glass > button.formatting-button {
  min-height: 26px;
  min-width: 0;
  padding: 0 4px;
  margin: 0;
  border-radius: 13px;
}
button.formatting-button.formatting-active { color: @accent_color; }
.format-heading-0 { font-size: 13px; }
.format-heading-1 { font-size: 22px; font-weight: bold; }
.format-heading-2 { font-size: 20px; font-weight: bold; }
.format-heading-3 { font-size: 17px; font-weight: bold; }
.format-heading-4 { font-size: 15px; font-weight: bold; }
.format-heading-5 { font-size: 13px; font-weight: bold; }
.format-heading-6 { font-size: 12px; font-weight: bold; }
.formatting-heading-title { font-size: 13px; font-weight: 500; }
.format-choice-list { padding: 8px; }
.format-choice-header { font-size: 11px; opacity: 0.6; margin-bottom: 4px; }
button.format-choice-row { padding: 0 8px; border-radius: 5px; min-height: 0; font-size: 13px; }
button.format-choice-row:hover { background-color: alpha(currentColor, 0.08); }
.format-choice-secondary { opacity: 0.6; }
.code-language-filter { border-radius: 12px; padding: 0 7px; min-height: 24px; font-size: 12px;
  background-color: alpha(currentColor, 0.05); }
.code-language-filter > text { background: none; }
.code-language-section-title { font-size: 11px; opacity: 0.6; padding: 3px 4px 0 4px; }
button.code-language-row { padding: 0 6px 0 18px; border-radius: 4px; min-height: 22px; font-size: 13px; }
button.code-language-row:hover { background-color: alpha(currentColor, 0.08); }
.code-language-glyph { font-family: monospace; font-size: 11px; opacity: 0.6; }
.code-language-empty { font-size: 12px; opacity: 0.6; padding: 8px; }
.link-format-form { padding: 16px; font-size: 13px; }
.link-format-form entry { min-height: 24px; }
)css";

}  // namespace

void installFormattingStyle() {
    static bool installed = false;
    if (installed) return;
    auto display = Gdk::Display::get_default();
    // Without a display nothing is installed and the flag stays false, so a later call tries
    // again. The flag is set only after the provider and the icons are in place.
    if (!display) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kStyle);
    // Application priority ranks above the theme and below the user's own style sheet.
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The quote and code symbols are our own: the icon theme has none.
    platform::addBundledIcons(display);
    installed = true;
}

void configureFormattingButton(Gtk::Button& button, const std::string& toolTip, int width) {
    installFormattingStyle();
    button.add_css_class("flat");
    button.add_css_class("formatting-button");
    button.set_has_frame(false);
    // A click leaves the keyboard focus where it was, so pressing the button does not take it away
    // from the text being edited.
    button.set_focus_on_click(false);
    button.set_tooltip_text(toolTip);
    // The argument list is variadic: property, value, then -1 as the end mark, which must stay
    // last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, toolTip.c_str(), -1);
    // 28 - 2 = 26, the same as the button's min-height in the style sheet, so the two change
    // together. A size request is a lower bound: content wider than `width` still makes the button
    // grow.
    button.set_size_request(width, kFormattingControlHeight - 2);
    button.set_valign(Gtk::Align::CENTER);
}

// The pointers are dereferenced unchecked, so none may be null, and a widget that already has a
// parent can't be appended.
FormattingGlassView::FormattingGlassView(const std::vector<Gtk::Widget*>& views)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    installFormattingStyle();
    add_css_class("formatting-glass");
    set_size_request(-1, kFormattingControlHeight);
    // Setting this explicitly, even to false, stops GTK from deriving it from the children;
    // otherwise one expanding child would stretch the whole group.
    set_hexpand(false);
    set_valign(Gtk::Align::CENTER);
    gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "default");
    for (auto* view : views) append(*view);
}

// Every widget here is managed, so the caller has to add the returned box to a parent, which then
// owns it. Only the second icon is forced to 8 pixels; the first keeps its default size.
Gtk::Box* joinedImage(const std::string& firstIcon, const std::string& secondIcon, int spacing) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    auto* first = Gtk::make_managed<Gtk::Image>();
    first->set_from_icon_name(firstIcon);
    auto* second = Gtk::make_managed<Gtk::Image>();
    second->set_from_icon_name(secondIcon);
    second->set_pixel_size(8);
    first->set_valign(Gtk::Align::CENTER);
    second->set_valign(Gtk::Align::CENTER);
    box->append(*first);
    box->append(*second);
    box->set_halign(Gtk::Align::CENTER);
    return box;
}

FormattingHeadingButton::FormattingHeadingButton() {
    title_.add_css_class("formatting-heading-title");
    chevron_.set_from_icon_name("pan-down-symbolic");
    chevron_.set_pixel_size(8);
    content_.set_halign(Gtk::Align::CENTER);
    content_.set_valign(Gtk::Align::CENTER);
    content_.append(title_);
    content_.append(chevron_);
    set_child(content_);
    // Comes last because it measures the box, which must already hold both the title and the
    // chevron.
    applyHeadingTitle(0);
}

void FormattingHeadingButton::applyHeadingTitle(int level) {
    level_ = level;
    title_.set_text(headingTitle(level));
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    // The new text has to be set before this, or the width would fit the old title. -1 means no
    // limit on the height; only the natural width is used, the other results are just required by
    // the call. The new request replaces the former one, so a shorter title can narrow the button
    // again.
    content_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    set_size_request(headingButtonWidth(natural), kFormattingControlHeight - 2);
}

}  // namespace sorvane::editor::formatting
