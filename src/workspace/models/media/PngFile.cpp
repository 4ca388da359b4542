/*
 * Writes a packed RGB image to a PNG file through libpng's simplified API.
 */
#include "workspace/models/media/PngFile.h"

#include <png.h>

namespace sorvane::workspace {

bool writePngFile(const RgbImage& image, const std::filesystem::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // The row stride is width * 3 because RgbImage rows have no padding; a null colormap suits a
    // format without a palette.
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width * 3, nullptr) != 0;
    png_image_free(&png);
    return written;
}

}  // namespace sorvane::workspace
