/*
 * Encodes one-colour PNG pictures with GdkPixbuf and throws when that fails. The comment stored in
 * each picture serves as padding for an exact file size.
 */
#include "ImageFixtures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>

namespace sorvane::glimpsa::test {
namespace {

std::string encodedPNG(const std::string& comment, int width = 4, int height = 4)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    // The options are pairs of key and value ended by a null pointer.
    const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &error, "tEXt::Comment",
                                                 comment.c_str(), nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        g_clear_error(&error);
        throw std::runtime_error("PNG fixture could not be encoded");
    }
    std::string out(buffer, length);
    g_free(buffer);
    return out;
}

}  // namespace

std::string pngOfSize(std::size_t size)
{
    const std::size_t base = encodedPNG("x").size();
    if (size < base) throw std::runtime_error("PNG fixture too small");
    // The base already holds one comment character, hence the + 1: for 10 bytes more than the base
    // the comment is 11 characters long, one byte each.
    std::string png = encodedPNG(std::string(size - base + 1, 'x'));
    if (png.size() != size) throw std::runtime_error("PNG fixture has the wrong size");
    return png;
}

std::string smallPNG()
{
    return encodedPNG("x");
}

std::string swatchPNG(int width, int height)
{
    return encodedPNG("x", width, height);
}

}  // namespace sorvane::glimpsa::test
