/*
 * Builds the default and the allowed item lists of the main toolbar and tells system items from
 * the rest.
 */
#include "document/core/ToolbarItemIdentifiers.h"

#include <algorithm>

namespace sorvane::document {

namespace {

std::vector<std::string> strings(std::initializer_list<std::string_view> identifiers) {
    // Copies the views into strings that the caller owns.
    return {identifiers.begin(), identifiers.end()};
}

}  // namespace

std::vector<std::string> defaultToolbarItemIdentifiers() {
    using namespace toolbar_item;
    // The flexible space occurs twice, so an identifier doesn't name a single position. The first
    // one directly follows the sidebar-mode item, and SidebarToolbarSync takes the two out
    // together.
    return strings({sidebarMode, flexibleSpace, toggleSidebar, sidebarTrackingSeparator, navigation, flexibleSpace,
                    openActions, themesAndSettings, inspector, share, editDocument, search});
}

std::vector<std::string> allowedToolbarItemIdentifiers(bool hasInstalledLLMApps) {
    using namespace toolbar_item;
    auto identifiers = strings({toggleSidebar, sidebarMenu, sidebarMode, sidebarTrackingSeparator, navigation,
                                flexibleSpace, space, openActions, openWith, editDocument, inspector, share, search,
                                searchForDocument, printDocument, exportPDF, exportDocument, copyMarkdown,
                                themesAndSettings, zoom, alwaysOnTop});
    if (hasInstalledLLMApps) {
        auto open = std::find(identifiers.begin(), identifiers.end(), openActions);
        // Inserting at open + 1 puts the item directly behind its neighbour; if that were not in
        // the list, it would go to the end.
        identifiers.insert(open == identifiers.end() ? open : open + 1, std::string(openInLLM));
    }
    return identifiers;
}

bool isSystemToolbarItem(std::string_view identifier) {
    using namespace toolbar_item;
    return identifier == toggleSidebar || identifier == sidebarTrackingSeparator || identifier == flexibleSpace ||
           identifier == space;
}

}  // namespace sorvane::document
