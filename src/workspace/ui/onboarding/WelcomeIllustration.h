#pragma once

#include <gtkmm/widget.h>

namespace sorvane::workspace::ui {

/// The welcome screen's static picture of the product: a window card with a
/// file list and a document, and a floating search field over its corner.
/// Assistive technologies see one image with its label, none of its texts.
/// A new managed widget. Main thread.
Gtk::Widget* makeWelcomeIllustration();

}  // namespace sorvane::workspace::ui
