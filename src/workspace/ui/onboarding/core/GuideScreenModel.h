#pragma once

#include "workspace/state/WorkspaceSettingsPane.h"
#include "workspace/state/WorkspaceState.h"

#include <array>
#include <string>
#include <string_view>

namespace sorvane::workspace::ui {

inline constexpr std::string_view kGuideFinishLink = "完成引导";
inline constexpr std::string_view kGuideTitle = "从一份资料开始";
inline constexpr std::string_view kGuideSubtitle = "点左侧文件读原文，或用关键词找到想看的内容。";
inline constexpr std::string_view kGuideSearchReady = "关键词搜索已可用";
inline constexpr std::string_view kGuideSearchPrompt = "试着搜索「设计」";
inline constexpr std::string_view kGuideSearchButton = "试试搜索";
/// Exactly what "试试搜索" searches for.
inline constexpr std::string_view kGuideSearchText = "设计";
inline constexpr std::string_view kGuideSectionHeading = "让资料更容易挑选和找回";
inline constexpr std::string_view kGuideSectionNote = "以下能力均可稍后开启";
inline constexpr std::string_view kGuideMoreLabel = "还可以";
inline constexpr std::string_view kGuideSyncLink = "云端同步资料 →";
inline constexpr std::string_view kGuideStarsLink = "导入 GitHub 收藏 →";
inline constexpr std::string_view kGuideReopenHint =
    "以后可从主界面「使用指南」重新打开；所有配置都在右上角「设置」中。";
inline constexpr std::string_view kGuideDemoNote = "示例资料 · 真实功能请打开自己的文件夹";

/// One optional capability of the guide with the pane that sets it up.
struct GuideStep {
    std::string_view iconName;
    std::string_view title;
    std::string_view description;
    /// The link's text: the action followed by two spaces and "›".
    std::string_view linkText;
    WorkspaceSettingsPane pane;
};
inline constexpr std::array<GuideStep, 2> kGuideSteps = {{
    {"text-x-generic-symbolic", "用一句中文概述，快速决定读什么",
     "开启后，左侧每份文档下会显示一句概述，阅读时也能先看概要。", "设置中文概述  ›",
     WorkspaceSettingsPane::summaries},
    {"system-search-symbolic", "不用记住原词，也能搜到内容", "在设置下载本地模型后，关键词与语义会自动混合检索。",
     "下载搜索模型  ›", WorkspaceSettingsPane::search},
}};

/// "首次使用 · " and the library's name.
std::string guideHeaderText(const std::string& folderName);
/// The try-search card's description for the sample library or a real one.
std::string_view guideSearchCardDescription(bool usingSample);

/// "完成引导": the reader on the selected or first file.
void guideFinish(WorkspaceState& state);
/// "试试搜索".
void guideTrySearch(WorkspaceState& state);
/// A settings link: stores the pane, then tells the hook when one is
/// installed (which shows the settings window on it).
void openSettingsOnPane(WorkspaceState& state, WorkspaceSettingsPane pane);

}  // namespace sorvane::workspace::ui
