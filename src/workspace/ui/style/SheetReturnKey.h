#pragma once

#include <gtkmm/window.h>

namespace sorvane::workspace::ui {

/// Whether Return typed in the sheet `window` is for its confirming button:
/// the keyboard focus is nowhere, on a label, or in a one-line text field.
/// A focused button, switch or picker answers Return itself, as Space, and a
/// multi-line editor makes a new line.
bool returnConfirmsSheet(Gtk::Window& window);

}  // namespace sorvane::workspace::ui
