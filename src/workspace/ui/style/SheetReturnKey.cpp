#include "workspace/ui/style/SheetReturnKey.h"

#include <gtk/gtk.h>

namespace sorvane::workspace::ui {

bool returnConfirmsSheet(Gtk::Window& window)
{
    GtkWidget* focus = gtk_window_get_focus(window.gobj());
    // A text entry's focus is on the text widget inside it.
    return !focus || GTK_IS_LABEL(focus) || GTK_IS_TEXT(focus);
}

}  // namespace sorvane::workspace::ui
