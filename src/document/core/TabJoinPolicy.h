#pragma once

#include "app/launch/DocumentOpenFlags.h"

namespace sorvane::document {

/// The tabbing identifier every document window shares.
inline constexpr const char* kDocumentWindowTabbingIdentifier = "MarkdownDocumentWindow";
/// The setting that makes new document windows tabs of the main one.
inline constexpr const char* kOpensDocumentsInTabsKey = "Sorvane.opensDocumentsInTabs";

/// What a new window's set-up takes from the process's one-shot open flags.
struct WindowTabbingSetup {
    /// The window may become a tab (false: it stays a window of its own).
    bool tabbingAllowed = true;
    bool joinsTabGroupOnFirstShow = false;

    bool operator==(const WindowTabbingSetup&) const = default;
};

/// Reads both flags and clears them, so that they reach one window at most:
/// a new-window request disallows tabbing; a new-tab request joins, unless a
/// new-window request came with it.
WindowTabbingSetup takeWindowTabbingSetup(app::DocumentOpenFlags& flags);

/// How the desktop prefers new windows; this desktop has no such preference,
/// so document windows see `manual`.
enum class UserTabbingPreference { manual, always, inFullScreen };

/// What decides whether a window that is not shown yet joins a tab group.
struct TabJoinInputs {
    bool windowIsVisible = false;
    WindowTabbingSetup setup;
    /// Another visible window has the same tabbing identifier.
    bool hasMatchingVisibleWindow = false;
    bool opensDocumentsInTabs = false;
    UserTabbingPreference preference = UserTabbingPreference::manual;
    /// The window it would join is in full screen.
    bool targetIsFullScreen = false;

    bool operator==(const TabJoinInputs&) const = default;
};

/// True when the window joins the matching window's tab group on its first
/// show.
bool shouldJoinTabGroup(const TabJoinInputs& inputs);

}  // namespace sorvane::document
