/*
 * Turns an image file into the flat float patches the vision tower takes. readVisionImage refuses
 * what is not a regular file or declares too many pixels, decodes the rest, turns it upright,
 * scales it and writes normalised colour planes. imagePatches then cuts those planes into squares,
 * ordered by merge block, and reports the grid that the tower and the prompt expansion both work
 * from.
 */
#include "workspace/models/engine/VisionImage.h"

#include "platform/files/RegularFile.h"

#include "workspace/models/engine/EngineError.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>
#include <string>

namespace sorvane::workspace::engine {

namespace {

// Gives back the one reference that each pixbuf call here hands to its caller. unique_ptr does not
// call it for null.
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// The decoder holds the whole picture before it is resized: past this many
// pixels a file of a few kilobytes could take gigabytes.
constexpr long long kMaximumPixels = 100'000'000;

}  // namespace

VisionImage readVisionImage(const std::filesystem::path& file, std::size_t width, std::size_t height,
                            const ImagePreprocessing& p) {
    // Opening a pipe or a device waits for its other end, for good if none comes.
    if (!platform::isRegularFile(file)) {
        throw EngineError(EngineErrorCode::FileUnreadable, file.filename().string() + ": not a file");
    }
    // Reads the size without decoding the pixels. If the size cannot be found, the check is passed
    // over and the full decode below reports the failure. The product is taken in long long
    // because 50,000 × 50,000 already overflows an int.
    int declaredWidth = 0, declaredHeight = 0;
    if (gdk_pixbuf_get_file_info(file.c_str(), &declaredWidth, &declaredHeight) &&
        static_cast<long long>(declaredWidth) * declaredHeight > kMaximumPixels) {
        throw EngineError(EngineErrorCode::FileUnreadable,
                          file.filename().string() + ": too large to read (" + std::to_string(declaredWidth) + "×" +
                              std::to_string(declaredHeight) + " pixels)");
    }
    GError* error = nullptr;
    Pixbuf original(gdk_pixbuf_new_from_file(file.c_str(), &error));
    if (!original) {
        // The message belongs to the GError, so it is copied before the error is freed.
        const std::string reason = error ? error->message : "unknown format";
        if (error) g_error_free(error);
        throw EngineError(EngineErrorCode::FileUnreadable, file.filename().string() + ": cannot be read as an image: " + reason);
    }
    // Orientation tags turn the picture upright first, as a viewer shows it.
    Pixbuf upright(gdk_pixbuf_apply_embedded_orientation(original.get()));
    // Borrowed pointer: original, upright and scaled own the pixbufs and must outlive the pixel
    // loop.
    GdkPixbuf* source = upright ? upright.get() : original.get();
    Pixbuf scaled;
    // Scaling follows the orientation step because a quarter turn swaps the sides. Both sides are
    // stretched to the requested size, so the aspect ratio is not kept.
    if (std::size_t(gdk_pixbuf_get_width(source)) != width || std::size_t(gdk_pixbuf_get_height(source)) != height) {
        scaled.reset(gdk_pixbuf_scale_simple(source, int(width), int(height), GDK_INTERP_HYPER));
        if (!scaled) throw EngineError(EngineErrorCode::FileUnreadable, file.filename().string() + ": cannot be resized");
        source = scaled.get();
    }
    const int channels = gdk_pixbuf_get_n_channels(source);
    const int stride = gdk_pixbuf_get_rowstride(source);
    const guchar* pixels = gdk_pixbuf_read_pixels(source);
    // The loop below reads one byte per sample and takes the first three channels of each pixel; a
    // fourth, alpha, is stepped over.
    if (gdk_pixbuf_get_bits_per_sample(source) != 8 || channels < 3) {
        throw EngineError(EngineErrorCode::FileUnreadable, file.filename().string() + ": not an 8-bit colour image");
    }
    VisionImage out{width, height, std::vector<float>(3 * width * height)};
    for (std::size_t y = 0; y < height; ++y) {
        // Rows may end in padding, so they are found by the stride, not by width × channels.
        const guchar* row = pixels + std::ptrdiff_t(y) * stride;
        for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                const float value = float(row[x * std::size_t(channels) + c]) * p.rescaleFactor;
                // Interleaved pixels become separate planes: in a picture 4 wide and 2 high,
                // channel 1 at x 2, y 1 lands at (1 · 2 + 1) · 4 + 2 = 14.
                out.planes[(c * height + y) * width + x] = (value - p.mean[c]) / p.std[c];
            }
        }
    }
    return out;
}

std::vector<float> imagePatches(const VisionImage& image, const ImagePreprocessing& p, PatchGrid& grid) {
    // With patches of 16 and a merge of 2 the side is 32: 512 passes and gives a 32 by 32 grid,
    // 500 is refused.
    const std::size_t side = p.patchSize * p.mergeSize;
    if (image.width == 0 || image.height == 0 || image.width % side != 0 || image.height % side != 0) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "image sides are not multiples of the merged patch size");
    }
    grid = {1, image.height / p.patchSize, image.width / p.patchSize};
    const std::size_t patch = p.patchSize;
    const std::size_t merge = p.mergeSize;
    const std::size_t width = 3 * p.temporalPatchSize * patch * patch;
    std::vector<float> out(grid.patches() * width);
    const std::size_t blocksPerRow = grid.width / merge;
    for (std::size_t n = 0; n < grid.patches(); ++n) {
        // With a merge of 2 and a grid 4 wide, patch 6 is item 2 of block 1, which puts it at row
        // 1, column 2 of the grid.
        const std::size_t block = n / (merge * merge);
        const std::size_t inside = n % (merge * merge);
        const std::size_t row = (block / blocksPerRow) * merge + inside / merge;
        const std::size_t column = (block % blocksPerRow) * merge + inside % merge;
        float* target = out.data() + n * width;
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t t = 0; t < p.temporalPatchSize; ++t) {
                for (std::size_t y = 0; y < patch; ++y) {
                    // The source does not depend on t, so a still picture fills every time step
                    // with the same pixels.
                    const float* source = image.planes.data() + (c * image.height + row * patch + y) * image.width + column * patch;
                    std::copy_n(source, patch, target + ((c * p.temporalPatchSize + t) * patch + y) * patch);
                }
            }
        }
    }
    return out;
}

}  // namespace sorvane::workspace::engine
