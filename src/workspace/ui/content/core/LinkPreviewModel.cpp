/*
 * Builds a link's preview from three sources looked up by the same file id: the snapshot gives
 * title and whether it can be opened, the summaries an optional summary, discovery the body. Each
 * lookup may fail on its own, so a file gone from the snapshot can still show a summary or
 * excerpt.
 */
#include "workspace/ui/content/core/LinkPreviewModel.h"

namespace sorvane::workspace::ui {

LinkPreviewModel linkPreviewModel(const LibrarySnapshot* snapshot, const LibraryDiscovery& discovery,
                                  bool discoveryLoading, const std::map<std::string, std::string>& summaries,
                                  const std::string& fileID)
{
    LinkPreviewModel model;
    model.path = fileID;
    model.title = std::string(kLinkPreviewUnavailableTitle);
    if (snapshot) {
        if (auto file = snapshot->filesByID.find(fileID); file != snapshot->filesByID.end()) {
            model.title = file->second.name;
            model.openEnabled = true;
        }
    }
    if (auto summary = summaries.find(fileID); summary != summaries.end() && !summary->second.empty())
        model.summary = summary->second;

    const auto note = discovery.notes.find(fileID);
    if (note == discovery.notes.end()) {
        // Once loading is over, a file without a discovery entry keeps the default body.
        if (discoveryLoading) model.body = "正在读取预览…";
    } else if (note->second.readError) {
        model.body = *note->second.readError;
    } else if (note->second.excerpt.empty()) {
        model.body = note->second.file.kind == LibraryFileKind::document ? "文档暂无正文。" : "打开后查看媒体内容。";
    } else {
        model.body = note->second.excerpt;
        model.bodyStyle = LinkPreviewBodyStyle::excerpt;
    }
    return model;
}

LinkPreviewModel linkPreviewModel(const WorkspaceState& state, const std::string& fileID)
{
    // The snapshot pointer is borrowed for this call and may be null.
    return linkPreviewModel(state.libraryTree.get().get(), state.discovery.get(), state.discoveryLoading.get(),
                            state.summaryTexts.get(), fileID);
}

}  // namespace sorvane::workspace::ui
