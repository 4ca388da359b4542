#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/widget.h>

namespace sorvane::workspace {

// The settings panes and sheet faces of models, summaries, sync and stars.
// Each factory returns a new managed widget over `state` (which outlives it);
// the settings window or sheet window that shows it owns it. A pane starts
// with fresh local values (typed secrets, chosen folders, messages) each time
// it is made. The panes do not scroll themselves; the sheet faces do.

/// "搜索与模型": the three local models, the model folder and the index switches.
Gtk::Widget* makeModelsPane(WorkspaceState& state);
/// "文档概述": summaries on or off, provider, remote service and key, language and length.
Gtk::Widget* makeSummaryPane(WorkspaceState& state);
/// "云端同步": sync switch, remote and identity, token, sync now, automatic sync.
Gtk::Widget* makeSyncPane(WorkspaceState& state);
/// "GitHub 收藏": user name, destination, token and the import.
Gtk::Widget* makeStarsPane(WorkspaceState& state);

/// The restore sheet's face: remote address, local folder, "下载并打开". Escape
/// cancels a running clone and closes the sheet; Return starts the clone.
Gtk::Widget* makeRestoreFromRemoteSheet(WorkspaceState& state);
/// The conflict sheet's face: the pause, its files and the agent task (a
/// demonstration in sample mode).
Gtk::Widget* makeSyncConflictSheet(WorkspaceState& state);

}  // namespace sorvane::workspace
