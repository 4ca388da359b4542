#pragma once

#include "platform/concurrency/Clock.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace sorvane::document {

/// Where the preview stands when the active heading is decided: scroll
/// offset, visible and document height in view points, and the page zoom.
struct PreviewScrollState {
    double scrollY = 0;
    double visibleHeight = 0;
    double documentHeight = 0;
    double pageZoom = 1;

    bool operator==(const PreviewScrollState&) const = default;
};

/// A pick in the outline that holds the active heading while the scroll to
/// it runs.
struct HeadingPin {
    int headingID = 0;
    concurrency::Clock::TimePoint holdUntil;
    /// The scroll offset (view points) the pick scrolls to.
    double anchor = 0;

    bool operator==(const HeadingPin&) const = default;
};

inline constexpr std::chrono::milliseconds kHeadingPinHoldTime{350};
/// The probe line lies this many points below the visible top.
inline constexpr double kHeadingProbeOffset = 12 + 8;
/// A first heading this close to the document top (page pixels) is active
/// as soon as the document is at its top.
inline constexpr double kFirstHeadingWindow = 80;
/// Heading and fragment scrolls leave this many points above their target.
inline constexpr double kHeadingScrollTopInset = 12;
inline constexpr double kHeadingScrollDuration = 0.25;
inline constexpr double kSmallestZoom = 0.001;

/// Which heading of the preview is active: the one at the scroll position
/// by default; the one above the pointer while pointer tracking is on; a
/// pick from the outline until kHeadingPinHoldTime has passed and the
/// scroll has moved a third of the visible height from where the pick
/// scrolled to. Works on heading tops kept in page pixels, measured once per
/// layout change; scroll and pointer reports only search that list.
/// Reports each change of the active heading once. Main thread.
class HeadingTracker {
public:
    /// `clock` must outlive the tracker.
    explicit HeadingTracker(concurrency::Clock& clock) : clock_(clock) {}

    /// The new active heading (from 0), or nothing; only when it changed.
    std::function<void(std::optional<int>)> activeHeadingDidChange;

    /// New measurements (page pixels, document order), then an update.
    void setHeadingOffsets(std::vector<double> offsets, const PreviewScrollState& state, bool followsPointer);
    /// Decides the active heading again (after a scroll, say).
    void updateActiveHeading(const PreviewScrollState& state, bool followsPointer);
    /// The pointer is at page y `pageY`; nothing unless `followsPointer`.
    /// Drops a pin; a pointer above the first heading clears the heading.
    void pointerMoved(double pageY, bool followsPointer);
    /// Pointer tracking is off now: the scroll position decides again.
    void pointerTrackingDidTurnOff(const PreviewScrollState& state);
    /// A pick in the outline: the heading is active at once and held.
    void pinHeading(int index, const PreviewScrollState& state);
    /// Forgets the measurements, pointer and pin of the previous document;
    /// reports nothing unless a heading was active.
    void reset();

    /// The scroll offset (view points) that puts heading `index` 12 points
    /// below the top, kept within the scrollable range; nothing for an index
    /// out of range.
    std::optional<double> headingScrollTarget(int index, const PreviewScrollState& state) const;
    /// The heading at the probe line of `state`; nothing above the first.
    std::optional<int> headingIndexAtScrollPosition(const PreviewScrollState& state) const;

    std::optional<int> activeHeading() const { return lastActiveHeadingID_; }
    const std::vector<double>& headingOffsets() const { return offsets_; }
    const std::optional<HeadingPin>& pin() const { return pin_; }

private:
    void setActiveHeading(std::optional<int> id);
    std::optional<int> headingAtOrAbove(double pageY) const;

    concurrency::Clock& clock_;
    std::vector<double> offsets_;
    std::optional<int> lastActiveHeadingID_;
    std::optional<int> pointerHeadingID_;
    std::optional<HeadingPin> pin_;
};

}  // namespace sorvane::document
