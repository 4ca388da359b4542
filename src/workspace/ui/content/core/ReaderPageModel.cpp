#include "workspace/ui/content/core/ReaderPageModel.h"

#include <cmath>

namespace sorvane::workspace::ui {

SummaryBoxModel summaryBoxModel(const std::string& text, bool working, const std::optional<std::string>& failure,
                                bool stale)
{
    SummaryBoxModel model;
    model.stale = stale;
    model.working = working;
    if (working) {
        model.action = SummaryAction::cancel;
        model.actionTitle = "取消";
    } else if (text.empty()) {
        model.action = SummaryAction::generate;
        model.actionTitle = "生成概述";
    } else {
        model.action = SummaryAction::regenerate;
        model.actionTitle = "重新生成";
    }
    if (!text.empty()) model.text = text;
    model.failure = failure;
    model.showsHint = !failure && text.empty() && !working;
    return model;
}

SummaryBoxModel summaryBoxModel(const WorkspaceState& state, const std::string& documentID)
{
    const auto& texts = state.summaryTexts.get();
    const auto text = texts.find(documentID);
    const auto& failures = state.summaryFailureTexts.get();
    const auto failure = failures.find(documentID);
    return summaryBoxModel(text == texts.end() ? std::string() : text->second,
                           state.summaryWorking.get().contains(documentID),
                           failure == failures.end() ? std::nullopt : std::optional<std::string>(failure->second),
                           state.staleSummaries.get().contains(documentID));
}

std::string readerLocationText(const WorkspaceDocument& document)
{
    const std::string_view separator = document.isSampleDocument() ? " / " : "/";
    const std::string_view shown = "\u3000\u203A\u3000";
    std::string out;
    std::string_view rest = document.path;
    for (auto at = rest.find(separator); at != std::string_view::npos; at = rest.find(separator)) {
        out.append(rest.substr(0, at)).append(shown);
        rest.remove_prefix(at + separator.size());
    }
    out.append(rest);
    return out;
}

int readingPercent(double offset, double maximum)
{
    if (!(maximum > 0)) return 0;
    const double ratio = offset / maximum;
    if (!std::isfinite(ratio) || ratio < 0) return 0;
    return static_cast<int>(std::min(ratio, 1.0) * 100.0);
}

std::string readingPositionText(const ReadingPosition& position)
{
    return "阅读位置 " + std::to_string(readingPercent(position.offset, position.maximum)) + "%";
}

std::string readerBadgeText(bool sample)
{
    return sample ? "示例文档\u3000·\u3000只读预览" : "本机文件\u3000·\u3000只读预览";
}

std::string sampleReaderMarkdown(std::string_view markdown)
{
    std::size_t at = 0;
    for (int dropped = 0; dropped < 4; ++dropped) {
        const auto feed = markdown.find('\n', at);
        if (feed == std::string_view::npos) return {};
        at = feed + 1;
    }
    return std::string(markdown.substr(at));
}

ReaderEmptyState readerEmptyState(bool hasLibrarySnapshot)
{
    if (hasLibrarySnapshot) return {"选择一份文件开始阅读", "在左侧选择文件，或使用工具栏搜索。", std::nullopt};
    return {"文件已不可用", "资料库文件夹已不存在或失去访问权限，请重新打开文件夹。", "重新选择文件夹"};
}

std::optional<WorkspaceDocument> shownReaderDocument(const WorkspaceState& state)
{
    if (state.usingSample.get()) return state.selectedDocument();
    return state.openDocument.get();
}

ReaderPageModel readerPageModel(const WorkspaceState& state)
{
    ReaderPageModel model;
    model.document = shownReaderDocument(state);
    if (!model.showsPage()) return model;
    const WorkspaceDocument& document = *model.document;
    const bool sample = document.isSampleDocument();
    const bool markdown = document.kind == WorkspaceMedia::document;
    const bool media = document.kind == WorkspaceMedia::image || document.kind == WorkspaceMedia::video;
    model.sample = sample;
    if (media) model.content = ReaderContent::media;
    else if (sample) model.content = ReaderContent::sampleText;
    else if (state.isLoadingDocument.get()) model.content = ReaderContent::loading;
    else if (state.openDocumentError.get()) model.content = ReaderContent::error;
    else model.content = ReaderContent::reader;
    model.showsStatusPicker = !sample;
    model.showsSampleSubtitle = sample;
    model.showsSampleSummary = sample && !document.summary.empty();
    model.showsSummaryBox = !sample;
    model.showsPanels = !sample;
    model.showsAnnotations = !sample && markdown;
    model.showsRelated = !sample;
    model.showsRecommendations = !sample && markdown;
    model.showsHighlightButton = !sample && markdown;
    model.highlightEnabled = model.showsHighlightButton && !state.isLoadingDocument.get() &&
                             !state.openDocumentError.get();
    if (!sample) {
        const auto& positions = state.readingMemory.get().positions;
        if (auto found = positions.find(document.id); found != positions.end())
            model.positionText = readingPositionText(found->second);
    }
    model.badge = readerBadgeText(sample);
    return model;
}

const std::vector<std::pair<ReadingStatus, std::string>>& readingStatusTitles()
{
    static const std::vector<std::pair<ReadingStatus, std::string>> titles{
        {ReadingStatus::unread, "待读"}, {ReadingStatus::reading, "在读"}, {ReadingStatus::read, "已读"}};
    return titles;
}

}  // namespace sorvane::workspace::ui
