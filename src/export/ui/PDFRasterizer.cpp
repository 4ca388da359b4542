/*
 * Turns PDF bytes into one PNG by way of poppler and an in-memory cairo bitmap. A first pass over
 * the pages measures them, since the bitmap's size has to be known before anything is drawn; a
 * second pass renders them one below the other. The small deleters hand the poppler and cairo
 * objects to unique_ptr, so every early return releases what was made so far.
 */
#include "export/ui/PDFRasterizer.h"

#include "export/core/BitmapSize.h"
#include "export/core/ExportPNG.h"

#include <cairo.h>
#include <poppler.h>

#include <memory>
#include <vector>

namespace sorvane::exporting {

namespace {

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct DestroySurface {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct DestroyContext {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

}  // namespace

std::variant<std::string, ExportError> pngDataFromPDF(std::string_view pdf, double scale)
{
    GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
    std::unique_ptr<PopplerDocument, UnrefObject> document(poppler_document_new_from_bytes(bytes, nullptr, nullptr));
    g_bytes_unref(bytes);
    if (!document) return exportError(ExportFailure::notRendered);
    std::vector<std::unique_ptr<PopplerPage, UnrefObject>> pages;
    double width = 0;
    double height = 0;
    for (int index = 0; index < poppler_document_get_n_pages(document.get()); ++index) {
        PopplerPage* page = poppler_document_get_page(document.get(), index);
        // A page that poppler cannot load is left out and takes up no height; the export fails
        // only when no page is left.
        if (!page) continue;
        double pageWidth = 0;
        double pageHeight = 0;
        poppler_page_get_size(page, &pageWidth, &pageHeight);
        // The widest page sets the width and the heights add up: pages of 595 × 842 and 842 × 595
        // points give 842 × 1437.
        width = std::max(width, pageWidth);
        height += pageHeight;
        pages.emplace_back(page);
    }
    if (pages.empty()) return exportError(ExportFailure::notRendered);
    const auto size = bitmapSize(width, height, scale);
    if (auto* error = std::get_if<ExportError>(&size)) return *error;
    const auto pixels = std::get<BitmapSize>(size);

    std::unique_ptr<cairo_surface_t, DestroySurface> surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width), static_cast<int>(pixels.height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return exportError(ExportFailure::notAllocated);
    std::unique_ptr<cairo_t, DestroyContext> cairo(cairo_create(surface.get()));
    if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) return exportError(ExportFailure::notAllocated);
    // From here on drawing is in points; the scale turns them into pixels.
    cairo_scale(cairo.get(), scale, scale);
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    cairo_paint(cairo.get());
    double top = 0;
    for (const auto& page : pages) {
        double pageWidth = 0;
        double pageHeight = 0;
        poppler_page_get_size(page.get(), &pageWidth, &pageHeight);
        // Save and restore confine the shift and the clip to this page; without them both would
        // add up from page to page.
        cairo_save(cairo.get());
        cairo_translate(cairo.get(), 0, top);
        cairo_rectangle(cairo.get(), 0, 0, pageWidth, pageHeight);
        cairo_clip(cairo.get());
        poppler_page_render(page.get(), cairo.get());
        cairo_restore(cairo.get());
        top += pageHeight;
    }
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface.get());
    return encodeExportPNG(cairo_image_surface_get_data(surface.get()), pixels,
                           cairo_image_surface_get_stride(surface.get()), 72 * scale);
}

}  // namespace sorvane::exporting
