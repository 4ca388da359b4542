/*
 * Offers the list styles as rows of a choice list, marks the current one and hands a pressed row's
 * id to the callback.
 */
#include "editor/formatting/ListFormatPopover.h"

#include "platform/l10n/Localization.h"

namespace sorvane::editor::formatting {

ListFormatPopover::ListFormatPopover(const std::string& selectedStyle,
                                     std::function<void(const std::string& style)> select)
    : FormatChoiceList(SV_L10N("List", "List style popover header")), select_(std::move(select)) {
    struct Choice {
        const char* id;
        std::string title;
        const char* icon;
    };
    // The ids are what the caller passes in and gets back; the titles are translated, so nothing
    // may be compared against them.
    const Choice choices[] = {
        {"none", SV_L10N("None", "List style"), "format-text-plaintext-symbolic"},
        {"bullet", SV_L10N("Bulleted List", "List style"), "view-list-bullet-symbolic"},
        {"ordered", SV_L10N("Numbered List", "List style"), "view-list-ordered-symbolic"},
        {"task", SV_L10N("Task List", "List style"), "checkbox-checked-symbolic"},
    };
    for (const auto& choice : choices) {
        Row row;
        row.title = choice.title;
        row.icon = choice.icon;
        // Compares the text, not pointers. An id that is not in the table leaves every row
        // unmarked.
        row.selected = selectedStyle == choice.id;
        // The handler outlives this constructor and its local table, so it keeps its own copy of
        // the id.
        auto& button = addRow(row, [this, id = std::string(choice.id)] {
            if (select_) select_(id);
        });
        button.set_name(choice.id);
    }
}

}  // namespace sorvane::editor::formatting
