/*
 * Styles the band and decides which points on it count as hits. The constructor loads the shared
 * CSS and puts on the classes; after that GTK asks contains_vfunc about each point, and floating
 * glass narrows the answer to the registered content widget.
 */
#include "document/EditAccessoryContainerView.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::document {

namespace {

void installStyleOnce() {
    static bool installed = false;
    if (installed) return;
    auto display = Gdk::Display::get_default();
    if (!display) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(".edit-accessory { background-color: @headerbar_bg_color; }"
                             ".edit-accessory.floating-glass { background-color: transparent; }");
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Set only after the provider is added, so a call without a display leaves it false and the
    // next construction tries again.
    installed = true;
}

}  // namespace

EditAccessoryContainerView::EditAccessoryContainerView(bool usesFloatingGlass)
    : Gtk::Box(Gtk::Orientation::VERTICAL), usesFloatingGlass_(usesFloatingGlass) {
    installStyleOnce();
    add_css_class("edit-accessory");
    if (usesFloatingGlass_) add_css_class("floating-glass");
    gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "default");
}

void EditAccessoryContainerView::setCursorContentView(Gtk::Widget* content) {
    // Without this, destruction of the earlier content would clear the pointer to the new one.
    contentGone_.disconnect();
    cursorContentView_ = content;
    if (content) contentGone_ = content->signal_destroy().connect([this] { cursorContentView_ = nullptr; });
}

bool EditAccessoryContainerView::contains_vfunc(double x, double y) const {
    if (!usesFloatingGlass_) return Gtk::Box::contains_vfunc(x, y);
    if (!cursorContentView_) return false;
    double cx = 0, cy = 0;
    // The point arrives in the band's coordinates, but contains() expects the content's; a failed
    // translation counts as a miss.
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(gobj()), cursorContentView_->gobj(), x, y, &cx, &cy)) return false;
    return cursorContentView_->contains(cx, cy);
}

}  // namespace sorvane::document
