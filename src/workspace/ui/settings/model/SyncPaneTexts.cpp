/*
 * Words the sync pane's status and decides what its buttons offer. syncStatusTitle visits the
 * state variant with one lambda per alternative and passes a running state's phase on to
 * phaseTitle.
 */
#include "workspace/ui/settings/model/SyncPaneTexts.h"

namespace sorvane::workspace {

namespace {

const char* phaseTitle(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::preflight: return "正在检查仓库状态…";
    case SyncPhase::snapshot: return "正在快照本地修改…";
    case SyncPhase::fetch: return "正在拉取远端…";
    case SyncPhase::merge: return "正在合并…";
    case SyncPhase::concludeMerge: return "正在完成合并…";
    case SyncPhase::push: return "正在推送…";
    }
    return "";
}

// Merges several lambdas into one callable for std::visit. The using declaration puts their call
// operators into one overload set; without it the call would be ambiguous.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace

std::string syncStatusTitle(const SyncUIState& state)
{
    // std::visit needs the same return type from each lambda, which is why the literals are
    // wrapped in std::string. An alternative without a matching lambda fails to compile.
    return std::visit(Overloaded{
                          [](const sync_ui::Unavailable& unavailable) { return unavailable.reason; },
                          [](const sync_ui::Idle& idle) { return idle.status; },
                          [](const sync_ui::Running& running) { return std::string(phaseTitle(running.phase)); },
                          [](const sync_ui::Paused&) { return std::string("同步已暂停，需要处理"); },
                          [](const sync_ui::Failed& failed) { return "同步失败：" + failed.message; },
                          [](const sync_ui::Disabled&) { return std::string("未启用同步"); },
                      },
                      state);
}

bool syncOffersCancel(const SyncUIState& state) { return std::holds_alternative<sync_ui::Running>(state); }

bool canSyncNow(bool syncEnabled, bool hasLibrary) { return syncEnabled && hasLibrary; }

std::string syncFolderText(bool hasLibrary, const std::string& folderName)
{
    return hasLibrary ? folderName : "未打开文件夹";
}

}  // namespace sorvane::workspace
