#pragma once

#include <string>
#include <vector>

namespace sorvane::preview::interaction {

// ---- The table menu's entries ----------------------------------------------------

/// What the editor's page reported about the table under the pointer.
struct TableContextMenuContext {
    bool canInsertRowAbove = false;
    bool canDuplicateRow = false;
    /// Enables "Select Row" and "Delete Row".
    bool canDeleteRow = false;
    /// Enables "Select Column" and "Delete Column".
    bool canDeleteColumn = false;
    /// Whether "Duplicate Row" (with its separator) is in the menu at all.
    bool showsDuplicateRow = false;
    bool operator==(const TableContextMenuContext&) const = default;
};

/// One entry of a submenu: a command item, or a separator (empty title and
/// command).
struct TableMenuEntry {
    std::string title;    ///< English text, the localisation key
    std::string command;  ///< what the handler receives, e.g. "insertRowAfter"
    bool enabled = false;
    bool isSeparator() const { return command.empty(); }
    bool operator==(const TableMenuEntry&) const = default;
};

/// The "Row" submenu, in order.
std::vector<TableMenuEntry> rowMenuEntries(const TableContextMenuContext& context);

/// The "Column" submenu, in order.
std::vector<TableMenuEntry> columnMenuEntries(const TableContextMenuContext& context);

}  // namespace sorvane::preview::interaction
