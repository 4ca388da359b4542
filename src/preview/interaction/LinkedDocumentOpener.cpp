/*
 * Attaches a shared opener to a GTK window as object data, so the window keeps it alive and code
 * that has the window can fetch it.
 */
#include "preview/interaction/LinkedDocumentOpener.h"

#include <gtk/gtk.h>

namespace sorvane::preview::interaction {
namespace {

constexpr const char* kKey = "sorvane-linked-document-opener";

}  // namespace

void LinkedDocumentOpener::install(GtkWindow* window, std::shared_ptr<LinkedDocumentOpener> opener) {
    if (!window) return;
    if (!opener) {
        g_object_set_data(G_OBJECT(window), kKey, nullptr);
        return;
    }
    // Object data holds a plain pointer, so the shared_ptr is boxed on the heap. GObject runs the
    // deleter when the entry is replaced, removed or dropped with the window.
    g_object_set_data_full(G_OBJECT(window), kKey, new std::shared_ptr<LinkedDocumentOpener>(std::move(opener)),
                           [](gpointer data) { delete static_cast<std::shared_ptr<LinkedDocumentOpener>*>(data); });
}

std::shared_ptr<LinkedDocumentOpener> LinkedDocumentOpener::forWindow(GtkWindow* window) {
    if (!window) return nullptr;
    auto* stored = static_cast<std::shared_ptr<LinkedDocumentOpener>*>(g_object_get_data(G_OBJECT(window), kKey));
    return stored ? *stored : nullptr;
}

}  // namespace sorvane::preview::interaction
