#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <memory>

namespace sorvane::workspace {

/// The detail column of the workspace window for `state`, owned by the
/// caller (managed: its parent takes it). `sheetParent` is the window its
/// sheets attach to.
Gtk::Widget* makeWorkspaceDetailColumn(const std::shared_ptr<WorkspaceState>& state, Gtk::Window& sheetParent);

}  // namespace sorvane::workspace
