/*
 * Finds the desktop area available to the settings window and centres the window in it. The area
 * is read through GDK, while the move talks to the X server directly and is skipped on other
 * display systems. A window that is not mapped yet is moved from a handler that runs once, on its
 * first map.
 */
#include "workspace/ui/settingswindow/SettingsWindowPlacement.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <memory>

namespace sorvane::workspace::ui {

namespace {

// Recent GTK 4 marks its X11 calls as deprecated; the pair of macros silences the warnings for
// this function.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
WorkArea areaOf(GdkMonitor* monitor)
{
    GdkRectangle area{};
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
    } else {
        gdk_monitor_get_geometry(monitor, &area);
    }
    return {area.x, area.y, area.width, area.height};
}
G_GNUC_END_IGNORE_DEPRECATIONS

void moveNow(GtkWidget* widget, int x, int y)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    // The work area is in the desktop's pixels, the X server counts the
    // screen's.
    const int scale = gdk_surface_get_scale_factor(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    // At scale 2, x = 100 becomes 200.
    XMoveWindow(display, gdk_x11_surface_get_xid(surface), x * scale, y * scale);
    // Xlib queues requests, so without the flush the move could wait for later traffic.
    XFlush(display);
}

}  // namespace

std::optional<WorkArea> settingsWorkArea(Gtk::Window& window)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    if (!display) return std::nullopt;
    // A window not yet realized has no surface, and the first monitor is used instead.
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()))) {
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface)) return areaOf(monitor);
    }
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
    // The list hands out a new reference, which is released once the area is read. The monitor
    // found by surface above is borrowed and must not be released.
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    const WorkArea area = areaOf(monitor);
    g_object_unref(monitor);
    return area;
}

void centreWindowWhenMapped(Gtk::Window& window, WorkArea area, int width, int height)
{
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget))) return;
    // On an area 1920 wide starting at 0, a window of 1000 gets x = 460. A window wider than the
    // area starts left of it: 800 and 1000 give -100.
    const int x = area.x + (area.width - width) / 2;
    const int y = area.y + (area.height - height) / 2;
    if (gtk_widget_get_mapped(widget)) {
        moveNow(widget, x, y);
        return;
    }
    // The handler needs its own connection to remove itself, so the connection is shared with it
    // and filled in after connecting. Later maps then leave the window where the user put it.
    auto connection = std::make_shared<sigc::connection>();
    *connection = window.signal_map().connect([widget, x, y, connection] {
        connection->disconnect();
        moveNow(widget, x, y);
    });
}

}  // namespace sorvane::workspace::ui
