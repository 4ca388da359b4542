#pragma once

#include "workspace/state/WorkspaceState.h"

#include <string>

namespace sorvane::tools::probe {

/// One JSON line (without the line break) of the state's search after a
/// completed pass: the pass number, the query, the search state, the totals
/// and the hits in their order.
std::string searchLine(const workspace::WorkspaceState& state, int pass);

}  // namespace sorvane::tools::probe
