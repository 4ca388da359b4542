#pragma once

#include <optional>
#include <vector>

namespace sorvane::preview::interaction {

// ---- Scrolling the preview --------------------------------------------------------
//
// Two coordinate spaces meet here: page pixels (what the page measures) and
// view points (page pixels × page zoom). The web view scrolls its own page,
// so every move is a page script and every metric comes from what the page
// last reported. Any thread.

/// The keyboard and page scroll commands.
enum class ScrollCommand { lineUp, lineDown, pageUp, pageDown, documentStart, documentEnd, previousHeading, nextHeading };

/// Scroll offset, visible height and document height, in view points.
struct ScrollMetrics {
    double offset = 0;
    double visibleHeight = 0;
    double documentHeight = 0;
    bool operator==(const ScrollMetrics&) const = default;
};

/// Where a command scrolls to (view points) and over how many seconds.
struct ScrollTarget {
    double y = 0;
    double duration = 0;
    bool operator==(const ScrollTarget&) const = default;
};

inline constexpr double kLineStep = 40;
inline constexpr double kStepDuration = 0.08;
inline constexpr double kDocumentEdgeDuration = 0.2;
/// Heading steps leave this many points above the heading.
inline constexpr double kHeadingTopInset = 12;
inline constexpr double kHeadingDuration = 0.2;

/// The metrics from the page's last reports (page pixels) and the view's own
/// height (points): the document is never shorter than the view.
ScrollMetrics currentScrollMetrics(double lastReportedScrollY, double lastReportedDocumentHeight, double pageZoom,
                                   double viewHeight);

/// The target of a line, page or document-edge command, kept within
/// [0, document height − visible height]; nothing for the heading commands.
std::optional<ScrollTarget> scriptedScrollTarget(ScrollCommand command, const ScrollMetrics& metrics);

/// The page top (page pixels, never negative) that puts view y `y` at
/// `topInset` points below the view's top, at `pageZoom` (at least 0.001).
double scriptScrollTop(double y, double topInset, double pageZoom);

/// The heading top (page pixels) to step to from scroll offset
/// `scrollOffset` (view points), among `headingTops` in any order: the next
/// one more than 16 pixels below the viewport top, or the previous one more
/// than 1 pixel above it; nothing when none qualifies.
std::optional<double> adjacentHeadingTop(std::vector<double> headingTops, double scrollOffset, double pageZoom, bool next);

}  // namespace sorvane::preview::interaction
