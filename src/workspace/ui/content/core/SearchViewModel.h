#pragma once

#include "workspace/state/SearchHitDisplay.h"
#include "workspace/state/WorkspaceState.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {

/// The block at the top of the hit list.
struct SearchStateBlock {
    enum class Kind { none, indexing, failed, empty };
    Kind kind = Kind::none;
    /// Progress text, "搜索不可用" or "没有找到相关资料".
    std::string title;
    /// The failure message or the empty-result hint.
    std::string description;
    bool operator==(const SearchStateBlock&) const = default;
};

/// One kind filter button.
struct KindButtonModel {
    WorkspaceMedia kind = WorkspaceMedia::all;
    /// Title, an ideographic space, "约" where it applies, the count.
    std::string text;
    bool selected = false;
    bool operator==(const KindButtonModel&) const = default;
};

/// What the search view shows now, from the state.
struct SearchViewModel {
    bool stars = false;
    /// A real library's hits (else the sample documents).
    bool indexed = false;
    std::string title;
    std::string countText;
    bool showsKindRow = false;
    std::vector<KindButtonModel> kindButtons;
    SearchStateBlock stateBlock;
    /// The scope or search-mode text of the footer.
    std::string footerText;
    bool showsUpdateStars = false;
    bool previewVisible = false;
};

inline constexpr const char* kSearchKeyHint = "↑ ↓ 选择\u3000↵ 打开";

/// "全部", "文档", "图片", "视频".
std::string mediaTitle(WorkspaceMedia media);
SearchViewModel searchViewModel(const WorkspaceState& state);
std::string resultCountText(const WorkspaceState& state);
std::int64_t kindCount(const WorkspaceState& state, WorkspaceMedia kind);
std::string kindCountMark(const WorkspaceState& state, WorkspaceMedia kind);
SearchStateBlock searchStateBlock(const WorkspaceSearchState& searchState, bool hitsEmpty, const std::string& query);
/// The width of the list column out of `width`: two thirds with the preview,
/// all of it without.
int searchListWidth(int width, bool previewVisible);

/// The ids of the list the arrows move through: the hits in indexed mode,
/// else the visible documents.
std::vector<std::string> searchListIDs(const WorkspaceState& state);
/// Moves the selection one step (Up -1, Down +1) through the current list.
void moveSearchSelection(WorkspaceState& state, int step);
/// A kind button: sets the filter, then selects the first listed sample or
/// runs the search again.
void chooseSearchKind(WorkspaceState& state, WorkspaceMedia kind);
/// The sort picker: stores the order and runs the search again (not for
/// samples).
void chooseSearchOrder(WorkspaceState& state, bool byDate);

}  // namespace sorvane::workspace::ui
