#pragma once

#include <gtkmm/separator.h>

namespace sorvane::document {

/// A thin line between parts of a window, one pixel across, in the theme's
/// separator colour: it follows a switch between the light and the dark
/// appearance by itself. Its length and place come from its container.
/// Main thread.
class HairlineSeparator : public Gtk::Separator {
public:
    explicit HairlineSeparator(Gtk::Orientation orientation = Gtk::Orientation::HORIZONTAL);
};

}  // namespace sorvane::document
