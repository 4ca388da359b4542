/*
 * Turns a report of active commands into button looks, and computes the heading button's title and
 * width from plain values.
 */
#include "editor/formatting/core/FormattingBarState.h"

#include "platform/l10n/Localization.h"

#include <algorithm>
#include <cmath>

namespace sorvane::editor::formatting {

std::optional<FormattingButtonLook> formattingButtonLook(std::string_view identifier,
                                                         const std::set<std::string>& commands) {
    const bool active = commands.count(std::string(identifier)) > 0;
    if (identifier == "bold" || identifier == "italic" || identifier == "strikethrough") {
        return FormattingButtonLook{false, active};
    }
    if (identifier == "link") return FormattingButtonLook{active, false};
    return std::nullopt;
}

std::string headingTitle(int level) {
    if (level == 0) return SV_L10N("Body", "Formatting toolbar body style");
    std::string title = SV_L10N("Heading %d", "Formatting toolbar heading");
    // A translation may put the number anywhere; one without %d is shown as it stands.
    if (auto at = title.find("%d"); at != std::string::npos) title.replace(at, 2, std::to_string(level));
    return title;
}

int headingButtonWidth(double contentWidth, int extra) {
    // Infinity and NaN count as 0, since casting them to int is undefined.
    const double rounded = std::isfinite(contentWidth) ? std::ceil(std::max(0.0, contentWidth)) : 0.0;
    // With an extra of 12, a content width of 61.2 gives 62 + 12 = 74, while 40.5 gives 53 and so
    // 70.
    return std::max(extra + static_cast<int>(rounded), kHeadingButtonMinimumWidth);
}

}  // namespace sorvane::editor::formatting
