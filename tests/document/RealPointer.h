#pragma once

typedef struct _GtkWidget GtkWidget;

namespace sorvane::document {
class DocumentWindowController;
}

namespace sorvane::document::test {

// Pointer clicks through the X server (XTEST), so that they reach the
// widgets' own gestures the way a user's clicks do.

/// The display is X11 and the XTEST extension's library loads.
bool haveRealPointer();

/// Moves the pointer to (x, y) of `widget` in `window` and presses and
/// releases `button` (1 primary, 3 secondary) there.
void clickAt(DocumentWindowController& window, GtkWidget* widget, double x, double y, unsigned button = 1);

/// Returns once the X server has handled every click and key sent so far
/// and the program has handled what came of them: what they do has been
/// done, so what they do not do can be checked.
void settleRealInput();

}  // namespace sorvane::document::test
