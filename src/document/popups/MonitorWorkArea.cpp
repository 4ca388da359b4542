/*
 * Turns GDK and X server geometry into ScreenFrame values and moves X11 windows to origins that
 * callers compute. Callers deal only in desktop pixels: moveNow() multiplies by the surface's
 * scale factor on the way to Xlib, and windowFrame() divides by it on the way back. A window that
 * is not mapped yet is placed in two stages, waiting first for its map signal and then for a
 * layout with a real size. On other display servers placeWindow() returns without effect and
 * windowFrame() gives nothing.
 */
#include "document/popups/MonitorWorkArea.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace sorvane::document::popups {

namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
std::optional<ScreenFrame> areaOf(GdkMonitor* monitor) {
    GdkRectangle area{};
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
    } else {
        gdk_monitor_get_geometry(monitor, &area);
    }
    return ScreenFrame{double(area.x), double(area.y), double(area.width), double(area.height)};
}
G_GNUC_END_IGNORE_DEPRECATIONS

void moveNow(GtkWidget* widget, PixelPoint origin) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    // A widget has no surface before it is realized, and only an X11 surface has a window id that
    // Xlib can move.
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    // GDK counts in the desktop's pixels, the X server in the screen's.
    const int scale = gdk_surface_get_scale_factor(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    // At scale 2 an origin of (100, 50) is sent as (200, 100).
    XMoveWindow(display, gdk_x11_surface_get_xid(surface), origin.x * scale, origin.y * scale);
    // Xlib buffers requests, so without the flush the move could wait until something else writes
    // to the connection.
    XFlush(display);
}

}  // namespace

std::optional<ScreenFrame> monitorWorkArea(Gtk::Window* window) {
    GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window->gobj())) : gdk_display_get_default();
    if (!display) return std::nullopt;
    if (window) {
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gobj()))) {
            // The monitor is borrowed here and must not be released. When GDK finds none for the
            // surface, the first monitor is used instead.
            if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface)) return areaOf(monitor);
        }
    }
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
    // Unlike the lookup by surface, the list hands out a new reference, which is released once the
    // area has been copied.
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    auto area = areaOf(monitor);
    g_object_unref(monitor);
    return area;
}

void placeWindow(Gtk::Window& window, PixelSize expectedSize, std::function<PixelPoint(PixelSize frame)> origin) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget))) return;
    if (gtk_widget_get_mapped(widget)) {
        moveNow(widget, origin(expectedSize));
        return;
    }
    // A new surface is 1 x 1 when it maps; its first layout gives the size.
    struct Pending {
        GtkWidget* widget;
        std::function<PixelPoint(PixelSize)> origin;
        gulong handler = 0;
    };
    // Shared with the handler itself, so that it can disconnect on the first map. Hiding and
    // showing the window again then does not move it a second time.
    auto connection = std::make_shared<sigc::connection>();
    *connection = window.signal_map().connect([widget, origin = std::move(origin), connection] {
        connection->disconnect();
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
        if (!surface) return;
        // Belongs to the signal connection: the destroy notify below deletes it when the handler
        // is disconnected or the surface goes away.
        auto* pending = new Pending{widget, origin};
        pending->handler = g_signal_connect_data(
            surface, "layout", G_CALLBACK(+[](GdkSurface* surface, int width, int height, gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                // A 1 x 1 layout leaves the handler connected; a following 640 x 480 one places
                // the window.
                if (width <= 1 || height <= 1) return;
                // The running emission still holds the closure, so `pending` stays valid for the
                // next line and is deleted after the handler returns.
                g_signal_handler_disconnect(surface, pending->handler);
                moveNow(pending->widget, pending->origin({width, height}));
            }),
            pending, +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
    });
}

std::optional<ScreenFrame> windowFrame(Gtk::Window& window) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    if (!gtk_widget_get_mapped(widget)) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xid, &attributes)) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame. Translating the window's own (0, 0) to the root gives its place on the screen.
    XTranslateCoordinates(display, xid, attributes.root, 0, 0, &x, &y, &child);
    // Kept as a double so that the divisions keep halves: 1281 screen pixels at scale 2 are 640.5.
    const double scale = gdk_surface_get_scale_factor(surface);
    return ScreenFrame{x / scale, y / scale, attributes.width / scale, attributes.height / scale};
}

}  // namespace sorvane::document::popups
