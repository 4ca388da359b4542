/*
 * Stacks the editor and the two bars over the preview in one overlay and works out their top
 * margins. The install and remove methods record bare pointers to widgets owned elsewhere, then
 * call layoutOverlays. Nothing here watches a bar's height or visibility, so whoever changes
 * either must call layoutOverlays again.
 */
#include "document/LayeredContentViewController.h"

#include "document/EditAccessoryContainerView.h"

namespace sorvane::document {

LayeredContentViewController::LayeredContentViewController(ContentViewController::Dependencies preview)
    : preview_(std::make_unique<ContentViewController>(std::move(preview))) {
    overlay_.set_child(preview_->view());
    overlay_.set_hexpand(true);
    overlay_.set_vexpand(true);
}

void LayeredContentViewController::installEditor(Gtk::Widget& editor) {
    if (editor_) return;
    editor_ = &editor;
    editor.set_halign(Gtk::Align::FILL);
    editor.set_valign(Gtk::Align::FILL);
    overlay_.add_overlay(editor);
    layoutOverlays();
}

void LayeredContentViewController::addOverlayView(Gtk::Widget& bar) {
    bar.set_halign(Gtk::Align::FILL);
    bar.set_valign(Gtk::Align::START);
    overlay_.add_overlay(bar);
    // Bars stay above the editor, whichever came first.
    if (editor_) editor_->insert_before(overlay_, bar);
}

void LayeredContentViewController::installFindOverlay(Gtk::Widget& bar) {
    if (bar.get_parent() == &overlay_) return;
    findOverlay_ = &bar;
    bar.signal_destroy().connect([this, &bar] {
        // Another bar may have taken the slot by now; the comparison keeps the old bar's end from
        // clearing the new pointer.
        if (findOverlay_ == &bar) findOverlay_ = nullptr;
    });
    addOverlayView(bar);
    layoutOverlays();
}

void LayeredContentViewController::installFormattingBar(Gtk::Widget& bar) {
    if (bar.get_parent() == &overlay_) return;
    formattingBar_ = &bar;
    bar.signal_destroy().connect([this, &bar] {
        if (formattingBar_ == &bar) formattingBar_ = nullptr;
    });
    addOverlayView(bar);
    layoutOverlays();
}

void LayeredContentViewController::removeFormattingBarOverlay() {
    // The bar may have been moved to another parent, and only a child of this overlay can be
    // removed from it; the pointer is forgotten either way.
    if (formattingBar_ && formattingBar_->get_parent() == &overlay_) overlay_.remove_overlay(*formattingBar_);
    formattingBar_ = nullptr;
    layoutOverlays();
}

int LayeredContentViewController::shownHeight(Gtk::Widget* bar) {
    if (!bar || !bar->get_visible()) return 0;
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    // Asks for the natural height with no width given (-1), so it does not depend on the bar
    // having been allocated yet.
    bar->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

void LayeredContentViewController::layoutOverlays() {
    // A find bar that now sits in another parent takes no room here, though its pointer is still
    // held. With one 40 high, the formatting bar gets a top margin of 40, and under a floating
    // formatting bar the editor gets 40 too.
    const int find = findOverlay_ && findOverlay_->get_parent() == &overlay_ ? shownHeight(findOverlay_) : 0;
    if (findOverlay_) findOverlay_->set_margin_top(0);
    if (formattingBar_) formattingBar_->set_margin_top(find);
    // A floating bar lies over the editor, whose page keeps room at its top
    // for it; a band-shaped one pushes the editor down.
    auto* accessory = dynamic_cast<EditAccessoryContainerView*>(formattingBar_);
    // A bar of another type fails the cast and is treated as a band.
    const int covering = accessory && accessory->usesFloatingGlass() ? 0 : shownHeight(formattingBar_);
    if (editor_) editor_->set_margin_top(std::max(0, find + covering));
}

}  // namespace sorvane::document
