#include "workspace/ui/content/core/ReadingNavigationModel.h"

namespace sorvane::workspace::ui {

std::vector<RecentReadingEntry> recentReadingEntries(const WorkspaceState& state)
{
    std::vector<RecentReadingEntry> entries;
    const auto& snapshot = state.libraryTree.get();
    for (const auto& visit : state.recentReadingVisits()) {
        std::string title = visit.fileID;
        if (snapshot)
            if (auto found = snapshot->filesByID.find(visit.fileID); found != snapshot->filesByID.end())
                title = found->second.name;
        entries.push_back({visit.id, visit.fileID, title});
    }
    return entries;
}

void openRecentReading(WorkspaceState& state, const std::string& fileID)
{
    const auto snapshot = state.libraryTree.get();
    if (!snapshot) return;
    const auto found = snapshot->filesByID.find(fileID);
    if (found == snapshot->filesByID.end()) return;
    const LibraryFile file = found->second;
    state.selectLibraryFile(file, false);
}

}  // namespace sorvane::workspace::ui
