/*
 * Trades an armed source position for a page y and scrolls there, keeping the gap above it.
 */
#include "document/core/PendingScrollAnchor.h"

#include <algorithm>

namespace sorvane::document {

void PendingScrollAnchor::apply() {
    if (!armed_ || !anchor_) return;
    armed_ = false;
    const auto anchor = *anchor_;
    // Cleared before the page is asked, so another height change cannot apply the same anchor
    // again.
    anchor_.reset();
    page_.documentYForSourcePosition(anchor.sourcePosition,
                                     [weak = weak_from_this(), topGap = anchor.topGap](std::optional<double> y) {
        auto self = weak.lock();
        if (!self) return;
        if (y) {
            // Zoom applies after the gap: (300 − 20) × 1.5 scrolls to 420.
            const double top = std::max(0.0, (*y - topGap) * self->page_.pageZoom());
            self->page_.scrollToDocumentY(top, 0, 0);
        }
        auto restored = std::move(self->pendingAnchorRestored);
        self->pendingAnchorRestored = nullptr;
        if (restored) restored();
    });
}

}  // namespace sorvane::document
