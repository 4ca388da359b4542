#pragma once

namespace sorvane::workspace {

class WorkspaceState;

/// The keys the search list answers to while the window has them.
enum class WorkspaceSearchKey { up, down, enter, other };

/// Where the keyboard focus is when a key arrives.
enum class WorkspaceKeyFocus {
    /// Not in an editable text.
    elsewhere,
    /// In the toolbar's search field.
    searchField,
    /// In any other editable text.
    textEditor,
};

/// Moves the selection through the search list or opens the selected entry:
/// Up and Down step (clamped to the list), Return opens the reader on the
/// selection (in the stars list of the sample library it shows the entry as
/// a notice). Only on the search and stars routes, never with Ctrl, Alt or
/// Super held, never while the user edits a text. The toolbar's search field
/// lets Up and Down through (it has no lines to move between) and keeps
/// Return, which runs its search. True when the key was handled.
bool handleWorkspaceSearchKey(WorkspaceState& state, WorkspaceSearchKey key, bool commandModifiers,
                              WorkspaceKeyFocus focus);

}  // namespace sorvane::workspace
