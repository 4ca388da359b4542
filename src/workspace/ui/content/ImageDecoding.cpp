#include "workspace/ui/content/ImageDecoding.h"

#include "platform/files/RegularFile.h"

#include "workspace/ui/content/PngStreamScaler.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace sorvane::workspace::ui {

Glib::RefPtr<Gdk::Pixbuf> decodeImageToFit(const std::filesystem::path& file, int maxWidth, int maxHeight,
                                           GCancellable* cancellable)
{
    // Opening a pipe or a device waits for its other end, for good if none
    // comes; only a plain file is a picture to show.
    if (!platform::isRegularFile(file)) return {};
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height) || width <= 0 || height <= 0) return {};
    if (static_cast<long long>(width) * height > kMaximumImagePixels) return {};
    if (cancellable && g_cancellable_is_cancelled(cancellable)) return {};
    // gdk-pixbuf decodes a PNG whole before scaling it; ours streams it. An
    // interlaced one comes in passes over the whole image, which only a whole
    // decode puts together.
    if (isPngFile(file) && !isInterlacedPngFile(file)) return decodePngToFit(file, maxWidth, maxHeight, cancellable);
    const int targetWidth = std::max(1, std::min(width, maxWidth));
    const int targetHeight = std::max(1, std::min(height, maxHeight));
    // Decoding at scale keeps only the scaled pixels in memory.
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(file.c_str(), targetWidth, targetHeight, TRUE, &error);
    if (error) g_error_free(error);
    if (!pixbuf || (cancellable && g_cancellable_is_cancelled(cancellable))) {
        if (pixbuf) g_object_unref(pixbuf);
        return {};
    }
    return Glib::wrap(pixbuf);
}

}  // namespace sorvane::workspace::ui
