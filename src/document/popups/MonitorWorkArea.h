#pragma once

#include "document/popups/core/ScreenFrame.h"

#include <gtkmm/window.h>

#include <functional>
#include <optional>

namespace sorvane::document::popups {

/// The usable area of the monitor that shows `window` (the first monitor
/// when `window` is null or not on one yet): the work area on X11, which
/// leaves out panels and docks, else the monitor's geometry. Desktop pixels,
/// as GDK counts them (a screen drawn at twice the size has half as many).
/// Nothing when the display has no monitor. Main thread.
std::optional<ScreenFrame> monitorWorkArea(Gtk::Window* window);

/// Moves `window`'s top left corner to where `origin` puts a frame of the
/// window's size, in desktop pixels (as monitorWorkArea()). GTK 4 cannot place windows, so this is
/// done on X11 only, through Xlib: now, with `expectedSize`, when the window
/// is mapped (a resize may still be on its way), else as soon as it maps,
/// with the size it then has. On other display servers the compositor places
/// the window. Main thread.
void placeWindow(Gtk::Window& window, PixelSize expectedSize, std::function<PixelPoint(PixelSize frame)> origin);

/// The window's frame in desktop pixels (as monitorWorkArea()) when the display server tells it
/// (X11); nothing elsewhere or before the window is mapped.
std::optional<ScreenFrame> windowFrame(Gtk::Window& window);

}  // namespace sorvane::document::popups
