/*
 * Reads picture files through GdkPixbuf, either whole as packed RGB or just their dimensions. Both
 * functions turn away anything but a regular file first and report failure as an empty result.
 */
#include "workspace/models/media/PictureFile.h"

#include "platform/files/RegularFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace sorvane::workspace {

std::optional<RgbImage> readPictureFile(const std::filesystem::path& path) {
    if (!platform::isRegularFile(path)) return std::nullopt;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pixbuf) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // The loop below reads three colour bytes a pixel, plus a fourth when there is alpha, so other
    // layouts are refused. The pixbuf is owned here and must be released on each way out.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) {
        g_object_unref(pixbuf);
        return std::nullopt;
    }
    RgbImage image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < image.height; ++y) {
        // Rows in the pixbuf may be padded, so they are found by stride, while the output rows are
        // packed.
        const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width; ++x) {
            const guchar* p = row + static_cast<std::size_t>(x) * channels;
            const int a = alpha ? p[3] : 255;
            for (int c = 0; c < 3; ++c) {
                // Blends with white, and the 127 rounds to nearest: black at alpha 128 gives (0 +
                // 32385 + 127) / 255 = 127, and alpha 255 leaves the colour unchanged.
                image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3 + c] =
                    static_cast<std::uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
    g_object_unref(pixbuf);
    return image;
}

std::optional<PictureSize> readPictureSize(const std::filesystem::path& path) {
    if (!platform::isRegularFile(path)) return std::nullopt;
    PictureSize size;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &size.width, &size.height)) return std::nullopt;
    return size;
}

}  // namespace sorvane::workspace
