/*
 * Gives a document window the X input focus, has its editor page focus itself, and pumps the main
 * context until GTK and the page both confirm it or 20 seconds pass.
 */
#include "RealKeyboard.h"

#include "document/DocumentWindowController.h"
#include "support/MainContextPump.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>

namespace sorvane::document::test {
namespace {

bool waitUntil(const std::function<bool()>& done, int ms) {
    return sorvane::test::pumpUntil(nullptr, done, std::chrono::milliseconds(ms), std::chrono::milliseconds(1));
}

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

}  // namespace

bool focusEditorPage(DocumentWindowController& window) {
    Display* display = xdisplay();
    const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.window().gobj())));
    XRaiseWindow(display, xwindow);
    XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    auto* editor = window.splitViewController().cachedEditorViewController();
    if (!editor) return false;
    editor->focusEditor();
    return waitUntil(
        [&] {
            if (!gtk_window_is_active(GTK_WINDOW(window.window().gobj())) ||
                !gtk_widget_has_focus(GTK_WIDGET(editor->webView())))
                return false;
            // Shared with the callback because the wait below can give up first; a late reply then
            // writes to storage the callback still owns, not to a dead stack frame.
            auto answer = std::make_shared<std::optional<std::string>>();
            editor->evaluate("document.activeElement && document.activeElement.classList.contains('cm-content')",
                             [answer](std::optional<std::string> json) { *answer = json.value_or("failed"); });
            // On a time-out the optional is still empty and compares unequal to "true", so the
            // outer wait asks the page again.
            waitUntil([&] { return answer->has_value(); }, 5000);
            return *answer == "true";
        },
        20000);
}

}  // namespace sorvane::document::test
