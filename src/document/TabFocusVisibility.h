#pragma once

#include <gtkmm/widget.h>

namespace sorvane::document {

/// Lets the control that Tab or Shift+Tab brings the keyboard to from inside
/// `content` show its focus ring. GTK shows it when it moves the focus for
/// the key itself, but a web view takes the key and hands the focus on once
/// its page answers, after GTK has settled that the key moved nothing; so
/// the next focus change in the window after such a key is marked as
/// keyboard navigation. Another key or a click in `content` first takes the
/// mark back. Keys and clicks go on as before. Main thread.
void showFocusOnTab(Gtk::Widget& content);

}  // namespace sorvane::document
