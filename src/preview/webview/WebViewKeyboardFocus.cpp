#include "preview/webview/WebViewKeyboardFocus.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::preview {

void keepHelpersOutOfFocusChain(WebKitWebView* view) {
    // Dialogs and pickers the view puts up are children too; only text
    // views are the engine's own helpers.
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_TEXT_VIEW(child)) gtk_widget_set_focusable(child, FALSE);
    }
}

}  // namespace sorvane::preview
