/*
 * Resizes a window through its default size and, once it is mapped on X11, through a direct Xlib
 * request.
 */
#include "workspace/ui/window/WorkspaceWindowResize.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace sorvane::workspace {

void resizeWorkspaceWindow(Gtk::Window& window, int width, int height)
{
    window.set_default_size(width, height);
    if (!window.get_mapped()) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    // Xlib counts device pixels and GTK logical ones: at scale 2, a width of 900 is sent as 1800.
    const int scale = gdk_surface_get_scale_factor(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XResizeWindow(display, gdk_x11_surface_get_xid(surface), unsigned(width * scale), unsigned(height * scale));
    XFlush(display);
}

}  // namespace sorvane::workspace
