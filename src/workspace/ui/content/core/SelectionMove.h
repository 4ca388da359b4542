#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {

/// The id selected after one Up (-1) or Down (+1) step through `ids` from
/// `selectedID`: from the selected row, or the first when none is selected,
/// clamped to the list; nothing for an empty list or another step.
std::optional<std::string> movedSelection(const std::vector<std::string>& ids, const std::string& selectedID,
                                          int step);

}  // namespace sorvane::workspace::ui
