#pragma once

#include "workspace/library/organization/SmartCollection.h"
#include "workspace/state/WorkspaceState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {

/// One choice of an editor picker: the title shown and the value stored.
template <class Value>
struct PickerChoice {
    std::string title;
    Value value;
};

/// "全部", "文档", "图片", "视频" over "", "document", "image", "video".
const std::vector<PickerChoice<std::string>>& collectionKindChoices();
/// "全部" then the three statuses by their raw values.
const std::vector<PickerChoice<std::string>>& collectionStatusChoices();
/// "不限" 0, "最近 7 天" 7, "最近 30 天" 30.
const std::vector<PickerChoice<std::int64_t>>& collectionRecentDaysChoices();
/// The index of `value` among `choices`, 0 when it is none of them.
template <class Value>
std::size_t choiceIndex(const std::vector<PickerChoice<Value>>& choices, const Value& value)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return i;
    return 0;
}

/// Whether the editor may save `draft`: its name is not blank.
bool canSaveCollection(const SmartCollection& draft);
/// "当前匹配 N 项" for the draft over the current library.
std::string collectionLiveCountText(const WorkspaceState& state, const SmartCollection& draft);

/// The collections page of the selected collection.
struct CollectionsViewModel {
    /// None: the first-run state.
    std::optional<SmartCollection> collection;
    std::string title;
    std::vector<LibraryFile> files;
    bool loading = false;
    /// "暂无符合条件的资料" (no match and not loading).
    bool showsEmptyState = false;
    std::string footerText;
    bool showsIncompleteWarning = false;
};

inline constexpr const char* kCollectionsSubtitle = "按条件查看资料，文件仍保留在原文件夹中。";
inline constexpr const char* kCollectionsIncompleteWarning = "部分文件未分析，属性筛选可能不完整";

CollectionsViewModel collectionsViewModel(const WorkspaceState& state);
/// "N 项　·　" and the sort label.
std::string collectionFooterText(std::size_t count, bool newestFirst);

/// The rows' texts of one file.
struct CollectionRowModel {
    std::string name;
    std::optional<std::string> summary;
    std::string path;
    /// "#tag" joined by ideographic spaces, when the note has tags.
    std::optional<std::string> tags;
    ReadingStatus status = ReadingStatus::unread;
};
CollectionRowModel collectionRowModel(const WorkspaceState& state, const LibraryFile& file);

}  // namespace sorvane::workspace::ui
