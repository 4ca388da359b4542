#pragma once

#include "preview/interaction/core/ScrollArithmetic.h"

#include <functional>
#include <optional>
#include <string>

namespace sorvane::document {

/// What the scroll-target and anchor logic of the preview pane needs of its
/// page: metrics, moves and the page's answers. Coordinates are view points
/// unless said otherwise. Main thread; completions run once on the main
/// thread, or never once the page is gone.
class PreviewPagePort {
public:
    virtual ~PreviewPagePort() = default;

    virtual preview::interaction::ScrollMetrics currentScrollMetrics() const = 0;
    /// The page has stopped growing after its last change.
    virtual bool isDocumentHeightSettled() const = 0;
    virtual double pageZoom() const = 0;
    /// Puts view y `y` `topInset` points below the top; smoothly over
    /// `duration` seconds when above 0.
    virtual void scrollToDocumentY(double y, double topInset, double duration) = 0;
    /// The view y of the element a fragment names (an id or a heading's slug).
    virtual void documentYForFragment(const std::string& fragment,
                                      std::function<void(std::optional<double>)> completion) = 0;
    /// The page y (no zoom) of a fractional source line.
    virtual void documentYForSourcePosition(double sourcePosition,
                                            std::function<void(std::optional<double>)> completion) = 0;
};

}  // namespace sorvane::document
