#include "workspace/ui/content/core/QuickPreviewModel.h"

namespace sorvane::workspace::ui {

std::string quickPreviewLocation(std::string_view path)
{
    constexpr std::string_view separator = " / ";
    std::string out;
    for (auto at = path.find(separator); at != std::string_view::npos; at = path.find(separator)) {
        out.append(path.substr(0, at)).append("\u3000\u203A\u3000");
        path.remove_prefix(at + separator.size());
    }
    out.append(path);
    return out;
}

QuickPreviewModel quickPreviewModel(const WorkspaceDocument& document, bool stars)
{
    QuickPreviewModel model;
    model.location = quickPreviewLocation(document.path);
    model.title = document.title;
    model.metaLine = stars ? "已收藏\u3000·\u3000来源：GitHub README" : document.readerMetaLine();
    if (!document.summary.empty()) {
        model.summaryCaption = stars ? "中文概述" : "概述";
        model.summary = document.summary;
    }
    model.showsPassage = !document.excerpt.empty();
    if (model.showsPassage) {
        model.heading = document.heading;
        model.showsMedia = document.kind != WorkspaceMedia::document;
        model.excerpt = document.excerpt;
    }
    model.primaryTitle = stars ? "在 GitHub 打开" : "打开完整文档";
    model.secondaryTitle = stars ? "查看本地文件" : "在文件管理器中显示";
    return model;
}

std::string sampleStarPage(std::string_view selectedID)
{
    return std::string(selectedID == kSampleMediaSearchID ? kSampleMediaSearchPage : kSampleMarkdownSearchPage);
}

std::optional<std::string> runQuickPreviewPrimary(WorkspaceState& state, bool stars)
{
    if (stars) return sampleStarPage(state.selectedID.get());
    state.selectDocument(state.selectedDocument());
    return std::nullopt;
}

void runQuickPreviewSecondary(WorkspaceState& state)
{
    state.notice.set(std::string(kSampleFilesNotice));
}

}  // namespace sorvane::workspace::ui
