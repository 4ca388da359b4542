/*
 * Puts plain text on the clipboard of the given display, or else the default one, if there is one.
 */
#include "workspace/ui/adapters/GdkPasteboard.h"

#include <gdkmm/clipboard.h>

namespace sorvane::workspace {

void GdkPasteboard::setPlainText(std::string_view text)
{
    const auto display = display_ ? display_ : Gdk::Display::get_default();
    if (display) display->get_clipboard()->set_text(Glib::ustring(std::string(text)));
}

}  // namespace sorvane::workspace
