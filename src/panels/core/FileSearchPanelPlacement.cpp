/*
 * Converts the palette's remembered offset to and from JSON and computes its frame. A stored value
 * that fails a check becomes no offset, which panelFrame answers with the default place. The size
 * is limited first, because both the centring and the edge limits use the reduced width and
 * height.
 */
#include "panels/core/FileSearchPanelPlacement.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace sorvane::panels::FileSearchPanelPlacement {

std::optional<Offset> parentOffset(const std::optional<nlohmann::json>& stored)
{
    if (!stored || !stored->is_array() || stored->size() != 2) return std::nullopt;
    const auto& dx = (*stored)[0];
    const auto& dy = (*stored)[1];
    if (!dx.is_number() || !dy.is_number()) return std::nullopt;
    const double x = dx.get<double>();
    const double y = dy.get<double>();
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return Offset{x, y};
}

nlohmann::json storedOffset(const Offset& offset)
{
    return nlohmann::json::array({offset.dx, offset.dy});
}

Rect panelFrame(Size content, Rect parent, Rect visible, std::optional<Offset> offset)
{
    const double width = std::min(content.width, std::max(visible.width - 32, 0.0));
    const double height = std::min(content.height, std::max(visible.height - 32, 0.0));
    double left = 0;
    double top = 0;
    if (offset) {
        left = parent.x + offset->dx;
        top = parent.y + offset->dy;
    } else {
        left = parent.x + parent.width / 2 - width / 2;
        top = parent.y + 0.26 * parent.height;
    }
    // When the room is too small for the margins, the right and top ones win.
    const double x = std::min(std::max(left, visible.x + 16), visible.x + visible.width - width - 16);
    // The order of min and max decides which margin wins: with a visible frame 20 wide and high at
    // the origin the size becomes 0, x ends at 4 and y at 16.
    const double y = std::max(std::min(top, visible.y + visible.height - height - 16), visible.y + 16);
    return Rect{x, y, width, height};
}

}  // namespace sorvane::panels::FileSearchPanelPlacement
