/*
 * Turns the selected collection and its files into plain texts and flags for the page, and
 * supplies the editor's picker choices. The page model carries the matching files, and
 * collectionRowModel then fills in one file at a time. Both read the state afresh on each call and
 * keep nothing, so a caller must ask again after a change.
 */
#include "workspace/ui/content/core/CollectionsViewModel.h"

#include "workspace/state/detail/WorkspaceText.h"

namespace sorvane::workspace::ui {

const std::vector<PickerChoice<std::string>>& collectionKindChoices()
{
    static const std::vector<PickerChoice<std::string>> choices{
        {"全部", ""}, {"文档", "document"}, {"图片", "image"}, {"视频", "video"}};
    return choices;
}

const std::vector<PickerChoice<std::string>>& collectionStatusChoices()
{
    // Built once, on the first call, from the list of statuses. Title and stored value are the
    // same raw value, except for the first choice, which stores an empty string.
    static const std::vector<PickerChoice<std::string>> choices = [] {
        std::vector<PickerChoice<std::string>> list{{"全部", ""}};
        for (const auto status : kAllReadingStatuses) list.push_back({std::string(rawValue(status)), std::string(rawValue(status))});
        return list;
    }();
    return choices;
}

const std::vector<PickerChoice<std::int64_t>>& collectionRecentDaysChoices()
{
    static const std::vector<PickerChoice<std::int64_t>> choices{{"不限", 0}, {"最近 7 天", 7}, {"最近 30 天", 30}};
    return choices;
}

bool canSaveCollection(const SmartCollection& draft)
{
    // Blank as the state's save sees it, which stores nothing for such a name.
    return !detail::trimmedWhitespaceAndNewlines(draft.name).empty();
}

std::string collectionLiveCountText(const WorkspaceState& state, const SmartCollection& draft)
{
    // Runs the full match over the library just to count it, so the cost grows with the library.
    return "当前匹配 " + std::to_string(state.collectionFiles(draft).size()) + " 项";
}

std::string collectionFooterText(std::size_t count, bool newestFirst)
{
    return std::to_string(count) + " 项\u3000·\u3000" + (newestFirst ? "最近修改优先" : "按名称排序");
}

CollectionsViewModel collectionsViewModel(const WorkspaceState& state)
{
    CollectionsViewModel model;
    model.collection = state.selectedCollection();
    model.loading = state.discoveryLoading.get();
    // With no collection selected only the title and the loading flag are set; the empty-state
    // flag stays false, so the two cases remain distinct.
    if (!model.collection) {
        model.title = "智能集合";
        return model;
    }
    model.title = model.collection->name;
    model.files = state.collectionFiles(*model.collection);
    // While discovery is loading an empty list may still fill, so it isn't reported as empty yet.
    model.showsEmptyState = model.files.empty() && !model.loading;
    model.footerText = collectionFooterText(model.files.size(), model.collection->newestFirst);
    const auto& snapshot = state.libraryTree.get();
    // One unreadable note or a truncated library tree is enough, as either can hide files that
    // would match.
    model.showsIncompleteWarning =
        state.discovery.get().unreadableNoteCount() >= 1 || (snapshot && snapshot->isTruncated);
    return model;
}

CollectionRowModel collectionRowModel(const WorkspaceState& state, const LibraryFile& file)
{
    CollectionRowModel row;
    row.name = file.name;
    // The file's id doubles as the path shown and is the key for the summary, tags and status
    // below.
    row.path = file.id;
    const auto& summaries = state.summaryTexts.get();
    // An empty summary is treated like none, so the row's optional stays unset.
    if (auto found = summaries.find(file.id); found != summaries.end() && !found->second.empty())
        row.summary = found->second;
    const auto& notes = state.discovery.get().notes;
    if (auto note = notes.find(file.id); note != notes.end() && !note->second.tags.empty()) {
        std::string joined;
        for (const auto& tag : note->second.tags) {
            // The separator goes before each tag but the first: tags "a" and "b" give "#a", an
            // ideographic space, then "#b".
            if (!joined.empty()) joined += "\u3000";
            joined += "#" + tag;
        }
        row.tags = joined;
    }
    row.status = state.readingStatus(file.id);
    return row;
}

}  // namespace sorvane::workspace::ui
