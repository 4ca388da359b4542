/*
 * Sends real pointer clicks to a GTK widget by turning its coordinates into root window
 * coordinates and faking motion and button events through XTEST. The library is looked up once, on
 * first use. A click is only sent, not awaited, so a test clicks and then calls settleRealInput
 * before it checks the outcome.
 */
#include "RealPointer.h"

#include "document/DocumentWindowController.h"
#include "support/MainContextPump.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

namespace sorvane::document::test {
namespace {

// libXtst's entries used here, loaded at run time: Debian installs the
// library with GTK but not its development header.
struct PointerEntries {
    int (*motion)(Display*, int screen, int x, int y, unsigned long delay) = nullptr;
    int (*button)(Display*, unsigned int button, int isPress, unsigned long delay) = nullptr;
};

const PointerEntries& entries() {
    static const PointerEntries loaded = [] {
        PointerEntries found;
        // The library is not closed again, as the pointers found in it are used until the process
        // ends.
        if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
            found.motion = reinterpret_cast<decltype(found.motion)>(dlsym(library, "XTestFakeMotionEvent"));
            found.button = reinterpret_cast<decltype(found.button)>(dlsym(library, "XTestFakeButtonEvent"));
        }
        return found;
    }();
    return loaded;
}

}  // namespace

bool haveRealPointer() {
    // The display is tested first, so on another backend the library is not even loaded. clickAt
    // calls the entries unchecked and relies on this having returned true.
    return GDK_IS_X11_DISPLAY(gdk_display_get_default()) && entries().motion && entries().button;
}

void clickAt(DocumentWindowController& window, GtkWidget* widget, double x, double y, unsigned button) {
    GtkWidget* native = GTK_WIDGET(window.window().gobj());
    graphene_point_t from = GRAPHENE_POINT_INIT(float(x), float(y)), point;
    if (!gtk_widget_compute_point(widget, native, &from, &point)) return;
    double surfaceX = 0, surfaceY = 0;
    // Widget coordinates start at the window widget, X coordinates at its surface, which may be
    // larger by the client-side shadow.
    gtk_native_get_surface_transform(GTK_NATIVE(native), &surfaceX, &surfaceY);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const Window xwindow = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(native)));
    XRaiseWindow(display, xwindow);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), int(point.x + surfaceX),
                          int(point.y + surfaceY), &rootX, &rootY, &child);
    // Screen -1 means the screen the pointer is on.
    entries().motion(display, -1, rootX, rootY, 0);
    entries().button(display, button, True, 0);
    entries().button(display, button, False, 0);
    XFlush(display);
}

void settleRealInput() {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // Twice: what the first events' handlers ask of the server comes back too.
    for (int round = 0; round < 2; ++round) {
        // Waits until the server has processed the requests; False keeps the events that came back
        // queued, for the drain to dispatch.
        XSync(display, False);
        sorvane::test::drainMainContext();
    }
}

}  // namespace sorvane::document::test
