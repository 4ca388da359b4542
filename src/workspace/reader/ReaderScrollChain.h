#pragma once

#include <optional>

namespace sorvane::workspace {

/// Decides once per scroll gesture whether it scrolls vertically. A gesture
/// with a begin and an end (a touchpad) keeps the axis its first moving
/// event gave it, through its deceleration; a wheel without gestures
/// decides at every event. Shift at the deciding event makes the gesture
/// horizontal; equal deltas count as vertical. A plain value.
class ReaderScrollAxis {
public:
    /// A touchpad gesture began: the axis is open again. Its end changes
    /// nothing: the deceleration that follows keeps the axis.
    void gestureBegan() { vertical_.reset(); }

    /// Whether the event with these deltas goes the vertical way.
    /// `continuous` is false for a wheel's discrete steps, which carry no
    /// gesture and decide by themselves.
    bool isVertical(double dx, double dy, bool shift, bool continuous);

    std::optional<bool> decided() const { return vertical_; }

private:
    std::optional<bool> vertical_;
};

/// Where the reader column and its page are in one vertical scroll: the
/// column (a scrolled window) holds, from top to bottom, the header, the
/// web view (as tall as the column's viewport, scrolling its page) and the
/// panels below it.
struct ReaderScrollGeometry {
    /// The column's scroll offset and its largest offset.
    double columnOffset = 0;
    double columnMaximum = 0;
    /// The column offset at which the web view's top meets the viewport's.
    double webViewTop = 0;
    /// The page's scroll offset and its largest offset, in view pixels.
    double pageOffset = 0;
    double pageMaximum = 0;
};

/// How one vertical movement is shared out.
struct ReaderScrollSplit {
    double column = 0;
    double page = 0;

    bool operator==(const ReaderScrollSplit&) const = default;
};

/// Shares out a vertical movement `dy` (positive down) in order: down, the
/// column until the web view's top meets the viewport's, then the page to
/// its end, then the column to the panels; up, the column back to the web
/// view's top, then the page to its start, then the column to the header.
/// What nothing can take is dropped.
ReaderScrollSplit splitReaderScroll(const ReaderScrollGeometry& geometry, double dy);

}  // namespace sorvane::workspace
