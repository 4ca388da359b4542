#include "workspace/ui/content/core/SampleDocumentListModel.h"

namespace sorvane::workspace::ui {

SampleDocumentRow sampleDocumentRow(const WorkspaceDocument& document, const std::string& selectedID, bool stars)
{
    SampleDocumentRow row;
    row.id = document.id;
    row.title = document.title;
    row.summary = document.summary;
    row.detail = document.listDetail(stars);
    row.symbol = document.symbol;
    row.selected = document.id == selectedID;
    row.divided = !row.selected;
    const bool media = document.kind != WorkspaceMedia::document;
    row.symbolSize = media ? 24 : 16;
    row.symbolFrameWidth = media ? 66 : 20;
    return row;
}

SampleDocumentListModel sampleDocumentListModel(const WorkspaceState& state)
{
    SampleDocumentListModel model;
    model.stars = state.route.get() == WorkspaceRoute::stars;
    const auto documents = state.visibleDocuments();
    model.empty = documents.empty();
    for (const auto& document : documents)
        model.rows.push_back(sampleDocumentRow(document, state.selectedID.get(), model.stars));
    return model;
}

void openListedDocument(WorkspaceState& state, const WorkspaceDocument& document)
{
    if (state.route.get() == WorkspaceRoute::stars && document.isSampleDocument()) {
        state.notice.set("演示项目：" + document.title + "\n" + document.excerpt);
        return;
    }
    state.selectDocument(document);
}

void refreshSampleStars(WorkspaceState& state)
{
    state.notice.set(std::string(kSampleStarsRefreshNotice));
}

void openStarsImportSettings(WorkspaceState& state)
{
    state.settingsPane.set(WorkspaceSettingsPane::stars);
    if (state.onSettings) state.onSettings(WorkspaceSettingsPane::stars);
}

}  // namespace sorvane::workspace::ui
