#include "panels/core/FindBarTexts.h"

#include "platform/l10n/Localization.h"

#include <fmt/printf.h>

namespace sorvane::panels {

std::string findCountText(int total, int current) {
    if (total == 0) return SV_L10N("Not found", "Find bar empty result");
    const std::string format = SV_L10N("%d of %d", "Find bar current and total match count");
    // A translation with broken placeholders must not take the count away.
    try {
        return fmt::sprintf(format, current, total);
    } catch (const fmt::format_error&) {
        return fmt::sprintf("%d of %d", current, total);
    }
}

bool findNavigationEnabled(int total) { return total > 0; }

}  // namespace sorvane::panels
