/*
 * Caps width and height separately: 1440 x 900 wanted on a 1366 x 768 area gives 1306 x 698.
 */
#include "workspace/ui/window/core/WorkspaceWindowSizing.h"

#include <algorithm>

namespace sorvane::workspace {

WorkspaceSize fittedWorkspaceContentSize(WorkspaceSize wanted, std::optional<WorkspaceSize> workArea)
{
    const WorkspaceSize area = workArea.value_or(WorkspaceSize{1440, 900});
    return {std::min(wanted.width, area.width - 60), std::min(wanted.height, area.height - 70)};
}

}  // namespace sorvane::workspace
