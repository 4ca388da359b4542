/*
 * Computes the leading edge of the web view.
 */
#include "document/core/PreviewColumnLayout.h"

#include <algorithm>

namespace sorvane::document {

double PreviewColumnLayout::centeredLeadingConstant(double zoom) { return zoom * -kCenteredColumnWidth * 0.5; }

double PreviewColumnLayout::leadingOffset(double paneWidth, double zoom, bool fullWidth) {
    if (fullWidth) return 0;
    // At zoom 1, a 1200 pane gives 600 − 450 = 150; an 800 pane gives 0.
    return std::max(0.0, paneWidth * 0.5 + centeredLeadingConstant(zoom));
}

}  // namespace sorvane::document
