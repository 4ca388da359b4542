#pragma once

#include "export/core/BitmapSize.h"

#include <cstdint>
#include <string>
#include <variant>

namespace sorvane::exporting {

/// Encodes opaque pixels as an RGB PNG whose pHYs chunk gives
/// `pixelsPerInch` (rounded to pixels per metre), so that viewers show the
/// picture at its size in points. `pixels` holds `size.height` rows of
/// `stride` bytes, 4 bytes a pixel in cairo's native ARGB32 order (the
/// alpha byte is ignored: the caller composited on white). Fails with "The
/// image could not be encoded."; any thread.
std::variant<std::string, ExportError> encodeExportPNG(const std::uint8_t* pixels, BitmapSize size,
                                                       std::int64_t stride, double pixelsPerInch);

}  // namespace sorvane::exporting
