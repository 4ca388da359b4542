#include "workspace/state/WorkspaceState.h"

// The discovery pass the library presentation starts; its body comes with
// the reading and discovery state.

namespace sorvane::workspace {

void WorkspaceState::startDiscovery(const LibrarySnapshot& snapshot) { (void)snapshot; }

}  // namespace sorvane::workspace
