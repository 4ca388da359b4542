#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

namespace sorvane::workspace::settings_style {

// The plain GTK pieces the panes and sheets are built of: a pane title, a
// card of rows, a row with a fixed label column, a link button and notes.
// Widgets are managed by their parent once appended.

/// The CSS of these pieces, added to the default display once.
void installStyle();

/// Title (24 pt semibold) over subtitle (14 pt, dimmed), then 24 pt of space.
Gtk::Box* paneTitle(const std::string& title, const std::string& subtitle);

/// A rounded card holding rows; append rows with settingRow().
Gtk::Box* group();

/// Appends a row titled `title` to `group` and returns the horizontal box its
/// controls go in; a row that is not `last` is followed by a separator.
Gtk::Box* settingRow(Gtk::Box& group, const std::string& title, int labelWidth, bool last);

/// A link-style button in the accent colour.
Gtk::Button* link(const std::string& title);

/// A wrapped, dimmed label of `points` size (12 or 13 in the panes).
Gtk::Label* note(const std::string& text, int points = 12);

/// The sample-mode note at the bottom of a pane.
Gtk::Label* demoNote(const std::string& text);

/// A label with a CSS class for its size ("size-13", "size-16-semibold", ...).
Gtk::Label* text(const std::string& text, const std::string& cssClass);

/// A horizontal box that takes the free width.
Gtk::Box* spacer();

}  // namespace sorvane::workspace::settings_style
