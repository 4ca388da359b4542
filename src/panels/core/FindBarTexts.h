#pragma once

#include <string>

namespace sorvane::panels {

/// The find bar's count: "Not found" without matches, else the current
/// 1-based position and the total ("3 of 12"), localised.
std::string findCountText(int total, int current);

/// Whether the previous and next buttons take clicks: only with matches.
bool findNavigationEnabled(int total);

}  // namespace sorvane::panels
