/*
 * Chooses between flashing a match where it stands and scrolling to it first.
 */
#include "document/core/InPageSearchReveal.h"

namespace sorvane::document {

InPageSearchReveal inPageSearchReveal(const preview::interaction::FindResult& result, double scrollY,
                                      double visibleHeight) {
    InPageSearchReveal reveal;
    if (!result.top || !result.bottom) return reveal;
    // Both edges must be in view: at scroll 100 with 500 visible, a match from 590 to 610 still
    // scrolls.
    if (*result.top >= scrollY && *result.bottom <= scrollY + visibleHeight) {
        reveal.flashDelay = std::chrono::milliseconds(0);
        return reveal;
    }
    reveal.scrollTo = *result.top;
    reveal.flashDelay = InPageSearchReveal::kFlashDelayAfterScroll;
    return reveal;
}

}  // namespace sorvane::document
