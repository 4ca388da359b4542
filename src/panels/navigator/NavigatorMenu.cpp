/*
 * Builds the context menu of a project entry as plain title and action pairs, with the titles
 * looked up in the current localization at each call.
 */
#include "panels/navigator/NavigatorMenu.h"

#include "platform/l10n/Localization.h"

namespace sorvane::panels {

std::vector<NavigatorMenuEntry> navigatorMenuEntries(bool isDirectory)
{
    constexpr const char* context = "Project navigator context menu";
    // The bare {} is a separator. A folder ends up with three entries, a file with seven.
    std::vector<NavigatorMenuEntry> entries{{platform::localized("Show in Files", context), "navigator.reveal"}, {}};
    if (!isDirectory) {
        entries.push_back({platform::localized("Open in New Tab", context), "navigator.open-tab"});
        entries.push_back({platform::localized("Open in New Window", context), "navigator.open-window"});
        entries.push_back({});
        entries.push_back({platform::localized("Copy", context), "navigator.copy"});
    }
    entries.push_back({platform::localized("Copy Path", context), "navigator.copy-path"});
    return entries;
}

}  // namespace sorvane::panels
