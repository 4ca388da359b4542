/*
 * Encodes a bitmap into a PNG held in memory, using libpng row by row. The output callback appends
 * to a string, and an error inside libpng jumps back to one cleanup point that frees its
 * structures and returns the failure. Only one RGB row is buffered at a time, beside the growing
 * output.
 */
#include "export/core/ExportPNG.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace sorvane::exporting {

namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void flushNothing(png_structp) {}
void ignoreWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler does not return, so this jumps to the setjmp in the
// encoder.
void failEncoding(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }

}  // namespace

std::variant<std::string, ExportError> encodeExportPNG(const std::uint8_t* pixels, BitmapSize size,
                                                       std::int64_t stride, double pixelsPerInch)
{
    // The stride may exceed four bytes a pixel, for padded rows, but not fall below it, or reading
    // a row would run into the next.
    if (!pixels || size.width <= 0 || size.height <= 0 || size.width > PNG_UINT_31_MAX ||
        size.height > PNG_UINT_31_MAX || stride < size.width * 4)
        return exportError(ExportFailure::notEncoded);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failEncoding, ignoreWarning);
    if (!png) return exportError(ExportFailure::notEncoded);
    png_infop info = png_create_info_struct(png);
    std::string bytes;
    // Locals touched after a longjmp live outside this frame's registers.
    std::vector<png_byte> row(static_cast<std::size_t>(size.width) * 3);
    // setjmp gives 0 on the first pass and 1 when a later libpng call fails, so failures of the
    // calls below also end up in this branch.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return exportError(ExportFailure::notEncoded);
    }
    png_set_write_fn(png, &bytes, appendToString, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // An inch is 0.0254 metres: 144 pixels per inch gives 5669.29, stored as 5669.
    const auto perMetre = static_cast<png_uint_32>(std::lround(pixelsPerInch / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (std::int64_t y = 0; y < size.height; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
        for (std::int64_t x = 0; x < size.width; ++x) {
            const std::uint32_t pixel = source[x];
            // Shifting the whole 32-bit value works in either byte order: 0xFF336699 gives 33, 66,
            // 99 in hex, and the casts drop the higher bits.
            row[x * 3] = static_cast<png_byte>(pixel >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(pixel >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace sorvane::exporting
