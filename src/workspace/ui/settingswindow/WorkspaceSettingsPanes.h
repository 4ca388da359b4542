#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/settingswindow/WorkspaceAppearance.h"

#include <gtkmm/widget.h>

namespace sorvane::workspace::ui {

// The panes of the settings window built here; each call makes a new managed
// widget with fresh local state, observing `state` while it exists. Main thread.

/// "通用": appearance (opens on the appearance in effect), text size (no
/// effect) and the file-tree summaries switch.
Gtk::Widget* makeGeneralPane(WorkspaceState& state, WorkspaceAppearance& appearance);
/// "文件夹": the library folder's name and location, "更换…", and what the
/// application does with the folder.
Gtk::Widget* makeFoldersPane(WorkspaceState& state);
/// "隐私": fixed notes on what the application reads, writes and connects to.
Gtk::Widget* makePrivacyPane();

}  // namespace sorvane::workspace::ui
