#pragma once

#include "workspace/library/ReadingPosition.h"

#include <functional>

namespace sorvane::workspace {

/// The reader's scrolling as the reading bridge sees it: the page's own
/// scroll position and range in view points (page pixels × page zoom).
/// Implemented by the reader view; a test gives its own.
class ReaderScrollSurface {
public:
    virtual ~ReaderScrollSurface() = default;
    /// The page's scroll offset from its top.
    virtual double offset() const = 0;
    /// The page's largest offset: (page height − view height) × zoom, never
    /// negative.
    virtual double maximum() const = 0;
    virtual double zoom() const = 0;
    /// Scrolls the page to `offset` (already within 0 ... maximum()); an
    /// offset above 0 also brings the reader column to the page's top.
    virtual void scrollTo(double offset) = 0;
    /// Right after the page was handed new content: the page lays it out and
    /// scrolls to where `position` is restored in it (as
    /// ReadingPosition::restoredOffset) before drawing it; `done` runs once
    /// maximum() tells the new content's range and offset() the place the
    /// page took, not at all when the page could not answer.
    virtual void placeInNewContent(const ReadingPosition& position, std::function<void()> done) = 0;
};

}  // namespace sorvane::workspace
