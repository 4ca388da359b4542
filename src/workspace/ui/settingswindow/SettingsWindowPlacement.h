#pragma once

#include <gtkmm/window.h>

#include <optional>

namespace sorvane::workspace::ui {

struct WorkArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The usable area of the monitor showing `window`, else of the first
/// monitor: the work area on X11 (panels and docks left out), the monitor's
/// geometry elsewhere; nothing without a monitor. Main thread.
std::optional<WorkArea> settingsWorkArea(Gtk::Window& window);

/// Centres `window`, of `size`, on `area` once it is mapped. GTK 4 cannot
/// place windows, so this moves the X11 window through Xlib; on other
/// display servers the compositor places it. Main thread.
void centreWindowWhenMapped(Gtk::Window& window, WorkArea area, int width, int height);

}  // namespace sorvane::workspace::ui
