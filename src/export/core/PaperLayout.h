#pragma once

#include "export/core/ExportFailure.h"

#include <optional>
#include <variant>

namespace sorvane::exporting {

/// How the paper page is laid out: the body width in CSS pixels before the
/// zoom, the body font size in points and the print scaling applied as the
/// body's zoom. Equal layouts reuse the page as it is.
struct PaperLayout {
    double width = 0;
    int pointSize = 12;
    double scale = 1;

    bool operator==(const PaperLayout&) const = default;

    /// The layout for a paper `paperWidthPoints` wide with 54 pt margins on
    /// either side; a `scalingFactor` that is not finite and above 0 counts as
    /// 1. The width may come out 0 or negative: see `checked`.
    static PaperLayout make(double paperWidthPoints, double scalingFactor, int pointSize);

    /// The layout when its width is a finite number above 0, else the
    /// failure "The selected paper has no printable area.".
    std::variant<PaperLayout, ExportError> checked() const;

    /// The width of the web view that prints it: `width` × `scale`.
    double viewWidth() const { return width * scale; }
};

}  // namespace sorvane::exporting
