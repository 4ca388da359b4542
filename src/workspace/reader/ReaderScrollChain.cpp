/*
 * Settles the axis of a scroll gesture and divides a vertical movement between the reader column
 * and its page. The split works on local copies of the offsets: each taker removes its part from
 * the rest, and the answer holds the differences from the given geometry, which the caller has to
 * apply.
 */
#include "workspace/reader/ReaderScrollChain.h"

#include <algorithm>
#include <cmath>

namespace sorvane::workspace {

bool ReaderScrollAxis::isVertical(double dx, double dy, bool shift, bool continuous)
{
    // A wheel step forgets the axis of any earlier gesture, then decides for itself.
    if (!continuous) {
        vertical_.reset();
    } else if (vertical_) {
        return *vertical_;
    }
    // A still event decides nothing.
    if (dx == 0 && dy == 0) return !shift;
    vertical_ = !shift && std::abs(dy) >= std::abs(dx);
    return *vertical_;
}

namespace {

// Moves `offset` by up to `wanted` within [low, high]; answers the part moved.
double take(double& offset, double low, double high, double wanted)
{
    // The bounds widen to include the present offset, so an offset already out of range is not
    // pulled back: at 120 with high 100, a wanted 10 moves 0.
    const double target = std::clamp(offset + wanted, std::min(low, offset), std::max(high, offset));
    const double moved = target - offset;
    offset = target;
    return moved;
}

}  // namespace

ReaderScrollSplit splitReaderScroll(const ReaderScrollGeometry& geometry, double dy)
{
    ReaderScrollSplit split;
    if (!std::isfinite(dy) || dy == 0) return split;
    double column = geometry.columnOffset;
    double page = geometry.pageOffset;
    const double columnMaximum = std::max(0.0, geometry.columnMaximum);
    const double top = std::clamp(geometry.webViewTop, 0.0, columnMaximum);
    const double pageMaximum = std::max(0.0, geometry.pageMaximum);
    // Rounding leaves crumbs of a point; they move nothing.
    constexpr double kCrumb = 1e-6;
    double rest = dy;
    // With the column at 0, top 100, the page at 0 of 500 and dy 150, the column takes 100 and the
    // page 50.
    if (dy > 0) {
        if (column < top - kCrumb) rest -= take(column, column, top, rest);
        if (rest > kCrumb && column >= top - kCrumb) rest -= take(page, page, pageMaximum, rest);
        if (rest > kCrumb) rest -= take(column, column, columnMaximum, rest);
    } else {
        if (column > top + kCrumb) rest -= take(column, top, column, rest);
        if (rest < -kCrumb && column <= top + kCrumb) rest -= take(page, 0, page, rest);
        if (rest < -kCrumb) rest -= take(column, 0, column, rest);
    }
    split.column = column - geometry.columnOffset;
    split.page = page - geometry.pageOffset;
    return split;
}

}  // namespace sorvane::workspace
