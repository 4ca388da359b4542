#pragma once

#include <giomm/menu.h>

namespace sorvane::editor::formatting {

// ---- Menus of the formatting commands -----------------------------------------
//
// Menu models whose items run the window's formatting actions
// (win.format-command with the command name, win.heading-command with the
// level), for a Gtk::PopoverMenu or the application's menu. Main thread.

/// The application's Format menu: the inline styles and link, the heading
/// levels, the lists and the block quote.
Glib::RefPtr<Gio::Menu> makeFormatMenu();

/// "Normal Text", then "Heading 1" to "Heading 3".
Glib::RefPtr<Gio::Menu> makeHeadingMenu();
/// "Bulleted List", "Numbered List", "Task List".
Glib::RefPtr<Gio::Menu> makeListMenu();
/// "Block Quote", "Inline Code".
Glib::RefPtr<Gio::Menu> makeMoreFormattingMenu();

}  // namespace sorvane::editor::formatting
