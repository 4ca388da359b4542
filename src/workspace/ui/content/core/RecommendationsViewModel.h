#pragma once

#include "workspace/state/WorkspaceState.h"

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::ui {

/// One suggested note of the further-reading section.
struct RecommendationEntry {
    std::string fileID;
    /// The library file's name, or the id when the file has left the library.
    std::string title;
    /// The reasons joined by "　·　".
    std::string reasons;
    bool operator==(const RecommendationEntry&) const = default;
};

/// What the further-reading section shows now.
struct RecommendationsViewModel {
    /// The progress row, while a run is computing.
    bool showsProgress = false;
    /// The empty text: no entries and nothing computing.
    bool showsEmptyText = false;
    /// In the published order.
    std::vector<RecommendationEntry> entries;
    bool operator==(const RecommendationsViewModel&) const = default;
};

inline constexpr std::string_view kRecommendationsTitle = "推荐继续阅读";
inline constexpr std::string_view kRecommendationsLoadingText = "正在查找相关资料…";
inline constexpr std::string_view kRecommendationsEmptyText =
    "暂未找到有充分依据的相关资料。添加标签或积累更多内容后会自动更新。";

/// The section's rows from the state's published recommendations.
RecommendationsViewModel recommendationsViewModel(const WorkspaceState& state);
/// `reasons` joined by an ideographic space, a middle dot and an ideographic
/// space.
std::string joinedRecommendationReasons(const std::vector<std::string>& reasons);
/// Names every input of a run for `documentID`: the library root (empty
/// outside a library session), ": ", the document, ":", the discovery
/// generation, ":", whether discovery is running, ":", whether a semantic
/// index is available, ":", the summaries' revision. A new value means a new
/// run.
std::string recommendationsTaskIdentity(const WorkspaceState& state, const std::string& documentID);

}  // namespace sorvane::workspace::ui
