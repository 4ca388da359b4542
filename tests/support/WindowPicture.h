#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkTexture GdkTexture;

namespace sorvane::test {

/// The window as drawn now, at its current size; null when GTK has nothing
/// to draw yet (a window whose layout is still due). The caller owns the
/// texture.
GdkTexture* drawWindow(GtkWidget* window);
/// The same for any widget of a shown window, drawn alone at its size; null
/// also when it is in no window.
GdkTexture* drawWidget(GtkWidget* widget);

/// drawWindow() saved as test-artifacts/`name` (a PNG) in the build tree;
/// false when nothing was drawn or saved.
bool saveWindowPicture(GtkWidget* window, const std::string& name);

/// Pumps the default main context until `window` is mapped (when it is
/// shown) and has drawn two more frames, for at most ten seconds each.
void waitForTwoFrames(GtkWidget* window);

/// saveWindowPicture() once the window has drawn two more frames (the
/// default main context is pumped meanwhile, for at most ten seconds).
bool saveScreenshot(GtkWidget* window, const std::string& name);

}  // namespace sorvane::test
