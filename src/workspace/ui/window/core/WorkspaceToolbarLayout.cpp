/*
 * Decides which toolbar items a route gets and what the window must do when the route changes.
 * `workspaceRouteDidChange` compares the new route's kind with the remembered one, updates the
 * memory and returns the steps; it performs none of them itself.
 */
#include "workspace/ui/window/core/WorkspaceToolbarLayout.h"

namespace sorvane::workspace {

WorkspaceRouteKind workspaceRouteKind(WorkspaceRoute route)
{
    switch (route) {
    case WorkspaceRoute::welcome:
        return WorkspaceRouteKind::welcome;
    case WorkspaceRoute::search:
    case WorkspaceRoute::stars:
        return WorkspaceRouteKind::searchLike;
    default:
        return WorkspaceRouteKind::other;
    }
}

std::vector<std::string> workspaceToolbarIdentifiers(WorkspaceRoute route, bool wasSearch)
{
    if (route == WorkspaceRoute::welcome) return {kToolbarFlexibleSpace, kToolbarSettings};
    std::vector<std::string> identifiers;
    // Search-like routes collapse the sidebar, so its toggle and separator are left out.
    if (wasSearch) {
        identifiers = {kToolbarTitle};
    } else {
        identifiers = {kToolbarToggleSidebar, kToolbarTitle, kToolbarSidebarSeparator};
    }
    for (const char* identifier : {kToolbarNavigation, kToolbarFlexibleSpace, kToolbarReading, kToolbarAppearance,
                                   kToolbarInfo, kToolbarShare, kToolbarEdit, kToolbarSearch, kToolbarSettings}) {
        identifiers.emplace_back(identifier);
    }
    return identifiers;
}

WorkspaceRouteSteps workspaceRouteDidChange(WorkspaceWindowRouteMemory& memory, WorkspaceRoute route,
                                            std::optional<int> windowWidth)
{
    const WorkspaceRouteKind kind = workspaceRouteKind(route);
    const bool welcome = kind == WorkspaceRouteKind::welcome;
    const bool searchLike = kind == WorkspaceRouteKind::searchLike;
    WorkspaceRouteSteps steps;
    steps.collapseSidebar = welcome || searchLike;
    // Only a change of kind rebuilds: going from search to stars keeps the toolbar. The memory
    // starts as welcome, so a first welcome route rebuilds nothing.
    if (welcome != memory.wasWelcome || searchLike != memory.wasSearch) {
        memory.wasWelcome = welcome;
        memory.wasSearch = searchLike;
        steps.rebuildToolbar = true;
    }
    if (!welcome) {
        // A width of 1149 grows, 1150 does not.
        steps.growWindow = !windowWidth || *windowWidth < kGrowBelowWidth;
        // Returning here lets the search field keep its focus and saves the one-time divider
        // placement for a route that shows the sidebar.
        if (searchLike) return steps;
        if (!memory.hasSetInitialSidebarWidth) {
            memory.hasSetInitialSidebarWidth = true;
            steps.placeDivider = true;
        }
    }
    steps.releaseSearchFocus = true;
    return steps;
}

}  // namespace sorvane::workspace
