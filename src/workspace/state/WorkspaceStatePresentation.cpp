#include "workspace/state/WorkspaceState.h"

namespace sorvane::workspace {

void WorkspaceState::applyLibrarySnapshot(const std::shared_ptr<const LibrarySnapshot>& snapshot,
                                          const std::vector<LibraryDiffEvent>& events)
{
    (void)events;
    libraryTree.set(snapshot);
}

}  // namespace sorvane::workspace
