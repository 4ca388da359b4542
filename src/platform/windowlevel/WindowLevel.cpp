#include "platform/windowlevel/WindowLevel.h"

#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace sorvane::platform {
namespace {

constexpr const char* kLevelKey = "sorvane-window-level";
constexpr const char* kWatchKey = "sorvane-window-level-watched";

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;

WindowLevel storedLevel(GtkWindow* window)
{
    auto value = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kLevelKey));
    return value == 0 ? WindowLevel::normal : static_cast<WindowLevel>(value - 1);
}

/// Adds or removes `_NET_WM_STATE_ABOVE` in the window's `_NET_WM_STATE`
/// property; used before the window manager manages the window.
void writeStateProperty(Display* display, Window xid, Atom above, bool keepAbove)
{
    Atom netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xid, netWmState, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            auto* existing = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (existing[i] != above)
                    atoms.push_back(existing[i]);
            }
        }
        XFree(data);
    }
    if (keepAbove)
        atoms.push_back(above);
    XChangeProperty(display, xid, netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

void applyToSurface(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface))
        return;
    GdkDisplay* gdkDisplay = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    Window xid = gdk_x11_surface_get_xid(surface);
    bool keepAbove = isKeptAbove(storedLevel(window));
    Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    // The property is read by the window manager when it takes the window
    // on; GDK writes it from its own flags just before mapping, so it is
    // written again here. A window already managed gets the client message.
    writeStateProperty(display, xid, above, keepAbove);
    if (!gdk_surface_get_mapped(surface)) {
        XFlush(display);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = keepAbove ? kNetWmStateAdd : kNetWmStateRemove;
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(display, gdk_x11_display_get_xrootwindow(gdkDisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

/// A window manager asks nothing of windows it has not taken on yet, and
/// GDK rewrites `_NET_WM_STATE` from its own flags when it maps a surface;
/// so the level is asked for again each time the manager has taken the
/// window on, which it announces by setting WM_STATE on it.
gboolean onXEvent(GdkX11Display*, const XEvent* event, gpointer windowPointer)
{
    if (event->type != PropertyNotify || event->xproperty.state != PropertyNewValue) return FALSE;
    auto* window = GTK_WINDOW(windowPointer);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || gdk_x11_surface_get_xid(surface) != event->xproperty.window)
        return FALSE;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    if (event->xproperty.atom == XInternAtom(display, "WM_STATE", False)) applyToSurface(window);
    return FALSE;
}

void watchWindowManager(GtkWindow* window)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!GDK_IS_X11_DISPLAY(display)) return;
    g_signal_connect_object(display, "xevent", G_CALLBACK(onXEvent), window, G_CONNECT_DEFAULT);
}

void onRealize(GtkWidget* widget, gpointer) { applyToSurface(GTK_WINDOW(widget)); }

}  // namespace

void setWindowLevel(Gtk::Window& window, WindowLevel level)
{
    GtkWindow* raw = window.gobj();
    g_object_set_data(G_OBJECT(raw), kLevelKey, GINT_TO_POINTER(static_cast<int>(level) + 1));
    if (g_object_get_data(G_OBJECT(raw), kWatchKey) == nullptr) {
        g_object_set_data(G_OBJECT(raw), kWatchKey, GINT_TO_POINTER(1));
        g_signal_connect(raw, "realize", G_CALLBACK(onRealize), nullptr);
        watchWindowManager(raw);
    }
    if (gtk_widget_get_realized(GTK_WIDGET(raw)))
        applyToSurface(raw);
}

WindowLevel windowLevel(const Gtk::Window& window)
{
    return storedLevel(const_cast<GtkWindow*>(window.gobj()));
}

}  // namespace sorvane::platform
