#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <string>

namespace sorvane::document {

class DocumentWindowController;

/// The widget of one of the three Open items ("OpenActions", "OpenWith",
/// "OpenInLLM") for `window`'s bar, or, with `willBeInserted` false, the
/// customisation dialog's picture of it. Null for any other identifier, and
/// for Open in LLM while no AI app is installed. Main thread.
std::shared_ptr<Gtk::Widget> makeOpenTargetItem(DocumentWindowController& window, const std::string& identifier,
                                                bool willBeInserted);

}  // namespace sorvane::document
