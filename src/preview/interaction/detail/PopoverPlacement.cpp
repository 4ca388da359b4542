/*
 * Shows a menu as a popover child of a given widget and takes it off again. The parent keeps its
 * current popover under a data key and has a destroy handler carrying that popover; removePopover
 * undoes both and unparents. It is reached from an idle call after closing, from the parent's
 * destruction, and from opening another menu on the same widget.
 */
#include "preview/interaction/detail/PopoverPlacement.h"

#include <gtk/gtk.h>

namespace sorvane::preview::interaction::detail {
namespace {

GdkRectangle pointerRectangle(GtkWidget* widget) {
    GdkRectangle rectangle{gtk_widget_get_width(widget) / 2, gtk_widget_get_height(widget) / 2, 1, 1};
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!surface || !pointer) return rectangle;
    double x = 0, y = 0;
    if (!gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return rectangle;
    double originX = 0, originY = 0;
    // The device position is relative to the surface, while widget coordinates start at the native
    // widget's own origin, so the offset between them is subtracted before translating.
    gtk_native_get_surface_transform(native, &originX, &originY);
    double widgetX = 0, widgetY = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, x - originX, y - originY, &widgetX, &widgetY))
        return rectangle;
    if (widgetX < 0 || widgetY < 0 || widgetX > gtk_widget_get_width(widget) || widgetY > gtk_widget_get_height(widget))
        return rectangle;
    return {static_cast<int>(widgetX), static_cast<int>(widgetY), 1, 1};
}

constexpr const char* kCurrentKey = "sorvane-menu-popover";

void removePopover(GtkWidget* popover) {
    GtkWidget* parent = gtk_widget_get_parent(popover);
    // Removal can be asked for twice, since popping down may emit "closed" and queue the idle call
    // before a direct removal; the later call finds no parent and stops.
    if (!parent) return;
    // Cleared only while the key still names this popover, so a newer one keeps its entry.
    if (g_object_get_data(G_OBJECT(parent), kCurrentKey) == popover) g_object_set_data(G_OBJECT(parent), kCurrentKey, nullptr);
    // Matching by data drops the destroy handler, which would otherwise run later with a pointer
    // to a popover already gone.
    g_signal_handlers_disconnect_by_data(parent, popover);
    gtk_widget_unparent(popover);
}

void unparentWhenClosed(GtkPopover* popover, gpointer) {
    // Unparenting inside the signal would drop the popover while GTK still
    // finishes closing it.
    g_idle_add_once([](gpointer data) {
        removePopover(GTK_WIDGET(data));
        // Gives back the reference taken when the idle call was queued; it keeps the popover valid
        // even if it was unparented in the meantime.
        g_object_unref(data);
    }, g_object_ref(popover));
}

// A web view does not unparent children it did not add itself; an open menu
// left behind would keep its grab with a dangling parent.
void unparentWithParent(GtkWidget*, gpointer popover) {
    gtk_popover_popdown(GTK_POPOVER(popover));
    removePopover(GTK_WIDGET(popover));
}

}  // namespace

GtkWidget* popUpMenuAtPointer(GtkWidget* widget, GMenuModel* model) {
    GtkRoot* root = gtk_widget_get_root(widget);
    if (!root || !GTK_IS_WINDOW(root)) return nullptr;
    if (auto* previous = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), kCurrentKey))) {
        gtk_popover_popdown(GTK_POPOVER(previous));
        removePopover(previous);
    }
    GtkWidget* popover = gtk_popover_menu_new_from_model(model);
    gtk_widget_set_parent(popover, widget);
    g_object_set_data(G_OBJECT(widget), kCurrentKey, popover);
    g_signal_connect(widget, "destroy", G_CALLBACK(unparentWithParent), popover);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    const GdkRectangle at = pointerRectangle(widget);
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    g_signal_connect(popover, "closed", G_CALLBACK(unparentWhenClosed), nullptr);
    gtk_popover_popup(GTK_POPOVER(popover));
    return popover;
}

}  // namespace sorvane::preview::interaction::detail
