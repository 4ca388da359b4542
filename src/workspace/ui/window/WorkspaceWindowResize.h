#pragma once

#include <gtkmm/window.h>

namespace sorvane::workspace {

/// Gives `window` the size `width` x `height` (as its default size does
/// before it is shown). GTK 4 does not resize a mapped window by itself, so
/// a mapped window is resized through Xlib on X11; elsewhere it keeps its
/// size until it is shown again. Main thread.
void resizeWorkspaceWindow(Gtk::Window& window, int width, int height);

}  // namespace sorvane::workspace
