#pragma once

#include <gtkmm/widget.h>

namespace sorvane::document {

/// Call before `page` leaves its parent for another. A web view that leaves
/// its window drops the picture it showed (WebKitGTK lets it go when the
/// view is unrealized) and its web process sends a new one only when
/// something changes: shown again at the size it had, it would stay blank.
/// Each web view in `page` that is realized now is therefore given one frame
/// a pixel shorter the next time it is mapped and laid out, which has its
/// page drawn afresh. Main thread.
void repaintWebViewsOnceShownAgain(Gtk::Widget& page);

}  // namespace sorvane::document
