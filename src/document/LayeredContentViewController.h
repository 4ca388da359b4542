#pragma once

#include "document/ContentViewController.h"

#include <gtkmm/overlay.h>

#include <memory>

namespace sorvane::document {

/// The content pane of a document window: the preview pane, filling it;
/// the source editor above it once edit mode was first entered; and the
/// find bar and the formatting bar laid over the top edge, the formatting
/// bar directly below a shown find bar. The editor's top sits below the
/// shown bars, so no page content hides under them, except under a floating
/// formatting bar (an accessory view with floating glass), which lies over
/// the editor's own top clearance. Main thread.
class LayeredContentViewController {
public:
    explicit LayeredContentViewController(ContentViewController::Dependencies preview);

    Gtk::Widget& view() { return overlay_; }
    ContentViewController& previewViewController() { return *preview_; }

    /// Adds the editor's view above the preview; once per window.
    void installEditor(Gtk::Widget& editor);
    /// Lays `bar` over the top edge as the find bar; nothing when it is
    /// already here.
    void installFindOverlay(Gtk::Widget& bar);
    /// The same for the formatting bar.
    void installFormattingBar(Gtk::Widget& bar);
    /// Takes the formatting bar away; nothing when none is installed.
    void removeFormattingBarOverlay();
    /// Places the bars and the editor for the bars' current heights and
    /// visibility.
    void layoutOverlays();

    Gtk::Widget* findOverlay() const { return findOverlay_; }
    Gtk::Widget* formattingBar() const { return formattingBar_; }

private:
    void addOverlayView(Gtk::Widget& bar);
    static int shownHeight(Gtk::Widget* bar);

    Gtk::Overlay overlay_;
    std::unique_ptr<ContentViewController> preview_;
    Gtk::Widget* editor_ = nullptr;
    Gtk::Widget* findOverlay_ = nullptr;
    Gtk::Widget* formattingBar_ = nullptr;
};

}  // namespace sorvane::document
