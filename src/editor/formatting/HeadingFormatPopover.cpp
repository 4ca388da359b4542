/*
 * Fills the choice list with one row for body text and one for each heading level from 1 to 6, and
 * passes a pressed row's level to the callback.
 */
#include "editor/formatting/HeadingFormatPopover.h"

#include "platform/l10n/Localization.h"

namespace sorvane::editor::formatting {

HeadingFormatPopover::HeadingFormatPopover(int selectedLevel, std::function<void(int level)> select)
    : FormatChoiceList(SV_L10N("Format", "Formatting style popover header")), select_(std::move(select)) {
    for (int level = 0; level <= 6; ++level) {
        Row row;
        if (level == 0) {
            row.title = SV_L10N("Body", "Formatting style");
        } else {
            row.title = SV_L10N("Heading %d", "Formatting style");
            // For level 3, "Heading %d" becomes "Heading 3". A translation without the placeholder
            // is shown unchanged.
            if (auto at = row.title.find("%d"); at != std::string::npos) row.title.replace(at, 2, std::to_string(level));
        }
        row.selected = level == selectedLevel;
        // Heading 1 has the largest font, 22 pixels, and gets a taller row.
        row.height = level == 1 ? 32 : 26;
        row.titleStyle = "format-heading-" + std::to_string(level);
        auto& button = addRow(row, [this, level] {
            if (select_) select_(level);
        });
        button.set_name("level-" + std::to_string(level));
    }
}

}  // namespace sorvane::editor::formatting
