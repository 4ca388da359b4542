#pragma once

#include <gtkmm/window.h>

namespace sorvane::platform {

/// How a window stacks against other programs' windows. Floating and
/// floating-plus-one are both "kept above" here: the desktop offers a single
/// above layer.
enum class WindowLevel { normal, floating, floatingPlusOne };

constexpr bool isKeptAbove(WindowLevel level) { return level != WindowLevel::normal; }

/// Remembers `level` for `window` and applies it: on X11 as the EWMH
/// `_NET_WM_STATE_ABOVE` state (written as a property while the window is not
/// mapped, asked of the window manager by a client message once it is, and
/// again each time it maps); on other display servers, which give clients no
/// say in stacking, only the remembered level changes. Main thread.
void setWindowLevel(Gtk::Window& window, WindowLevel level);

/// The level last set on `window`; normal when none was.
WindowLevel windowLevel(const Gtk::Window& window);

}  // namespace sorvane::platform
