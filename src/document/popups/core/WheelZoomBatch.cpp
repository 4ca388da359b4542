/*
 * Sums scroll distances until the caller's queued flush turns them into one script call; add asks
 * for that flush once per batch.
 */
#include "document/popups/core/WheelZoomBatch.h"

#include <charconv>

namespace sorvane::document::popups {

bool WheelZoomBatch::add(double dy, ScrollDistanceUnit unit, double x, double y) {
    if (dy == 0) return false;
    // Three wheel notches of 1 add 24, three surface pixels add 3.
    pendingDeltaY_ += dy * (unit == ScrollDistanceUnit::wheel ? kWheelNotchDistance : 1.0);
    pendingClientX_ = x;
    pendingClientY_ = y;
    if (flushScheduled_) return false;
    flushScheduled_ = true;
    return true;
}

std::optional<std::string> WheelZoomBatch::flush() {
    // Cleared before the early return, so that the next event can queue a flush even after
    // distances cancelled out.
    flushScheduled_ = false;
    if (pendingDeltaY_ == 0) return std::nullopt;
    const double distance = pendingDeltaY_;
    pendingDeltaY_ = 0;
    return "window.velmoraZoom?.(" + scriptNumber(distance) + ", " + scriptNumber(pendingClientX_) + ", " +
           scriptNumber(pendingClientY_) + ");";
}

std::string scriptNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // The letters catch exponents, "nan" and "inf", where ".0" would spoil the text.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

}  // namespace sorvane::document::popups
