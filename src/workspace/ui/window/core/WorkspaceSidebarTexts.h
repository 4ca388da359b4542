#pragma once

#include "workspace/library/LibraryPhase.h"
#include "workspace/library/WorkspaceSearchState.h"
#include "workspace/state/WorkspaceRoute.h"
#include "workspace/summaries/SummaryStatus.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane::workspace {

class WorkspaceState;

/// What the sidebar's header and footer read from the state.
struct SidebarFrameInputs {
    WorkspaceRoute route = WorkspaceRoute::welcome;
    bool usingSample = true;
    /// The snapshot's file count, when a snapshot is loaded.
    std::optional<std::int64_t> totalCount;
    LibraryPhase libraryPhase;
    WorkspaceSearchState searchState;
    std::optional<SummaryLibraryProgress> summaryProgress;

    static SidebarFrameInputs of(const WorkspaceState& state);
};

struct SidebarStatusLine {
    std::string text;
    std::string symbol;
    bool operator==(const SidebarStatusLine&) const = default;
};

/// The footer's status: summary progress before indexing before the library
/// phase, for a live library; fixed texts otherwise.
SidebarStatusLine sidebarStatusLine(const SidebarFrameInputs& inputs);
/// "N 个文件" for a live library, else "示例资料".
std::string sidebarCountText(const SidebarFrameInputs& inputs);
/// "已启用" or "可选".
std::string sidebarSyncText(bool syncEnabled);
/// "文件" on the guide, else "文件与概述".
std::string sidebarHeaderTitle(WorkspaceRoute route);

}  // namespace sorvane::workspace
