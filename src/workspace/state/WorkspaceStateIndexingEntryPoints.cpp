#include "workspace/state/WorkspaceState.h"

// Minimal bodies of the indexing driver's and the discovery's entry points
// that the library presentation calls. The indexing driver and the reading
// and discovery work replace this file with their own.

namespace sorvane::workspace {

void WorkspaceState::enqueueIndexChanges(const std::vector<std::string>& upserts,
                                         const std::vector<std::string>& removals, bool reconcile)
{
    for (const auto& id : removals) pendingIndexOperations[id] = PendingIndexOp::remove;
    for (const auto& id : upserts) pendingIndexOperations[id] = PendingIndexOp::upsert;
    if (reconcile) indexNeedsInitialReconcile = true;
}

void WorkspaceState::openSearchIndex(const std::string& rootPath) { (void)rootPath; }

void WorkspaceState::tearDownIndexes()
{
    searchTask.cancel();
    searchTask = {};
    indexDrainTask.cancel();
    indexDrainTask = {};
    currentDrainID.reset();
    pendingIndexOperations.clear();
    searchIndex.reset();
    searchIndexRootPath.reset();
}

void WorkspaceState::startDiscovery(const LibrarySnapshot& snapshot) { (void)snapshot; }

}  // namespace sorvane::workspace
