/*
 * Copies the root window of the default X display into an XImage, repacks it as rows of three-byte
 * RGB without padding and has gdk-pixbuf write them as a PNG. The result is false when the display
 * does not open, the image cannot be fetched or the PNG cannot be saved.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

namespace sorvane::app::test {

bool saveScreen(const std::filesystem::path& file) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    bool saved = false;
    if (image) {
        const int width = attributes.width, height = attributes.height;
        std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                guchar* out = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
                // The shifts fit a visual with red in bits 16 to 23, green in 8 to 15 and blue in
                // 0 to 7: 0x336699 gives 0x33, 0x66, 0x99.
                out[0] = (pixel & image->red_mask) >> 16;
                out[1] = (pixel & image->green_mask) >> 8;
                out[2] = pixel & image->blue_mask;
            }
        }
        // The pixbuf borrows the vector's memory and has no destroy callback, so `pixels` must
        // outlive it.
        GdkPixbuf* picture = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                                                      width * 3, nullptr, nullptr);
        saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
        g_object_unref(picture);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return saved;
}

}  // namespace sorvane::app::test
