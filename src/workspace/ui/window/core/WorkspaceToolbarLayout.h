#pragma once

#include "workspace/state/WorkspaceRoute.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// The three kinds of route the window's toolbar and sidebar tell apart.
enum class WorkspaceRouteKind { welcome, searchLike, other };

WorkspaceRouteKind workspaceRouteKind(WorkspaceRoute route);

// Toolbar item identifiers.
inline constexpr const char* kToolbarFlexibleSpace = "flexibleSpace";
inline constexpr const char* kToolbarToggleSidebar = "toggleSidebar";
inline constexpr const char* kToolbarTitle = "workspaceTitle";
inline constexpr const char* kToolbarSidebarSeparator = "workspaceSidebarSeparator";
inline constexpr const char* kToolbarNavigation = "workspaceNavigation";
inline constexpr const char* kToolbarReading = "workspaceReading";
inline constexpr const char* kToolbarAppearance = "workspaceAppearance";
inline constexpr const char* kToolbarInfo = "workspaceInfo";
inline constexpr const char* kToolbarShare = "workspaceShare";
inline constexpr const char* kToolbarEdit = "workspaceEdit";
inline constexpr const char* kToolbarSearch = "workspaceSearch";
inline constexpr const char* kToolbarSettings = "workspaceSettings";

/// The toolbar's items, in order, for the current route and whether the last
/// applied route was search-like.
std::vector<std::string> workspaceToolbarIdentifiers(WorkspaceRoute route, bool wasSearch);

/// What the window remembers between route changes.
struct WorkspaceWindowRouteMemory {
    bool wasWelcome = true;
    bool wasSearch = false;
    bool hasSetInitialSidebarWidth = false;
};

/// What the window does for one applied route.
struct WorkspaceRouteSteps {
    bool collapseSidebar = false;
    bool rebuildToolbar = false;
    /// Fit the content to 1440 x 900 and centre the window.
    bool growWindow = false;
    /// Place the sidebar divider at kInitialSidebarWidth.
    bool placeDivider = false;
    /// Take the keyboard focus out of the search field when it has it.
    bool releaseSearchFocus = false;

    bool operator==(const WorkspaceRouteSteps&) const = default;
};

inline constexpr int kInitialSidebarWidth = 280;
inline constexpr int kGrowBelowWidth = 1150;

/// Applies `route` to `memory` and answers the steps; `windowWidth` is the
/// window's current width, none when there is no window.
WorkspaceRouteSteps workspaceRouteDidChange(WorkspaceWindowRouteMemory& memory, WorkspaceRoute route,
                                            std::optional<int> windowWidth);

}  // namespace sorvane::workspace
