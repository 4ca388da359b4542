#pragma once

#include <gtkmm/widget.h>

namespace sorvane::document {

/// Keeps a web view's scroll-edge pocket as wide as the preview pane. The
/// web view shows no such pocket here, so updating finds nothing to follow.
/// Main thread.
class ToolbarPocketSpan {
public:
    void update(Gtk::Widget& /*container*/, Gtk::Widget& /*host*/) {}
};

}  // namespace sorvane::document
