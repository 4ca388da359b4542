#include "RealKeyboard.h"

#include "document/DocumentWindowController.h"
#include "support/MainContextPump.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <chrono>
#include <memory>

namespace sorvane::document::test {
namespace {

// libXtst's one entry used here, loaded at run time: Debian installs the
// library with GTK but not its development header.
using FakeKeyEvent = int (*)(Display*, unsigned int keycode, int isPress, unsigned long delay);

FakeKeyEvent fakeKeyEvent() {
    static FakeKeyEvent function = [] {
        void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    }();
    return function;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    return sorvane::test::pumpUntil(nullptr, done, std::chrono::milliseconds(ms), std::chrono::milliseconds(1));
}

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

}  // namespace

bool haveRealKeyboard() { return GDK_IS_X11_DISPLAY(gdk_display_get_default()) && fakeKeyEvent(); }

void pressKey(unsigned long key, std::initializer_list<unsigned long> modifiers) {
    Display* display = xdisplay();
    for (unsigned long modifier : modifiers) fakeKeyEvent()(display, XKeysymToKeycode(display, modifier), True, 0);
    const unsigned code = XKeysymToKeycode(display, key);
    fakeKeyEvent()(display, code, True, 0);
    fakeKeyEvent()(display, code, False, 0);
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
        fakeKeyEvent()(display, XKeysymToKeycode(display, *modifier), False, 0);
    XFlush(display);
}

void typeText(const std::string& text) {
    for (char c : text) {
        if (c == ' ') {
            pressKey(XK_space);
        } else if (c == '.') {
            pressKey(XK_period);
        } else if (c >= 'A' && c <= 'Z') {
            pressKey(XK_a + (c - 'A'), {XK_Shift_L});
        } else {
            pressKey(static_cast<KeySym>(c));  // Latin-1 keysyms equal their character
        }
    }
}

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
            auto answer = std::make_shared<std::optional<std::string>>();
            editor->evaluate("document.activeElement && document.activeElement.classList.contains('cm-content')",
                             [answer](std::optional<std::string> json) { *answer = json.value_or("failed"); });
            waitUntil([&] { return answer->has_value(); }, 5000);
            return *answer == "true";
        },
        20000);
}

}  // namespace sorvane::document::test
