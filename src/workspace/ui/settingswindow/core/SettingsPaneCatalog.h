#pragma once

#include "workspace/state/WorkspaceSettingsPane.h"

#include <string_view>
#include <vector>

namespace sorvane::workspace::ui {

/// The name the pane list shows and searches ("通用", "GitHub 收藏", ...).
std::string_view settingsPaneTitle(WorkspaceSettingsPane pane);
/// The symbolic icon of the desktop's icon theme that stands for the pane.
std::string_view settingsPaneIconName(WorkspaceSettingsPane pane);

/// The panes the list shows for `query`, in declaration order: all of them
/// for an empty query, else those whose title contains the query under ICU
/// case folding (Turkic dotted/dotless i rules when the current locale is
/// Turkish or Azerbaijani). The query is used as typed: never trimmed or
/// split. Any thread.
std::vector<WorkspaceSettingsPane> settingsPanesMatching(std::string_view query);

}  // namespace sorvane::workspace::ui
