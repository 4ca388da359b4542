#include "workspace/ui/content/core/ReferencesPanelModel.h"

#include "platform/text/PercentDecoding.h"

namespace sorvane::workspace::ui {

namespace {

ReferenceRow referenceRow(const ResolvedNoteLink& link, bool incoming, const LibrarySnapshot* snapshot)
{
    ReferenceRow row;
    row.id = link.id();
    row.context = link.link.context;
    row.fileID = incoming ? std::optional(link.sourceID) : link.targetID;
    if (!row.fileID) {
        row.symbol = "link.badge.plus";
        row.title = link.link.label;
        row.brokenText = std::string(kBrokenLinkPrefix) + link.link.destination;
        return row;
    }
    row.symbol = "doc.text";
    if (incoming) {
        row.title = *row.fileID;
        if (snapshot) {
            if (auto found = snapshot->filesByID.find(*row.fileID); found != snapshot->filesByID.end())
                row.title = found->second.name;
        }
    } else {
        row.title = link.link.label;
        row.fragment = linkFragment(link.link.destination);
    }
    return row;
}

ReferenceSection referenceSection(std::string_view title, const LibraryDiscovery::LinkMap& links,
                                  const std::string& documentID, bool incoming, const LibrarySnapshot* snapshot)
{
    ReferenceSection section;
    if (auto found = links.find(documentID); found != links.end()) {
        for (const auto& link : found->second) section.rows.push_back(referenceRow(link, incoming, snapshot));
    }
    section.header = std::string(title) + "\u3000" + std::to_string(section.rows.size());
    if (section.rows.empty()) section.emptyText = incoming ? "还没有其他资料引用本文。" : "本文没有引用库内资料。";
    return section;
}

}  // namespace

std::optional<std::string> linkFragment(std::string_view destination)
{
    const auto hash = destination.find('#');
    if (hash == std::string_view::npos) return std::string();
    return platform::percentDecodedUtf8(destination.substr(hash + 1));
}

ReferencesPanelModel referencesPanelModel(const LibraryDiscovery& discovery, bool discoveryLoading,
                                          const LibrarySnapshot* snapshot, const std::string& documentID)
{
    ReferencesPanelModel model;
    model.loading = discoveryLoading;
    if (model.loading) return model;
    if (auto note = discovery.notes.find(documentID); note != discovery.notes.end())
        model.readError = note->second.readError;
    model.outgoing = referenceSection("本文引用", discovery.outgoing, documentID, false, snapshot);
    model.incoming = referenceSection("引用本文", discovery.incoming, documentID, true, snapshot);
    model.showsIncompleteWarning = discovery.unreadableNoteCount() >= 1 || (snapshot && snapshot->isTruncated);
    return model;
}

ReferencesPanelModel referencesPanelModel(const WorkspaceState& state, const std::string& documentID)
{
    return referencesPanelModel(state.discovery.get(), state.discoveryLoading.get(), state.libraryTree.get().get(),
                                documentID);
}

}  // namespace sorvane::workspace::ui
