/*
 * Holds the expanded table window's choices apart from its widgets: the page style, the title, the
 * first rectangle and the key that closes it.
 */
#include "document/popups/core/TableWindowLayout.h"

#include "platform/l10n/Localization.h"

namespace sorvane::document::popups {

// The CSS sits in a JavaScript template literal, so it must contain no backtick or "${".
const std::string_view kTableWindowStyleScript =
    "const tableWindowStyle = document.createElement('style');\n"
    "tableWindowStyle.textContent = `\n"
    "    body { padding: 24px !important; }\n"
    "    article.markdown-body { max-width: none !important; margin: 0 !important; }\n"
    "    .md-table-actions { display: none !important; }\n"
    "    .md-table-wrap { padding-top: 0 !important; margin-top: 0 !important; }\n"
    "`;\n"
    "document.head.append(tableWindowStyle);";

std::string tableWindowTitle(const std::optional<std::string>& title) {
    if (title && !title->empty()) return *title;
    return SV_L10N("Table", "Expanded table window title");
}

ScreenFrame tableWindowContentFrame(const std::optional<ScreenFrame>& workArea) {
    constexpr double kInset = 32;
    const ScreenFrame area = workArea.value_or(ScreenFrame{0, 0, 1100, 800});
    // The inset is added to the area's own origin, so a monitor starting at x 1920 gives 1952.
    // Without a monitor the result is 1036 × 736 at (32, 32).
    return {area.x + kInset, area.y + kInset, area.width - 2 * kInset, area.height - 2 * kInset};
}

bool closesTableWindow(bool isEscapeKey, unsigned modifiers) {
    // Caps Lock, bit 64, is outside this mask of 63, so Escape with it gives 0 and closes; Shift
    // gives 1 and does not.
    constexpr unsigned kBlocking =
        kShiftModifier | kControlModifier | kAltModifier | kSuperModifier | kHyperModifier | kMetaModifier;
    return isEscapeKey && (modifiers & kBlocking) == 0;
}

}  // namespace sorvane::document::popups
