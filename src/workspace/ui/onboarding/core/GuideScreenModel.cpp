/*
 * Supplies the guide's texts that depend on the state and carries out its actions on the state,
 * without touching a widget.
 */
#include "workspace/ui/onboarding/core/GuideScreenModel.h"

namespace sorvane::workspace::ui {

std::string guideHeaderText(const std::string& folderName)
{
    return "首次使用 · " + folderName;
}

std::string_view guideSearchCardDescription(bool usingSample)
{
    return usingSample ? "搜索文件名与正文，结果里也会显示相关段落。"
                       : "搜索此文件夹的文件名与正文；概述文本同样可搜，语义搜索需先在设置中下载模型。";
}

void guideFinish(WorkspaceState& state)
{
    state.openReader();
}

void guideTrySearch(WorkspaceState& state)
{
    state.beginSearch(std::string(kGuideSearchText));
}

void openSettingsOnPane(WorkspaceState& state, WorkspaceSettingsPane pane)
{
    // The pane is stored before the hook runs, so a hook that reads the state finds the new value.
    // Without a hook only the stored pane changes.
    state.settingsPane.set(pane);
    if (state.onSettings) state.onSettings(pane);
}

}  // namespace sorvane::workspace::ui
