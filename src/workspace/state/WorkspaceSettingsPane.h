#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// The pane the settings window shows.
enum class WorkspaceSettingsPane { general, folders, search, summaries, sync, stars, privacy };

inline constexpr std::array<WorkspaceSettingsPane, 7> kAllWorkspaceSettingsPanes = {
    WorkspaceSettingsPane::general, WorkspaceSettingsPane::folders, WorkspaceSettingsPane::search,
    WorkspaceSettingsPane::summaries, WorkspaceSettingsPane::sync, WorkspaceSettingsPane::stars,
    WorkspaceSettingsPane::privacy};

/// The case name.
std::string_view rawValue(WorkspaceSettingsPane pane);
/// The pane whose case name is exactly `raw`, else nothing.
std::optional<WorkspaceSettingsPane> workspaceSettingsPaneFromRaw(std::string_view raw);

}  // namespace sorvane::workspace
