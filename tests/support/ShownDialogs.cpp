/*
 * Finds the visible GTK windows that carry a CSS class and presses a dialog's button by its label,
 * so a test can act as the user.
 */
#include "support/ShownDialogs.h"

namespace sorvane::test {

std::vector<GtkWidget*> shownToplevels(const char* cssClass) {
    std::vector<GtkWidget*> shown;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* widget = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        // The list hands out a reference, dropped at once; the returned pointers are borrowed and
        // hold only while the window exists.
        g_object_unref(widget);
        if (gtk_widget_has_css_class(widget, cssClass) && gtk_widget_get_visible(widget)) shown.push_back(widget);
    }
    return shown;
}

GtkWidget* shownToplevel(const char* cssClass) {
    const auto shown = shownToplevels(cssClass);
    return shown.empty() ? nullptr : shown.front();
}

bool pressDialogButton(GtkWidget* dialog, const std::string& label) {
    // The program's alerts give their buttons the first few responses.
    for (int response = 0; response < 8; ++response) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (button && label == gtk_button_get_label(GTK_BUTTON(button))) {
            // Activating the button may close the dialog, so it is not touched again after this.
            gtk_widget_activate(button);
            return true;
        }
    }
    return false;
}

}  // namespace sorvane::test
