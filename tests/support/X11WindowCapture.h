#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace sorvane::test {

/// The X window of a realised GTK window on an X11 display; 0 when there is
/// none (another backend, or not realised yet).
unsigned long x11WindowID(GtkWidget* window);

/// What the X server shows of `window` now, saved as test-artifacts/`name`
/// (a PNG) in the build tree with ImageMagick's `import`, once the window
/// has drawn two more frames. Unlike a GTK snapshot this holds content drawn
/// by other processes, such as a web view's page. False when the window has
/// no X window or the capture fails.
bool saveX11WindowCapture(GtkWidget* window, const std::string& name);

/// The whole screen of the display in $DISPLAY, saved the same way; it holds
/// popovers too, which a window's own picture leaves out.
bool saveX11ScreenCapture(const std::string& name);

}  // namespace sorvane::test
