/*
 * Works out in doubles how large the diagram panel is and where it goes on a monitor, and turns
 * the results into whole pixels on return.
 */
#include "document/popups/core/DiagramPopupLayout.h"

#include <algorithm>
#include <cmath>

namespace sorvane::document::popups {

namespace {

constexpr double kDesignWidth = 1440;
constexpr double kDesignHeight = 810;

}  // namespace

PixelSize diagramContentSize(const std::optional<ScreenFrame>& workArea) {
    double availableWidth = 1152;
    double availableHeight = 720;
    if (workArea) {
        availableWidth = workArea->width * 0.9;
        availableHeight = workArea->height * 0.9;
    }
    availableWidth = std::max(1.0, availableWidth);
    availableHeight = std::max(1.0, availableHeight);
    // The tighter side decides: a 1920 × 1200 area gives 1728 × 1080, ratios 1.2 and 1.33, and so
    // 1728 × 972.
    const double scale = std::min(availableWidth / kDesignWidth, availableHeight / kDesignHeight);
    return {int(std::ceil(kDesignWidth * scale)), int(std::ceil(kDesignHeight * scale))};
}

PixelPoint centredOrigin(PixelSize frameSize, const ScreenFrame& workArea) {
    double x = workArea.midX() - frameSize.width / 2.0;
    double y = workArea.midY() - frameSize.height / 2.0;
    if (x + frameSize.width > workArea.maxX()) x = workArea.maxX() - frameSize.width;
    if (y + frameSize.height > workArea.maxY()) y = workArea.maxY() - frameSize.height;
    // Comes last so that the near edges win for an oversized frame: 1200 wide in a 1000 wide area
    // at 0, x goes from -100 to -200 and then to 0.
    x = std::max(x, workArea.x);
    y = std::max(y, workArea.y);
    return {int(std::lround(x)), int(std::lround(y))};
}

}  // namespace sorvane::document::popups
