/*
 * Stateless arithmetic between page pixels and view points. Page reports are multiplied by the
 * zoom into metrics, a command turns those into a clamped target in points, and dividing by the
 * zoom leads back to a page position.
 */
#include "preview/interaction/core/ScrollArithmetic.h"

#include <algorithm>

namespace sorvane::preview::interaction {

ScrollMetrics currentScrollMetrics(double lastReportedScrollY, double lastReportedDocumentHeight, double pageZoom,
                                   double viewHeight) {
    return {lastReportedScrollY * pageZoom, viewHeight, std::max(lastReportedDocumentHeight * pageZoom, viewHeight)};
}

std::optional<ScrollTarget> scriptedScrollTarget(ScrollCommand command, const ScrollMetrics& metrics) {
    const double maximum = std::max(metrics.documentHeight - metrics.visibleHeight, 0.0);
    // A page step keeps a tenth of the view in sight but is never shorter than a line: a 600 point
    // view steps 540, a 30 point view 40 rather than 27.
    const double page = std::max(0.9 * metrics.visibleHeight, kLineStep);
    double y = 0;
    double duration = kStepDuration;
    switch (command) {
    case ScrollCommand::lineUp: y = metrics.offset - kLineStep; break;
    case ScrollCommand::lineDown: y = metrics.offset + kLineStep; break;
    case ScrollCommand::pageUp: y = metrics.offset - page; break;
    case ScrollCommand::pageDown: y = metrics.offset + page; break;
    case ScrollCommand::documentStart: y = 0; duration = kDocumentEdgeDuration; break;
    case ScrollCommand::documentEnd: y = maximum; duration = kDocumentEdgeDuration; break;
    case ScrollCommand::previousHeading:
    case ScrollCommand::nextHeading: return std::nullopt;
    }
    // With offset 980, document height 1600 and visible height 600, pageDown asks for 1520 and
    // gets the maximum, 1000.
    return ScrollTarget{std::max(std::min(y, maximum), 0.0), duration};
}

double scriptScrollTop(double y, double topInset, double pageZoom) {
    const double zoom = std::max(pageZoom, 0.001);
    return std::max((y - topInset) / zoom, 0.0);
}

std::optional<double> adjacentHeadingTop(std::vector<double> headingTops, double scrollOffset, double pageZoom,
                                         bool next) {
    std::sort(headingTops.begin(), headingTops.end());
    // Headings are compared in page pixels: offset 300 at zoom 1.5 is pixel 200, so the next
    // heading must lie beyond 216 and the previous one before 199.
    const double viewportTop = scrollOffset / pageZoom;
    if (next) {
        for (double top : headingTops)
            if (viewportTop + 16 < top) return top;
        return std::nullopt;
    }
    for (auto it = headingTops.rbegin(); it != headingTops.rend(); ++it)
        if (*it < viewportTop - 1) return *it;
    return std::nullopt;
}

}  // namespace sorvane::preview::interaction
