/*
 * Works out which id of a list is selected after a single step, without touching any state.
 */
#include "workspace/ui/content/core/SelectionMove.h"

#include <algorithm>

namespace sorvane::workspace::ui {

std::optional<std::string> movedSelection(const std::vector<std::string>& ids, const std::string& selectedID,
                                          int step)
{
    if (step != 1 && step != -1) return std::nullopt;
    if (ids.empty()) return std::nullopt;
    const auto found = std::find(ids.begin(), ids.end(), selectedID);
    // An unknown id counts as row 0, so Down goes to the second row and Up stays on the first.
    const long current = found == ids.end() ? 0 : static_cast<long>(found - ids.begin());
    // The arithmetic is signed, so Up from row 0 gives -1 and is clamped back to 0.
    const long next = std::clamp(current + step, 0L, static_cast<long>(ids.size()) - 1);
    return ids[static_cast<std::size_t>(next)];
}

}  // namespace sorvane::workspace::ui
