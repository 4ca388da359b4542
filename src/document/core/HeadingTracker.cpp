/*
 * Works out the active heading from the scroll position, the pointer or a pin. A pin holds against
 * scrolling and the remembered pointer heading, but a new pointer move drops it while the pointer
 * is followed. Heading offsets are unzoomed and scroll positions zoomed, so the code multiplies or
 * divides by the zoom to compare them.
 */
#include "document/core/HeadingTracker.h"

#include <algorithm>
#include <cmath>

namespace sorvane::document {

void HeadingTracker::setHeadingOffsets(std::vector<double> offsets, const PreviewScrollState& state,
                                       bool followsPointer) {
    offsets_ = std::move(offsets);
    updateActiveHeading(state, followsPointer);
}

void HeadingTracker::updateActiveHeading(const PreviewScrollState& state, bool followsPointer) {
    if (followsPointer && pointerHeadingID_ && !pin_) {
        setActiveHeading(pointerHeadingID_);
        return;
    }
    if (pin_) {
        if (clock_.now() < pin_->holdUntil) return;
        // After the hold time the pin still lasts until the page is a third of the visible height
        // from the anchor: with 900 visible, 300 away.
        if (std::abs(state.scrollY - pin_->anchor) < state.visibleHeight / 3) return;
        pin_.reset();
    }
    setActiveHeading(headingIndexAtScrollPosition(state));
}

void HeadingTracker::pointerMoved(double pageY, bool followsPointer) {
    if (!followsPointer) return;
    // Above the first heading this is empty: the active heading is cleared, and the next update
    // goes by scroll position.
    pointerHeadingID_ = headingAtOrAbove(pageY);
    pin_.reset();
    setActiveHeading(pointerHeadingID_);
}

void HeadingTracker::pointerTrackingDidTurnOff(const PreviewScrollState& state) {
    pointerHeadingID_.reset();
    updateActiveHeading(state, false);
}

void HeadingTracker::pinHeading(int index, const PreviewScrollState& state) {
    // Anchored at the heading's scroll target, so scrolling there does not count as moving away;
    // an index out of range uses the current position.
    const double anchor = headingScrollTarget(index, state).value_or(state.scrollY);
    pin_ = HeadingPin{index, clock_.now() + kHeadingPinHoldTime, anchor};
    setActiveHeading(index);
}

void HeadingTracker::reset() {
    pointerHeadingID_.reset();
    offsets_.clear();
    pin_.reset();
    if (lastActiveHeadingID_) setActiveHeading(std::nullopt);
}

std::optional<double> HeadingTracker::headingScrollTarget(int index, const PreviewScrollState& state) const {
    if (index < 0 || std::size_t(index) >= offsets_.size()) return std::nullopt;
    const double zoom = std::max(state.pageZoom, kSmallestZoom);
    const double maximum = std::max(state.documentHeight - state.visibleHeight, 0.0);
    // The clamp keeps the target reachable: a document 2000 high in a view of 800 gives at most
    // 1200.
    return std::clamp(zoom * offsets_[std::size_t(index)] - kHeadingScrollTopInset, 0.0, maximum);
}

std::optional<int> HeadingTracker::headingIndexAtScrollPosition(const PreviewScrollState& state) const {
    if (offsets_.empty()) return std::nullopt;
    double probe = (state.scrollY + kHeadingProbeOffset) / std::max(state.pageZoom, kSmallestZoom);
    const double first = offsets_.front();
    // A first heading near the top counts as reached before scrolling: if its offset 40 lies
    // within the window, a probe of 10 becomes 41.
    if (first <= kFirstHeadingWindow && probe < first + 1) probe = first + 1;
    if (probe < first) return std::nullopt;
    return headingAtOrAbove(probe);
}

std::optional<int> HeadingTracker::headingAtOrAbove(double pageY) const {
    std::optional<int> found;
    // Offsets come in document order, which a page with floats or
    // absolutely placed headings need not keep; the last match wins.
    for (std::size_t i = 0; i < offsets_.size(); ++i)
        if (offsets_[i] <= pageY) found = int(i);
    return found;
}

void HeadingTracker::setActiveHeading(std::optional<int> id) {
    if (id == lastActiveHeadingID_) return;
    lastActiveHeadingID_ = id;
    if (activeHeadingDidChange) activeHeadingDidChange(id);
}

}  // namespace sorvane::document
