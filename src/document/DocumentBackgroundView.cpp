/*
 * Lays out the preview pane: the web view is placed at the reading column's leading offset, the
 * optional overlay gets the same rectangle, and the widget paints the background around them.
 * Layout and overlay changes only queue an allocation; size_allocate_vfunc() then works out the
 * frame and places both children. Scrolls over the margins are turned into pixels and handed to
 * `scrollOverMargins`.
 */
#include "document/DocumentBackgroundView.h"

#include "document/core/PreviewColumnLayout.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

namespace sorvane::document {

DocumentBackgroundView::DocumentBackgroundView(GtkWidget* webView)
    : Glib::ObjectBase("SorvaneDocumentBackgroundView"), webView_(webView) {
    // A reference of our own, besides the parent's, keeps `webView_` valid until the destructor
    // gives it up after unparenting.
    g_object_ref(webView_);
    gtk_widget_set_parent(webView_, gobj());
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    add_css_class("document-background");
    style_ = Gtk::CssProvider::create();
    get_style_context()->add_provider(style_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // Only scrolls aimed at this widget itself, that is over the margins: the
    // web view takes those over the page.
    scroll->set_propagation_phase(Gtk::PropagationPhase::TARGET);
    // The lambda takes a raw controller pointer: a counted one would make the controller own
    // itself through its handler.
    scroll->signal_scroll().connect(
        [this, controller = scroll.get()](double dx, double dy) {
            if (!scrollOverMargins) return false;
            // Wheel units are steps, so 3 steps become 120 pixels; other units pass unchanged.
            const double factor = controller->get_unit() == Gdk::ScrollUnit::WHEEL ? kPixelsPerWheelStep : 1.0;
            return scrollOverMargins(dx * factor, dy * factor);
        },
        false);
    add_controller(scroll);
}

// GTK expects children to be unparented before their parent is finalized, so both go here.
DocumentBackgroundView::~DocumentBackgroundView() {
    setOverlay(nullptr);
    gtk_widget_unparent(webView_);
    g_object_unref(webView_);
}

void DocumentBackgroundView::setLayout(bool fullWidth, double zoom) {
    if (fullWidth == fullWidth_ && zoom == zoom_) return;
    fullWidth_ = fullWidth;
    zoom_ = zoom;
    queue_allocate();
}

void DocumentBackgroundView::setOverlay(Gtk::Picture* picture) {
    // Must come first: the overlay is owned and deleted on replacement, so passing the current one
    // again would otherwise destroy it.
    if (overlay_ == picture) return;
    if (overlay_) {
        overlay_->unparent();
        delete overlay_;
    }
    overlay_ = picture;
    // Later siblings are drawn on top, so the picture goes right after the web view.
    if (overlay_) overlay_->insert_after(*this, *Glib::wrap(webView_));
    queue_allocate();
}

void DocumentBackgroundView::setBackgroundCss(const std::string& color) {
    style_->load_from_data(color.empty() ? std::string() : ".document-background { background-color: " + color + "; }");
}

Gtk::SizeRequestMode DocumentBackgroundView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void DocumentBackgroundView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                           int& naturalBaseline) const {
    // The web view scrolls its own page: the pane asks for no size of its own.
    minimum = 0;
    natural = 0;
    // -1 tells GTK there is no baseline.
    minimumBaseline = -1;
    naturalBaseline = -1;
}

void DocumentBackgroundView::size_allocate_vfunc(int width, int height, int baseline) {
    const int leading = int(std::lround(PreviewColumnLayout::leadingOffset(width, zoom_, fullWidth_)));
    // The frame runs to the trailing edge: width 800 with leading 150 gives 650. An offset beyond
    // the width gives 0, never a negative width.
    webViewFrame_ = WebViewFrame{leading, 0, std::max(0, width - leading), height};
    if (willPlaceWebView) willPlaceWebView(webViewFrame_);
    GtkAllocation allocation{webViewFrame_.x, webViewFrame_.y, webViewFrame_.width, webViewFrame_.height};
    gtk_widget_size_allocate(webView_, &allocation, baseline);
    if (overlay_) {
        int minimum = 0, natural = 0, minBase = 0, natBase = 0;
        // GTK wants a widget measured before it is allocated; the sizes themselves are not used.
        overlay_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minBase, natBase);
        gtk_widget_size_allocate(GTK_WIDGET(overlay_->gobj()), &allocation, baseline);
    }
}

}  // namespace sorvane::document
