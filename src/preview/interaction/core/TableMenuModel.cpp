/*
 * Builds the two table submenus as flat lists in which an empty entry is a separator. Commands
 * that do not apply stay listed but disabled; only the duplicate item can be absent.
 */
#include "preview/interaction/core/TableMenuModel.h"

namespace sorvane::preview::interaction {

std::vector<TableMenuEntry> rowMenuEntries(const TableContextMenuContext& context) {
    std::vector<TableMenuEntry> entries = {
        {"Select Row", "selectRow", context.canDeleteRow},
        {},
        {"Add Row Above", "insertRowBefore", context.canInsertRowAbove},
        {"Add Row Below", "insertRowAfter", true},
    };
    // The separator is added together with its item, so leaving the item out does not put two
    // separators side by side.
    if (context.showsDuplicateRow) {
        entries.push_back({});
        entries.push_back({"Duplicate Row", "duplicateRow", context.canDuplicateRow});
    }
    entries.push_back({});
    entries.push_back({"Delete Row", "deleteRow", context.canDeleteRow});
    return entries;
}

std::vector<TableMenuEntry> columnMenuEntries(const TableContextMenuContext& context) {
    return {
        {"Select Column", "selectColumn", context.canDeleteColumn},
        {},
        {"Add Column Left", "insertColumnBefore", true},
        {"Add Column Right", "insertColumnAfter", true},
        {},
        {"Delete Column", "deleteColumn", context.canDeleteColumn},
    };
}

}  // namespace sorvane::preview::interaction
