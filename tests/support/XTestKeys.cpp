/*
 * Sends key events through the X server with an XTEST function looked up at run time. Call
 * haveRealKeyboard() first: pressKey() uses the function pointer and the X display unchecked, and
 * typeText() goes through pressKey().
 */
#include "support/XTestKeys.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <iterator>

namespace sorvane::test {
namespace {

// libXtst's one entry used here, loaded at run time: Debian installs the
// library with GTK but not its development header.
using FakeKeyEvent = int (*)(Display*, unsigned int keycode, int isPress, unsigned long delay);

FakeKeyEvent fakeKeyEvent() {
    // Looked up once, and a null result is kept too. The library stays open, as the pointer is
    // used until the program ends.
    static FakeKeyEvent function = [] {
        void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    }();
    return function;
}

}  // namespace

bool haveRealKeyboard() { return GDK_IS_X11_DISPLAY(gdk_display_get_default()) && fakeKeyEvent(); }

void pressKey(unsigned long key, std::initializer_list<unsigned long> modifiers) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    for (unsigned long modifier : modifiers) fakeKeyEvent()(display, XKeysymToKeycode(display, modifier), True, 0);
    const unsigned code = XKeysymToKeycode(display, key);
    fakeKeyEvent()(display, code, True, 0);
    fakeKeyEvent()(display, code, False, 0);
    // Released in reverse, as a hand would: Control, Shift, V goes up as V, Shift, Control.
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
        fakeKeyEvent()(display, XKeysymToKeycode(display, *modifier), False, 0);
    // Xlib buffers requests; without the flush the keys could stay unsent.
    XFlush(display);
}

void typeText(const std::string& text) {
    for (char c : text) {
        if (c == ' ') {
            pressKey(XK_space);
        } else if (c == '.') {
            pressKey(XK_period);
        } else if (c >= 'A' && c <= 'Z') {
            // A keycode names a key, not a letter's case, so 'C' becomes XK_a + 2 = XK_c with
            // Shift held.
            pressKey(XK_a + (c - 'A'), {XK_Shift_L});
        } else {
            pressKey(static_cast<KeySym>(c));  // Latin-1 keysyms equal their character
        }
    }
}

}  // namespace sorvane::test
