#pragma once

#include "platform/defaults/UserDefaults.h"

#include <string>
#include <string_view>

namespace sorvane::document {

// ---- The three panes of a document window -------------------------------------

/// Width limits of the panes, in logical pixels.
inline constexpr double kSidebarMinimumWidth = 230;
inline constexpr double kSidebarMaximumWidth = 400;
inline constexpr double kContentMinimumWidth = 420;
inline constexpr double kInspectorMinimumWidth = 270;
inline constexpr double kInspectorMaximumWidth = 500;
/// Where the sidebar divider goes at the first run and after a repair.
inline constexpr double kSidebarSeedWidth = 230;

/// The split view's autosave name and its first-run marker.
inline constexpr std::string_view kMainSplitViewAutosaveName = "MainSplitView";
inline constexpr std::string_view kMainSplitViewDidSeedInitialStateKey = "MainSplitView.didSeedInitialState";

/// Divider positions and collapsed states of the split view, as kept across
/// launches under its autosave name.
struct SplitViewState {
    double sidebarWidth = kSidebarSeedWidth;
    bool sidebarCollapsed = false;
    double inspectorWidth = kInspectorMinimumWidth;
    /// The inspector starts collapsed when nothing was saved.
    bool inspectorCollapsed = true;

    bool operator==(const SplitViewState&) const = default;
};

/// "NSSplitView Subview Frames " followed by the autosave name.
std::string splitViewStateKey(std::string_view autosaveName);

/// The saved state, member by member: a missing or mistyped member (or a
/// non-finite width) keeps its default. A null store gives the defaults.
SplitViewState loadSplitViewState(const platform::UserDefaults* defaults, std::string_view autosaveName);
/// Stores all four members as one object. Nothing without a store.
void saveSplitViewState(platform::UserDefaults* defaults, std::string_view autosaveName,
                        const SplitViewState& state);

/// The first-run layout, once per user: unless the marker holds true, the
/// sidebar goes to the seed width and collapses, and the marker is stored as
/// true. Returns the state to show.
SplitViewState seedInitialSplitViewState(SplitViewState state, platform::UserDefaults* defaults);

/// An expanded sidebar whose width lies outside its limits goes back to the
/// seed width; a collapsed one keeps whatever it had.
SplitViewState repairSidebarWidth(SplitViewState state);

/// The inspector's width kept within its limits, and the content pane at
/// least its minimum for a window `windowWidth` wide, taking the width from
/// the inspector first. Used when the layout is applied, not stored.
double fittedInspectorWidth(const SplitViewState& state, double windowWidth);

}  // namespace sorvane::document
