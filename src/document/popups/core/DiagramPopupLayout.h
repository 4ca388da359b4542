#pragma once

#include "document/popups/core/ScreenFrame.h"

#include <optional>

namespace sorvane::document::popups {

/// The diagram panel's smallest size.
inline constexpr PixelSize kDiagramPanelMinimumSize{640, 360};

/// The panel's content size for a monitor whose work area is `workArea`
/// (nothing when there is no monitor): nine tenths of the area, at least one
/// pixel each way (1152 × 720 without a monitor), cut to the largest 16:9
/// size that fits, each side rounded up.
PixelSize diagramContentSize(const std::optional<ScreenFrame>& workArea);

/// Where a panel of `frameSize` goes to be centred in `workArea`: pushed back
/// inside the far edges when it is wider or taller than the area would allow,
/// and then never above or left of the area's origin.
PixelPoint centredOrigin(PixelSize frameSize, const ScreenFrame& workArea);

}  // namespace sorvane::document::popups
