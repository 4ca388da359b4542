/*
 * Tells PNG files by their first bytes and shrinks non-interlaced ones row by row. libpng first
 * turns each row into 8-bit RGBA; each source pixel is then added to the one output pixel it maps
 * to, and the sums are divided by the pixel counts after the last row. A file that cannot be
 * opened or decoded gives a null pixbuf.
 */
#include "workspace/ui/content/PngStreamScaler.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sorvane::workspace::ui {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const
    {
        if (file) std::fclose(file);
    }
};

// The scaled image being summed: per output pixel the channel sums and the
// number of source pixels that fell into it.
struct Accumulator {
    int width = 0;
    // Four interleaved channels per pixel. A 32-bit sum would overflow at about 16.8 million
    // pixels of value 255, hence 64 bits.
    std::vector<std::uint64_t> sums;
    std::vector<std::uint32_t> counts;
};

}  // namespace

bool isPngFile(const std::filesystem::path& file)
{
    std::unique_ptr<std::FILE, FileCloser> handle(std::fopen(file.c_str(), "rb"));
    if (!handle) return false;
    unsigned char signature[8];
    return std::fread(signature, 1, 8, handle.get()) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

bool isInterlacedPngFile(const std::filesystem::path& file)
{
    // The signature, then the header chunk's length and type, its width and
    // height, bit depth, colour type, compression and filter methods, and
    // the interlace method.
    std::unique_ptr<std::FILE, FileCloser> handle(std::fopen(file.c_str(), "rb"));
    if (!handle) return false;
    unsigned char head[29];
    if (std::fread(head, 1, sizeof head, handle.get()) != sizeof head) return false;
    // Byte 12 follows 8 signature and 4 length bytes; width and height take bytes 16 to 23, which
    // puts the interlace method at 28.
    return png_sig_cmp(head, 0, 8) == 0 && std::equal(head + 12, head + 16, "IHDR") && head[28] != 0;
}

Glib::RefPtr<Gdk::Pixbuf> decodePngToFit(const std::filesystem::path& file, int maxWidth, int maxHeight,
                                         GCancellable* cancellable)
{
    std::unique_ptr<std::FILE, FileCloser> handle(std::fopen(file.c_str(), "rb"));
    if (!handle) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    // Everything with a destructor lives outside the jump's reach.
    std::vector<unsigned char> row;
    Accumulator scaled;
    std::vector<unsigned char> output;
    int targetWidth = 0, targetHeight = 0;
    // With no error handlers given, a libpng error jumps back here, so one cleanup serves the png
    // calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_init_io(png, handle.get());
    png_set_user_limits(png, 1'000'000, 1'000'000);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    // Palette, grey and 16-bit images all become 8-bit RGB, with an opaque alpha where there was
    // none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // png_read_row writes a whole transformed row into the buffer, so its size must match the
    // width × 4 bytes allotted.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    // 4000 × 3000 into 800 × 800 gives min(1, 0.2, 0.267) = 0.2, so 800 × 600. The 1.0 prevents
    // enlarging.
    const double scale = std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    targetWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    targetHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    row.resize(static_cast<std::size_t>(width) * 4);
    scaled.width = targetWidth;
    scaled.sums.assign(static_cast<std::size_t>(targetWidth) * targetHeight * 4, 0);
    scaled.counts.assign(static_cast<std::size_t>(targetWidth) * targetHeight, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        if (cancellable && (y & 255) == 0 && g_cancellable_is_cancelled(cancellable)) {
            png_destroy_read_struct(&png, &info, nullptr);
            return {};
        }
        png_read_row(png, row.data(), nullptr);
        // The product is 64-bit to avoid overflow. With 3000 rows going to 600, rows 0 to 4 land
        // in row 0 and row 2999 in row 599.
        const auto outY = static_cast<std::size_t>(static_cast<std::uint64_t>(y) * targetHeight / height);
        for (png_uint_32 x = 0; x < width; ++x) {
            const auto outX = static_cast<std::size_t>(static_cast<std::uint64_t>(x) * targetWidth / width);
            const std::size_t at = outY * targetWidth + outX;
            for (int c = 0; c < 4; ++c) scaled.sums[at * 4 + c] += row[x * 4 + c];
            ++scaled.counts[at];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);

    output.resize(scaled.sums.size());
    for (std::size_t i = 0; i < scaled.counts.size(); ++i) {
        const auto count = std::max<std::uint32_t>(scaled.counts[i], 1);
        for (int c = 0; c < 4; ++c) output[i * 4 + c] = static_cast<unsigned char>(scaled.sums[i * 4 + c] / count);
    }
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, targetWidth, targetHeight);
    const int stride = pixbuf->get_rowstride();
    guint8* pixels = pixbuf->get_pixels();
    // Pixbuf rows can be padded up to the stride, so they are copied one at a time.
    for (int y = 0; y < targetHeight; ++y)
        std::copy_n(output.data() + static_cast<std::size_t>(y) * targetWidth * 4, targetWidth * 4, pixels + y * stride);
    return pixbuf;
}

}  // namespace sorvane::workspace::ui
