/*
 * Derives the sidebar's header and footer texts from a plain copy of the state values they depend
 * on. `SidebarFrameInputs::of` takes that copy, and the text functions work on it without touching
 * the state again. Whether the library is live decides between real figures and fixed texts.
 */
#include "workspace/ui/window/core/WorkspaceSidebarTexts.h"

#include "workspace/state/WorkspaceState.h"

#include <algorithm>

namespace sorvane::workspace {

namespace {

bool isLive(const SidebarFrameInputs& inputs) { return !inputs.usingSample && inputs.totalCount.has_value(); }

}  // namespace

SidebarFrameInputs SidebarFrameInputs::of(const WorkspaceState& state)
{
    SidebarFrameInputs inputs;
    inputs.route = state.route.get();
    inputs.usingSample = state.usingSample.get();
    // Without a snapshot the count stays empty, and `isLive` then treats the library like the
    // sample one.
    if (const auto& snapshot = state.libraryTree.get()) inputs.totalCount = snapshot->totalCount;
    inputs.libraryPhase = state.libraryPhase.get();
    inputs.searchState = state.searchState.get();
    inputs.summaryProgress = state.summaryLibraryProgress.get();
    return inputs;
}

SidebarStatusLine sidebarStatusLine(const SidebarFrameInputs& inputs)
{
    if (!isLive(inputs)) {
        return {inputs.route == WorkspaceRoute::guide ? "文件已就绪" : "概述已更新", "checkmark"};
    }
    if (inputs.summaryProgress) {
        // 3 pending and 2 running show as 5. At zero the finished progress is passed over and
        // indexing or the phase is shown.
        const std::int64_t busy = inputs.summaryProgress->pending + inputs.summaryProgress->running;
        if (busy > 0) return {"概述生成中 " + std::to_string(busy), "text.alignleft"};
    }
    if (const auto* indexing = std::get_if<WorkspaceSearchState::Indexing>(&inputs.searchState.value)) {
        // The total is raised to at least 1, so an index that has no total yet reads 0/1 instead
        // of 0/0.
        return {"索引中 " + std::to_string(indexing->completed) + "/" +
                    std::to_string(std::max<std::int64_t>(indexing->total, 1)),
                "magnifyingglass"};
    }
    switch (inputs.libraryPhase.kind) {
    case LibraryPhase::Case::lostAccess:
        return {"需要重新选择文件夹", "exclamationmark.triangle"};
    case LibraryPhase::Case::failed:
        return {"暂时无法读取", "exclamationmark.triangle"};
    case LibraryPhase::Case::scanning:
        return {"正在扫描…", "arrow.triangle.2.circlepath"};
    case LibraryPhase::Case::empty:
        return {"没有可显示的文件", "checkmark"};
    case LibraryPhase::Case::idle:
    case LibraryPhase::Case::ready:
        break;
    }
    return {"文件已就绪", "checkmark"};
}

std::string sidebarCountText(const SidebarFrameInputs& inputs)
{
    if (!isLive(inputs)) return "示例资料";
    // `isLive` has made sure the count is present, so the dereference holds.
    return std::to_string(*inputs.totalCount) + " 个文件";
}

std::string sidebarSyncText(bool syncEnabled) { return syncEnabled ? "已启用" : "可选"; }

std::string sidebarHeaderTitle(WorkspaceRoute route) { return route == WorkspaceRoute::guide ? "文件" : "文件与概述"; }

}  // namespace sorvane::workspace
