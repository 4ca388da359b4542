#pragma once

#include <string>
#include <vector>

namespace sorvane::panels {

/// One entry of an entry's context menu; an empty action is a separator.
struct NavigatorMenuEntry {
    std::string title;
    std::string action;
    bool operator==(const NavigatorMenuEntry&) const = default;
};

/// The context menu of a project entry, in order: a folder's is "Show in
/// Files", a separator and "Copy Path".
std::vector<NavigatorMenuEntry> navigatorMenuEntries(bool isDirectory);

}  // namespace sorvane::panels
