#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/widget.h>

namespace sorvane::workspace {

/// The title of a sheet window.
std::string workspaceSheetTitle(WorkspaceSheet sheet);
/// The face of `sheet` (managed), or none while the sheet shows only its title.
Gtk::Widget* makeWorkspaceSheetFace(WorkspaceState& state, WorkspaceSheet sheet);

}  // namespace sorvane::workspace
