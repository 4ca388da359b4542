#pragma once

#include <optional>
#include <string>

namespace sorvane::document::popups {

/// How a scroll event measures its distance: wheel notches, or pixels of a
/// touchpad or smooth-scrolling mouse.
enum class ScrollDistanceUnit { wheel, surface };

/// Wheel distances per notch, so that a notch zooms as far as a short
/// touchpad swipe.
inline constexpr double kWheelNotchDistance = 8;

/// Gathers the scroll events of one main-loop turn into one zoom call for the
/// diagram page. The distance keeps the toolkit's sign (positive scrolls
/// down), which the page reads as "zoom out": turning the wheel up zooms in.
/// Not thread-safe; main thread.
class WheelZoomBatch {
public:
    /// Adds one event with vertical delta `dy` at pointer (`x`, `y`) in view
    /// pixels from the top left. A zero `dy` (a horizontal scroll) is
    /// ignored. True when the caller must queue a flush: the first event
    /// since the last flush.
    bool add(double dy, ScrollDistanceUnit unit, double x, double y);

    /// The page call for what was gathered, "window.velmoraZoom?.(d, x, y);"
    /// with the summed distance and the latest position, or nothing when the
    /// distances cancelled out. Starts a new batch either way.
    std::optional<std::string> flush();

    bool isFlushScheduled() const { return flushScheduled_; }

private:
    double pendingDeltaY_ = 0;
    double pendingClientX_ = 0;
    double pendingClientY_ = 0;
    bool flushScheduled_ = false;
};

/// `value` as a script number: the shortest text that reads back to the same
/// double, with ".0" added when it would otherwise have no fractional part
/// ("-24.0", "412.5", "1e+20").
std::string scriptNumber(double value);

}  // namespace sorvane::document::popups
