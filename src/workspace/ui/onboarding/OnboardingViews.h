#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/widget.h>

namespace sorvane::workspace::ui {

/// The detail column's view of the welcome route: a new managed widget
/// observing `state` while it exists (`state` must outlive it). Ctrl+O
/// opens the folder chooser while it is in a window. Main thread.
Gtk::Widget* makeWelcomeView(WorkspaceState& state);
/// The detail column's view of the guide route, likewise.
Gtk::Widget* makeGuideView(WorkspaceState& state);

}  // namespace sorvane::workspace::ui
