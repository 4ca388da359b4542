#pragma once

#include "workspace/library/ReadingMemory.h"
#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace::ui {

/// The header link of the summary box and what it does.
enum class SummaryAction { generate, regenerate, cancel };

/// The summary box of a library document: the header and the rows under it.
struct SummaryBoxModel {
    bool stale = false;
    /// Progress indicator and "取消" instead of the generate link.
    bool working = false;
    SummaryAction action = SummaryAction::generate;
    std::string actionTitle;
    /// The summary text row, when there is a text.
    std::optional<std::string> text;
    /// The failure row, when there is a failure.
    std::optional<std::string> failure;
    /// The "尚未生成…" hint row.
    bool showsHint = false;

    bool operator==(const SummaryBoxModel&) const = default;
};

/// The summary box for a document with this summary text (empty for none).
SummaryBoxModel summaryBoxModel(const std::string& text, bool working, const std::optional<std::string>& failure,
                                bool stale);
/// The summary box of `documentID` from the state's summary tables.
SummaryBoxModel summaryBoxModel(const WorkspaceState& state, const std::string& documentID);

inline constexpr std::string_view kSummaryStaleText = "内容已变化，待更新";
inline constexpr std::string_view kSummaryHint =
    "尚未生成。文档内 frontmatter 的 summary: 或同名 .summary.txt 会自动导入；也可在「设置 · 文档概述」配置本地模型或 API 后生成。";

/// The document's path with its separators ("/" for library files, " / " for
/// samples) shown as "　›　".
std::string readerLocationText(const WorkspaceDocument& document);
/// The whole percentage of a reading position: offset/maximum capped at 1,
/// 0 for a maximum of 0 or below, a negative or non-finite ratio.
int readingPercent(double offset, double maximum);
/// "阅读位置 N%" for a saved position.
std::string readingPositionText(const ReadingPosition& position);
/// The badge at the right of the footer.
std::string readerBadgeText(bool sample);
/// The Markdown of a sample document as the reader shows it: without its
/// first four lines.
std::string sampleReaderMarkdown(std::string_view markdown);

/// What the reader page shows when it has no document.
struct ReaderEmptyState {
    std::string title;
    std::string description;
    /// The button under it, when there is one ("重新选择文件夹").
    std::optional<std::string> actionTitle;
    bool operator==(const ReaderEmptyState&) const = default;
};
ReaderEmptyState readerEmptyState(bool hasLibrarySnapshot);

/// What the content area of the page holds, the first case that applies.
enum class ReaderContent { media, sampleText, loading, error, reader };

/// The reader page of the shown document: which pieces it has.
struct ReaderPageModel {
    /// The shown document; none (or an empty title) shows the empty state.
    std::optional<WorkspaceDocument> document;
    bool sample = false;
    ReaderContent content = ReaderContent::reader;
    bool showsStatusPicker = false;
    /// The sample subtitle "提示词与方法论".
    bool showsSampleSubtitle = false;
    /// The sample's summary disclosure (a sample with a summary).
    bool showsSampleSummary = false;
    /// The summary box (every library document).
    bool showsSummaryBox = false;
    bool showsPanels = false;
    bool showsAnnotations = false;
    bool showsRelated = false;
    bool showsRecommendations = false;
    bool showsHighlightButton = false;
    bool highlightEnabled = false;
    /// "阅读位置 N%", when a position is saved.
    std::optional<std::string> positionText;
    std::string badge;

    bool showsPage() const { return document && !document->title.empty(); }
};

/// The shown document: the selected sample in sample mode, else the open
/// document.
std::optional<WorkspaceDocument> shownReaderDocument(const WorkspaceState& state);
ReaderPageModel readerPageModel(const WorkspaceState& state);

/// The titles of the reading statuses in picker order.
const std::vector<std::pair<ReadingStatus, std::string>>& readingStatusTitles();

}  // namespace sorvane::workspace::ui
