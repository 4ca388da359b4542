/*
 * Holds the fixed title and icon name of each settings pane and filters the panes by title. The
 * filter walks the shared pane array in its order and folds the query and each title by the same
 * rules before looking for a substring. No result is cached, so a change of default locale takes
 * effect on the next call.
 */
#include "workspace/ui/settingswindow/core/SettingsPaneCatalog.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>

namespace sorvane::workspace::ui {

std::string_view settingsPaneTitle(WorkspaceSettingsPane pane)
{
    switch (pane) {
    case WorkspaceSettingsPane::general: return "通用";
    case WorkspaceSettingsPane::folders: return "文件夹";
    case WorkspaceSettingsPane::search: return "搜索与模型";
    case WorkspaceSettingsPane::summaries: return "文档概述";
    case WorkspaceSettingsPane::sync: return "云端同步";
    case WorkspaceSettingsPane::stars: return "GitHub 收藏";
    case WorkspaceSettingsPane::privacy: return "隐私";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "";
}

std::string_view settingsPaneIconName(WorkspaceSettingsPane pane)
{
    switch (pane) {
    case WorkspaceSettingsPane::general: return "emblem-system-symbolic";
    case WorkspaceSettingsPane::folders: return "folder-symbolic";
    case WorkspaceSettingsPane::search: return "system-search-symbolic";
    case WorkspaceSettingsPane::summaries: return "format-justify-left-symbolic";
    case WorkspaceSettingsPane::sync: return "view-refresh-symbolic";
    case WorkspaceSettingsPane::stars: return "starred-symbolic";
    case WorkspaceSettingsPane::privacy: return "changes-prevent-symbolic";
    }
    return "";
}

namespace {

icu::UnicodeString folded(std::string_view text)
{
    const char* language = icu::Locale::getDefault().getLanguage();
    // Turkic folding turns "I" into dotless "ı", so there "GITHUB" becomes "gıthub" and misses
    // "GitHub 收藏", while "github" still matches.
    const bool turkic = std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    return unicode;
}

}  // namespace

std::vector<WorkspaceSettingsPane> settingsPanesMatching(std::string_view query)
{
    std::vector<WorkspaceSettingsPane> kept;
    const icu::UnicodeString needle = folded(query);
    for (WorkspaceSettingsPane pane : kAllWorkspaceSettingsPanes) {
        // The empty query needs its own test because ICU's indexOf returns -1 for an empty needle.
        if (query.empty() || folded(settingsPaneTitle(pane)).indexOf(needle) >= 0) kept.push_back(pane);
    }
    return kept;
}

}  // namespace sorvane::workspace::ui
