#pragma once

#include "export/core/BitmapSize.h"

#include <cstdint>

namespace sorvane::exporting {

/// Lays premultiplied pixels over white, in place: `pixels` holds
/// `size.height` rows of `stride` bytes, 4 bytes a pixel in cairo's native
/// ARGB32 order (GDK's default memory format). Afterwards every pixel is
/// opaque. Works on pictures of any height, unlike an image surface.
void compositeOnWhite(std::uint8_t* pixels, BitmapSize size, std::int64_t stride);

}  // namespace sorvane::exporting
