#include "workspace/state/WorkspaceState.h"

namespace sorvane::workspace {

void WorkspaceState::runSearch()
{
    if (usingSample.get()) return;
    if (!searchIndex) return;
}

}  // namespace sorvane::workspace
