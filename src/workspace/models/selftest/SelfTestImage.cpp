/*
 * Draws the test picture in memory with cairo, collects its PNG bytes in a string and writes them
 * to a new file. The whole picture is encoded before the file is opened, so a drawing or encoding
 * failure creates no file.
 */
#include "workspace/models/selftest/SelfTestImage.h"

#include "workspace/models/media/MediaExtractionError.h"

#include <cairo.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace sorvane::workspace {

namespace {

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// Cairo calls this repeatedly with successive pieces of the PNG; `closure` must point to the
// std::string that gathers them.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string SelfTestImage::encode() {
    const auto failed = [] { return MediaExtractionError::cannotDecodeFrame(-1); };
    // ARGB32 keeps premultiplied alpha; the PNG writer stores it as 8-bit RGBA.
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide));
    // Cairo reports a failed creation through an error object and not through null, so the status
    // is what has to be tested.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw failed();
    std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) throw failed();
    cairo_t* cr = context.get();
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    const double radius = kCircleDiameter / 2;
    // The origin is the corner of the circle's bounding box: 136 + 120 = 256, the middle of the
    // 512 side.
    cairo_arc(cr, kCircleOrigin + radius, kCircleOrigin + radius, radius, 0, 2 * 3.14159265358979323846);
    cairo_set_source_rgba(cr, 0.85, 0.15, 0.15, 1);
    cairo_fill(cr);
    cairo_surface_flush(surface.get());
    // An error stays in the context once it occurs, so this one test covers all the drawing calls
    // above.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) throw failed();
    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), append, &png) != CAIRO_STATUS_SUCCESS || png.empty()) {
        throw failed();
    }
    return png;
}

void SelfTestImage::write(const std::filesystem::path& file) {
    const std::string png = encode();
    // O_EXCL makes an existing file an error, so nothing is overwritten; the new file is readable
    // by its owner only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    std::size_t written = 0;
    while (written < png.size()) {
        const ssize_t n = ::write(fd, png.data() + written, png.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close(), which may change errno. A write of 0 bytes sets no errno,
            // hence EIO.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), file.string());
        }
        written += std::size_t(n);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), file.string());
}

}  // namespace sorvane::workspace
