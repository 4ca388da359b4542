#pragma once

#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceState.h"

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::ui {

/// One row of the sample document list.
struct SampleDocumentRow {
    std::string id;
    std::string title;
    std::string summary;
    std::string detail;
    std::string symbol;
    /// Tinted card and accent title.
    bool selected = false;
    /// A divider under the row: every row but the selected one.
    bool divided = true;
    /// 16 for a document, 24 for an image or a video.
    int symbolSize = 16;
    /// 20 for a document, 66 for an image or a video.
    int symbolFrameWidth = 20;
    bool operator==(const SampleDocumentRow&) const = default;
};

/// The sample document list of the search or stars route.
struct SampleDocumentListModel {
    bool stars = false;
    /// The unavailable-content view instead of rows.
    bool empty = false;
    std::vector<SampleDocumentRow> rows;
    bool operator==(const SampleDocumentListModel&) const = default;
};

inline constexpr std::string_view kSampleListEmptyTitle = "没有找到相关资料";
inline constexpr std::string_view kSampleListEmptyDescription = "换一个关键词，或清除类型筛选后再试。";
inline constexpr std::string_view kSampleListFooterText = "示例搜索结果";
inline constexpr std::string_view kSampleListKeyHint = "↑ ↓ 选择\u3000↵ 打开";
inline constexpr std::string_view kSampleStarsRefreshNotice = "已演示刷新。不会访问 GitHub 或改写本地文件。";

SampleDocumentListModel sampleDocumentListModel(const WorkspaceState& state);
SampleDocumentRow sampleDocumentRow(const WorkspaceDocument& document, const std::string& selectedID, bool stars);
/// Double click or Return on a row: on the stars route a sample project only
/// tells what it is (a notice of two lines); any other document opens in
/// the reader.
void openListedDocument(WorkspaceState& state, const WorkspaceDocument& document);
/// "更新收藏" of the sample stars: a notice, nothing refreshed.
void refreshSampleStars(WorkspaceState& state);
/// "导入设置": the settings at the GitHub stars pane.
void openStarsImportSettings(WorkspaceState& state);

}  // namespace sorvane::workspace::ui
