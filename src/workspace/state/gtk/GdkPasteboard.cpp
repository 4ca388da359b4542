/*
 * Puts plain text on the display's clipboard; without a display the call does nothing.
 */
#include "workspace/state/gtk/GdkPasteboard.h"

#include <gdkmm/clipboard.h>

namespace sorvane::workspace {

void GdkPasteboard::setPlainText(std::string_view text)
{
    if (display_) display_->get_clipboard()->set_text(Glib::ustring(std::string(text)));
}

}  // namespace sorvane::workspace
