#pragma once

#include "preview/interaction/PreviewScrolling.h"

#include <gdk/gdk.h>

#include <optional>

typedef struct _GtkEventController GtkEventController;

namespace sorvane::preview::interaction {

/// Keyboard scrolling of one preview: a key controller in the capture phase
/// of the web view, so its keys never reach the page's own scrolling. Page
/// Up/Down step by a page, Home/End and Ctrl+Home/End, Ctrl+Up/Down go to the
/// document's start and end, Alt+Up/Down to the previous and next heading;
/// every other key (plain arrows, Space, text selection keys, Ctrl+Page
/// Up/Down for tabs) keeps its usual handling. Main thread; `view` and
/// `scrolling` must outlive this object.
class PreviewKeyHandling {
public:
    PreviewKeyHandling(MarkdownWebView& view, PreviewScrolling& scrolling);
    ~PreviewKeyHandling();
    PreviewKeyHandling(const PreviewKeyHandling&) = delete;
    PreviewKeyHandling& operator=(const PreviewKeyHandling&) = delete;

    /// The command of a key press, or nothing when the key is not ours.
    static std::optional<ScrollCommand> scrollCommandForKey(guint keyval, GdkModifierType state);

    /// The controller on the web view (for tests that deliver key presses).
    GtkEventController* controller() const { return controller_; }

private:
    static gboolean keyPressed(GtkEventController*, guint keyval, guint keycode, GdkModifierType state, gpointer data);

    MarkdownWebView& view_;
    PreviewScrolling& scrolling_;
    GtkEventController* controller_ = nullptr;  // owned by the web view
};

}  // namespace sorvane::preview::interaction
