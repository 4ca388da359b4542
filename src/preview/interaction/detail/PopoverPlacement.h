#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _GMenuModel GMenuModel;

namespace sorvane::preview::interaction::detail {

/// Pops up a menu for `model` on `widget` at the pointer's current position
/// (the widget's centre when the pointer is elsewhere). The popover removes
/// itself when it closes. Nothing when the widget is not in a window; the
/// popover otherwise (owned by the widget).
GtkWidget* popUpMenuAtPointer(GtkWidget* widget, GMenuModel* model);

}  // namespace sorvane::preview::interaction::detail
