/*
 * Turns the workspace state into plain values for the search view and writes the view's choices
 * back to that state. searchViewModel puts one snapshot together from the smaller text and count
 * helpers, which only read. The move and choose functions change the state, so a model built
 * before them is out of date and has to be built again. One test, whether the list is the search
 * hits or the visible documents, decides the count text, the state block and the ids the arrows
 * move through, which keeps these three in agreement.
 */
#include "workspace/ui/content/core/SearchViewModel.h"

#include "workspace/ui/content/core/SelectionMove.h"

#include <algorithm>

namespace sorvane::workspace::ui {

namespace {

bool usesIndexedSearch(const WorkspaceState& state)
{
    const auto route = state.route.get();
    // Both conditions are needed: sample data is not indexed on any route, and a real library is
    // not indexed outside the search and stars routes.
    return !state.usingSample.get() && (route == WorkspaceRoute::search || route == WorkspaceRoute::stars);
}

// searchViewModel adds the filter buttons in this order.
constexpr WorkspaceMedia kMediaOrder[] = {WorkspaceMedia::all, WorkspaceMedia::document, WorkspaceMedia::image,
                                          WorkspaceMedia::video};

}  // namespace

std::string mediaTitle(WorkspaceMedia media)
{
    switch (media) {
    case WorkspaceMedia::all: return "全部";
    case WorkspaceMedia::document: return "文档";
    case WorkspaceMedia::image: return "图片";
    case WorkspaceMedia::video: return "视频";
    }
    return {};
}

std::string resultCountText(const WorkspaceState& state)
{
    if (!usesIndexedSearch(state))
        return "在 " + state.folderName.get() + " 中找到 " + std::to_string(state.visibleDocuments().size()) + " 项";
    // The stored total is used here, not the number of hits held in the state. An approximate
    // total of 1200 becomes "约1200".
    const std::string total =
        (state.searchTotalIsApproximate.get() ? "约" : "") + std::to_string(state.searchTotalMatched.get());
    if (state.route.get() == WorkspaceRoute::stars) return "在收藏项目中找到 " + total + " 项";
    return "在 " + state.folderName.get() + " 中找到 " + total + " 项";
}

std::int64_t kindCount(const WorkspaceState& state, WorkspaceMedia kind)
{
    if (state.usingSample.get()) return state.documentCount(kind);
    // The button for all kinds takes the match total and not a sum over the counts per kind.
    if (kind == WorkspaceMedia::all) return state.searchTotalMatched.get();
    const auto& counts = state.searchKindCounts.get();
    const auto found = counts.find(kind);
    // A kind without an entry counts as 0; find leaves the map as it is.
    return found == counts.end() ? 0 : found->second;
}

std::string kindCountMark(const WorkspaceState& state, WorkspaceMedia kind)
{
    if (state.usingSample.get() || !state.searchKindCountsApproximate.get()) return {};
    // A kind without an entry gets no mark, so it reads as a plain 0 and not as an approximate
    // one.
    return state.searchKindCounts.get().contains(kind) ? "约" : "";
}

SearchStateBlock searchStateBlock(const WorkspaceSearchState& searchState, bool hitsEmpty, const std::string& query)
{
    using Kind = SearchStateBlock::Kind;
    // Progress and failure are tested before the hits, so they show even while hits are listed.
    // The empty block needs neither of these states and no hits.
    if (const auto* indexing = std::get_if<WorkspaceSearchState::Indexing>(&searchState.value))
        return {Kind::indexing,
                "正在建立索引 " + std::to_string(indexing->completed) + "/" +
                    std::to_string(std::max<std::int64_t>(indexing->total, 1)) + "…",
                {}};
    if (const auto* failed = std::get_if<WorkspaceSearchState::Failed>(&searchState.value))
        return {Kind::failed, "搜索不可用", failed->message};
    if (!hitsEmpty) return {};
    return {Kind::empty, "没有找到相关资料",
            query.empty() ? "输入关键词搜索正文、概述与文件名。" : "换一个关键词，或清除类型筛选后再试。"};
}

int searchListWidth(int width, bool previewVisible)
{
    // Multiplying before the integer division keeps the fraction: 1000 gives 2000 / 3 = 666,
    // whereas 2 / 3 taken first would be 0.
    return previewVisible ? width * 2 / 3 : width;
}

SearchViewModel searchViewModel(const WorkspaceState& state)
{
    SearchViewModel model;
    model.stars = state.route.get() == WorkspaceRoute::stars;
    model.indexed = usesIndexedSearch(state);
    model.title = model.stars ? "GitHub Stars" : "搜索结果";
    model.countText = resultCountText(state);
    model.showsKindRow = !model.stars;
    // The buttons are filled on the stars route too, although showsKindRow is false there.
    for (const auto kind : kMediaOrder)
        model.kindButtons.push_back({kind,
                                     mediaTitle(kind) + "\u3000" + kindCountMark(state, kind) +
                                         std::to_string(kindCount(state, kind)),
                                     state.media.get() == kind});
    // Without indexed search the block keeps its default kind, none, so the sample list shows no
    // progress, failure or empty message.
    if (model.indexed)
        model.stateBlock = searchStateBlock(state.searchState.get(), state.searchHits.get().empty(), state.query.get());
    if (model.stars) {
        model.footerText = "收藏范围\u3000·\u3000点「所有文件」返回全库";
        model.showsUpdateStars = true;
    } else {
        model.footerText = state.semanticAvailable.get() ? "关键词 + 语义混合搜索（RRF 融合）"
                                                         : "关键词全文搜索\u3000·\u3000语义搜索需先下载模型";
    }
    model.previewVisible = state.previewVisible.get();
    return model;
}

std::vector<std::string> searchListIDs(const WorkspaceState& state)
{
    std::vector<std::string> ids;
    if (usesIndexedSearch(state)) {
        for (const auto& hit : state.searchHits.get()) ids.push_back(hit.id);
    } else {
        for (const auto& document : state.visibleDocuments()) ids.push_back(document.id);
    }
    return ids;
}

void moveSearchSelection(WorkspaceState& state, int step)
{
    // An empty list gives no id, and the selection stays as it was.
    if (auto next = movedSelection(searchListIDs(state), state.selectedID.get(), step)) state.selectedID.set(*next);
}

void chooseSearchKind(WorkspaceState& state, WorkspaceMedia kind)
{
    // The filter is stored before either branch, because neither visibleDocuments() nor
    // runSearch() is given the kind as an argument.
    state.media.set(kind);
    if (state.usingSample.get()) {
        const auto documents = state.visibleDocuments();
        // When no document is listed, the earlier selection is kept.
        if (!documents.empty()) state.selectedID.set(documents.front().id);
    } else {
        state.runSearch();
    }
}

void chooseSearchOrder(WorkspaceState& state, bool byDate)
{
    // The order is stored first, since runSearch() does not receive it as an argument.
    state.setSortByDate(byDate);
    if (!state.usingSample.get()) state.runSearch();
}

}  // namespace sorvane::workspace::ui
