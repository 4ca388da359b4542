/*
 * Finds the window to show What's New over in one pass, in list order, keeping no state between
 * calls.
 */
#include "document/popups/core/WhatsNewWindowChoice.h"

#include <optional>

namespace sorvane::document::popups {

WhatsNewWindowChoice chooseWhatsNewWindow(const std::vector<WhatsNewCandidate>& candidates) {
    std::optional<std::size_t> firstEligible;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        if (!candidate.isVisible || !candidate.isDocumentWindow) continue;
        if (!candidate.hasSheet) return {WhatsNewWindowChoice::Step::decide, i};
        // Remembered rather than returned, because a later window may still be free of a sheet.
        if (!firstEligible) firstEligible = i;
    }
    if (firstEligible) return {WhatsNewWindowChoice::Step::retry, *firstEligible};
    return {};
}

}  // namespace sorvane::document::popups
