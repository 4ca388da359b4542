#pragma once

#include <gtkmm/label.h>

#include <string>

namespace sorvane::workspace::ui {

/// Shows `text` as it stands (never as markup), aligned leading.
void setPlainText(Gtk::Label& label, const std::string& text);
/// Adds about `points` of space between the lines of `label`, whose font is
/// `fontPixels` high, keeping its other attributes.
void setLineSpacing(Gtk::Label& label, double points, double fontPixels = 13);
/// A leading-aligned plain label with the given CSS classes.
Gtk::Label* makePlainLabel(const std::string& text, std::initializer_list<const char*> classes = {});

}  // namespace sorvane::workspace::ui

namespace sorvane::workspace::ui {

/// The name assistive technologies read for `widget`.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

}  // namespace sorvane::workspace::ui
