/*
 * Shows the chooser and turns its later response into one call of `answer`, with a local path or
 * with nothing. The callback and its liveness token wait on the heap until the response handler
 * takes them over and frees them.
 */
#include "document/NativeFileChooser.h"

#include <gtk/gtk.h>

namespace sorvane::document {
namespace {

struct PendingAnswer {
    std::weak_ptr<char> alive;
    std::function<void(std::optional<std::filesystem::path>)> answer;
};

}  // namespace

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void showNativeFileChooser(GtkFileChooserNative* chooser, std::weak_ptr<char> alive,
                           std::function<void(std::optional<std::filesystem::path>)> answer) {
    auto* pending = new PendingAnswer{std::move(alive), std::move(answer)};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* chooser, int response, gpointer data) {
                         std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
                         std::optional<std::filesystem::path> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser))) {
                                 // A location without a local path gives null here, so `answer`
                                 // then gets nothing, just as after a cancel.
                                 if (char* path = g_file_get_path(file)) {
                                     chosen = std::filesystem::path(path);
                                     g_free(path);
                                 }
                                 g_object_unref(file);
                             }
                         }
                         // `chosen` holds its own copy of the path, so the chooser can be released
                         // before `answer` runs.
                         g_object_unref(chooser);
                         if (!pending->alive.expired() && pending->answer) pending->answer(chosen);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace sorvane::document
