#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/widget.h>

namespace sorvane::workspace::ui {

// The panes of the settings window made by the model and sync surfaces:
// search and models, summaries, cloud sync, GitHub stars. Each makes a new
// managed widget. Main thread.
Gtk::Widget* modelsPaneSlot(WorkspaceState& state);
Gtk::Widget* summaryPaneSlot(WorkspaceState& state);
Gtk::Widget* syncPaneSlot(WorkspaceState& state);
Gtk::Widget* starsPaneSlot(WorkspaceState& state);

}  // namespace sorvane::workspace::ui
