#pragma once

#include <gtk/gtk.h>

namespace sorvane::document::popups::test {

/// The first event controller of `type` on `widget`; null when it has none.
inline GtkEventController* findController(GtkWidget* widget, GType type) {
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    GtkEventController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type)) found = controller;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

}  // namespace sorvane::document::popups::test
