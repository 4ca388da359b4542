#pragma once

#include "preview/core/ThemeColorsSetting.h"

#include <gtkmm/widget.h>

#include <string>

namespace sorvane::settings::ui {

/// Installs the settings screens' style sheet on the default display once.
/// Main thread, after GTK is initialised.
void installSettingsStyle();

/// "rgba(r,g,b,a)" of a colour, with locale-independent numbers.
std::string cssColor(const preview::ThemeColor& color);

/// Gives `widget` its own style rules: `css` holds declarations for the
/// widget's own node (replacing those set before).
void setOwnStyle(Gtk::Widget& widget, const std::string& css);

/// Sets the accessible label of `widget`.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

}  // namespace sorvane::settings::ui
