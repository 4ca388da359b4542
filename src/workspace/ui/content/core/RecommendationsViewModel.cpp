#include "workspace/ui/content/core/RecommendationsViewModel.h"

namespace sorvane::workspace::ui {

std::string joinedRecommendationReasons(const std::vector<std::string>& reasons)
{
    std::string joined;
    for (const auto& reason : reasons) {
        if (!joined.empty()) joined += "\u3000\u00B7\u3000";
        joined += reason;
    }
    return joined;
}

RecommendationsViewModel recommendationsViewModel(const WorkspaceState& state)
{
    RecommendationsViewModel model;
    model.showsProgress = state.recommendationsLoading.get();
    const auto& snapshot = state.libraryTree.get();
    for (const auto& recommendation : state.recommendations.get()) {
        RecommendationEntry entry{recommendation.fileID, recommendation.fileID,
                                  joinedRecommendationReasons(recommendation.reasons)};
        if (snapshot)
            if (auto found = snapshot->filesByID.find(recommendation.fileID); found != snapshot->filesByID.end())
                entry.title = found->second.name;
        model.entries.push_back(std::move(entry));
    }
    model.showsEmptyText = model.entries.empty() && !model.showsProgress;
    return model;
}

std::string recommendationsTaskIdentity(const WorkspaceState& state, const std::string& documentID)
{
    auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
    return state.currentLibraryRootPath().value_or("") + ": " + documentID + ":" +
           std::to_string(state.discoveryGeneration) + ":" + flag(state.discoveryLoading.get()) + ":" +
           flag(state.semanticAvailable.get()) + ":" + std::to_string(state.recommendationRevision.get());
}

}  // namespace sorvane::workspace::ui
