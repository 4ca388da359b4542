#pragma once

#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// The sheet over the workspace window: fetching a library from a git
/// remote, or a sync run that stopped and needs the user.
enum class WorkspaceSheet { restore, conflict };

/// "restore" or "conflict".
std::string_view rawValue(WorkspaceSheet sheet);
/// The sheet whose case name is exactly `raw`, else nothing.
std::optional<WorkspaceSheet> workspaceSheetFromRaw(std::string_view raw);

}  // namespace sorvane::workspace
