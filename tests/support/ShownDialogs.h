#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace sorvane::test {

/// The visible toplevel windows that carry `cssClass`, in the toolkit's order.
std::vector<GtkWidget*> shownToplevels(const char* cssClass);

/// The first of `shownToplevels(cssClass)`, or null.
GtkWidget* shownToplevel(const char* cssClass);

/// Activates the button of the dialog `dialog` labelled `label`; false when
/// none of its response buttons has that label.
bool pressDialogButton(GtkWidget* dialog, const std::string& label);

}  // namespace sorvane::test
