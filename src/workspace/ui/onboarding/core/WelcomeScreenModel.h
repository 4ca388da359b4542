#pragma once

#include "workspace/library/LibraryPhase.h"
#include "workspace/state/WorkspaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace::ui {

inline constexpr std::string_view kWelcomeTitle = "让好资料，重新被看见";
inline constexpr std::string_view kWelcomeSubtitle = "先看概述，再决定读什么。\n记不清文件名，也能用自己的话找到。";
inline constexpr std::string_view kWelcomeOpenFolder = "打开资料文件夹";
inline constexpr std::string_view kWelcomeRestoreLink = "从云端打开已有资料 →";
/// True of the build: the folder is only read unless the user syncs or
/// imports stars into it; summaries and the search models are opt-in.
inline constexpr std::string_view kWelcomeFootnote = "文件留在原处，默认只读取。概述与搜索模型，可稍后开启。";
inline constexpr std::string_view kWelcomeBottomNote = "本地阅读、搜索、概述、同步与收藏已接入；模型按需下载";
inline constexpr std::string_view kWelcomeSampleLink = "先看示例 →";
/// The one accessible name of the illustration, whose own texts are hidden.
inline constexpr std::string_view kWelcomeIllustrationLabel =
    "产品效果示意：文件树显示一句中文概述，并可用自然语言搜索资料";

/// What stands under the folder button: the lost-access message with the
/// last library's path on its own line when the library can no longer be
/// reached; nothing for every other phase (the restore link shows then).
std::optional<std::string> welcomeLostAccessText(const LibraryPhase& phase);

/// "打开资料文件夹" and Ctrl+O: the folder chooser.
void welcomeOpenFolder(WorkspaceState& state);
/// "从云端打开已有资料 →": asks for the restore sheet, then tells the hook
/// when one is installed. The route stays.
void welcomeOpenRestoreSheet(WorkspaceState& state);
/// "先看示例 →": the sample library, then the guide, then an empty query.
void welcomeShowSample(WorkspaceState& state);

}  // namespace sorvane::workspace::ui
