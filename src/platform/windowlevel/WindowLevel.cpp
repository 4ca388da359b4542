#include "platform/windowlevel/WindowLevel.h"

#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace sorvane::platform {
namespace {

constexpr const char* kLevelKey = "sorvane-window-level";
constexpr const char* kMapHandlerKey = "sorvane-window-level-map-handler";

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
    if (!gdk_surface_get_mapped(surface)) {
        writeStateProperty(display, xid, above, keepAbove);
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

void onSurfaceMapped(GdkSurface* surface, GParamSpec*, gpointer windowPointer)
{
    if (gdk_surface_get_mapped(surface))
        applyToSurface(GTK_WINDOW(windowPointer));
}

/// GDK rewrites `_NET_WM_STATE` from its own flags when it maps a surface, so
/// the level is asked for again after every map.
void onRealize(GtkWidget* widget, gpointer)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (surface == nullptr)
        return;
    g_signal_connect_object(surface, "notify::mapped", G_CALLBACK(onSurfaceMapped), widget, G_CONNECT_DEFAULT);
    applyToSurface(GTK_WINDOW(widget));
}

}  // namespace

void setWindowLevel(Gtk::Window& window, WindowLevel level)
{
    GtkWindow* raw = window.gobj();
    g_object_set_data(G_OBJECT(raw), kLevelKey, GINT_TO_POINTER(static_cast<int>(level) + 1));
    if (g_object_get_data(G_OBJECT(raw), kMapHandlerKey) == nullptr) {
        g_object_set_data(G_OBJECT(raw), kMapHandlerKey, GINT_TO_POINTER(1));
        g_signal_connect(raw, "realize", G_CALLBACK(onRealize), nullptr);
        if (gtk_widget_get_realized(GTK_WIDGET(raw))) {
            GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(raw));
            g_signal_connect_object(surface, "notify::mapped", G_CALLBACK(onSurfaceMapped), raw,
                                    G_CONNECT_DEFAULT);
        }
    }
    if (gtk_widget_get_realized(GTK_WIDGET(raw)))
        applyToSurface(raw);
}

WindowLevel windowLevel(const Gtk::Window& window)
{
    return storedLevel(const_cast<GtkWindow*>(window.gobj()));
}

}  // namespace sorvane::platform
