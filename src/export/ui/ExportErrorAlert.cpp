/*
 * Shows an export error in a GTK message dialog and reports its end through the destroy signal, so
 * that the OK button, a vanishing parent and a direct gtk_window_destroy all lead to the same
 * callback.
 */
#include "export/ui/ExportErrorAlert.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace sorvane::exporting {
namespace {

struct Dismissal {
    std::function<void()> dismissed;
};

}  // namespace

Gtk::Window* presentExportError(Gtk::Window& parent, const ExportError& error, std::function<void()> dismissed)
{
    if (error.cancelled) return nullptr;
    // The message is passed through %s, so percent signs in it are shown as they are.
    GtkWidget* alert = gtk_message_dialog_new(parent.gobj(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                              GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", error.message.c_str());
    g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* dialog, int, gpointer) {
                         gtk_window_destroy(GTK_WINDOW(dialog));
                     }),
                     nullptr);
    g_signal_connect_data(
        alert, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* dismissal = static_cast<Dismissal*>(data);
            // The callback is taken out before it runs, so a repeated destroy signal finds it
            // empty; the holder itself is freed with the signal connection.
            if (auto callback = std::exchange(dismissal->dismissed, nullptr)) callback();
        }),
        new Dismissal{std::move(dismissed)}, [](gpointer data, GClosure*) { delete static_cast<Dismissal*>(data); },
        G_CONNECT_DEFAULT);
    gtk_window_present(GTK_WINDOW(alert));
    return Glib::wrap(GTK_WINDOW(alert));
}

}  // namespace sorvane::exporting
