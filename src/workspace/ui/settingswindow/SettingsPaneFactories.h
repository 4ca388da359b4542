#pragma once

#include "workspace/state/WorkspaceSettingsPane.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/settingswindow/WorkspaceAppearance.h"

#include <gtkmm/widget.h>

#include <functional>
#include <map>

namespace sorvane::workspace::ui {

/// Makes one pane of the settings window: a new managed widget with fresh
/// local state each call.
using SettingsPaneFactory = std::function<Gtk::Widget*(WorkspaceState&)>;
using SettingsPaneFactories = std::map<WorkspaceSettingsPane, SettingsPaneFactory>;

/// One factory for each of the seven panes; the general pane applies and
/// reads `appearance`, which must outlive the panes.
SettingsPaneFactories standardSettingsPaneFactories(WorkspaceAppearance& appearance);

}  // namespace sorvane::workspace::ui
