#pragma once

#include "export/core/FileExportSource.h"

#include <string>
#include <string_view>
#include <variant>

namespace sorvane::exporting {

/// Draws every page of the PDF `pdf` into one PNG, the pages stacked top to
/// bottom and left-aligned on white, `scale` pixels per point, with a pHYs
/// chunk of 72 × `scale` pixels per inch. Fails with "The document could not
/// be rendered as an image." (unreadable, no pages, no size), "The image
/// could not be allocated." (a scale or size out of bounds, more pixels than
/// one bitmap may hold) or "The image could not be encoded.". Any thread.
std::variant<std::string, ExportError> pngDataFromPDF(std::string_view pdf, double scale);

}  // namespace sorvane::exporting
