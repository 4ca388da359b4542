#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <string>

namespace sorvane::document {

class DocumentWindowController;

/// The widget of one of the three Open items ("OpenActions", "OpenWith",
/// "OpenInLLM") for `window`'s bar; `willBeInserted` is false for the
/// customisation dialog's copy. Null for any other identifier. Main thread.
std::shared_ptr<Gtk::Widget> makeOpenTargetItem(DocumentWindowController& window, const std::string& identifier,
                                                bool willBeInserted);

}  // namespace sorvane::document
