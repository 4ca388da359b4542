/*
 * Turns a prepared web page into an EPUB file through a chain of asynchronous steps. One script
 * lists the page's pictures, a single snapshot of the enlarged page supplies their pixels, and a
 * second script returns the text as sections. A separate thread packs the book, and the main loop
 * writes it to disk. A shared BookExport travels along the chain, while the callbacks hold the
 * session only weakly and stop when it is gone. With the session still there, success, failure and
 * cancellation after the start end in endBook.
 */
#include "export/ui/DocumentExportSession.h"

#include "export/core/BitmapSize.h"
#include "export/core/EPUBPackage.h"
#include "export/core/ExportFailure.h"
#include "export/core/WhiteBackground.h"
#include "export/scripts/ExportScripts.h"
#include "export/ui/PageScriptCall.h"
#include "platform/crypto/RandomUUID.h"
#include "platform/files/AtomicFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <thread>

namespace sorvane::exporting {

namespace {

// The page is captured once at this many pixels per CSS pixel; each picture
// is cut from that capture and scaled to its stored size.
constexpr double kCaptureScale = 2;

struct UnrefPixbuf {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, UnrefPixbuf>;

// The opaque RGB picture of a snapshot, composited on white. Done by hand:
// an image surface stops at 32767 pixels a side, far short of a long page.
Pixbuf opaquePixbuf(GdkTexture* texture)
{
    const auto checked = bitmapSize(gdk_texture_get_width(texture), gdk_texture_get_height(texture), 1);
    const auto* size = std::get_if<BitmapSize>(&checked);
    // A snapshot of unusable size comes back as null, which the caller treats like a failed one:
    // the pictures are left out and the book goes on.
    if (!size) return nullptr;
    const int width = static_cast<int>(size->width);
    const int height = static_cast<int>(size->height);
    Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    if (!pixbuf) return nullptr;
    const std::size_t sourceStride = static_cast<std::size_t>(width) * 4;
    std::vector<guchar> downloaded(sourceStride * static_cast<std::size_t>(height));
    gdk_texture_download(texture, downloaded.data(), sourceStride);
    // Has to come before the copy below, because the target has no alpha channel and would
    // otherwise keep the darkened premultiplied colours of translucent pixels.
    compositeOnWhite(downloaded.data(), *size, static_cast<std::int64_t>(sourceStride));
    guchar* target = gdk_pixbuf_get_pixels(pixbuf.get());
    // GdkPixbuf may pad its rows, so the target advances by its own row stride rather than by
    // width * 3.
    const std::size_t targetStride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    for (int y = 0; y < height; ++y) {
        const guchar* row = downloaded.data() + y * sourceStride;
        for (int x = 0; x < width; ++x) {
            // Read as one native 32-bit value, red sits in bits 16 to 23 on either byte order:
            // 0xFF336699 yields the bytes 0x33, 0x66, 0x99.
            std::uint32_t value = 0;
            std::memcpy(&value, row + x * 4, sizeof value);
            guchar* pixel = target + y * targetStride + x * 3;
            pixel[0] = static_cast<guchar>(value >> 16);
            pixel[1] = static_cast<guchar>(value >> 8);
            pixel[2] = static_cast<guchar>(value);
        }
    }
    return pixbuf;
}

// Reads a number from a script's answer, whose shape is not guaranteed. The contains test must
// precede the index, since indexing a const json with a missing key is undefined.
std::optional<double> number(const nlohmann::json& entry, const char* key)
{
    if (!entry.is_object() || !entry.contains(key) || !entry[key].is_number()) return std::nullopt;
    return entry[key].get<double>();
}

}  // namespace

// State of one export, shared by the steps so that it outlives each callback. pictures keeps the
// script's order, which the results must match index by index; resources gains an item only for a
// picture that was actually encoded. done is emptied once it has been taken for calling.
struct DocumentExportSession::BookExport {
    std::filesystem::path destination;
    std::string markdown;
    std::string fallbackTitle;
    WriteCallback done;
    nlohmann::json pictures = nlohmann::json::array();
    std::vector<EPUBPackage::Resource> resources;
};

void DocumentExportSession::writeEPUB(const std::filesystem::path& destination, std::string markdown,
                                      std::string fallbackTitle, WriteCallback done)
{
    // No page has been requested yet, so the callback is called directly rather than through
    // endBook.
    if (closed_) return done(exportCancelled());
    auto book = std::make_shared<BookExport>(
        BookExport{destination, std::move(markdown), std::move(fallbackTitle), std::move(done)});
    page(Format::epub, [weak = weak_from_this(), book](std::variant<WebKitWebView*, ExportError> prepared) {
        auto session = weak.lock();
        // Without a session the chain ends here and done is not called; the later steps do the
        // same.
        if (!session) return;
        if (auto* error = std::get_if<ExportError>(&prepared)) return session->endBook(book, *error);
        auto* view = std::get<WebKitWebView*>(prepared);
        callPageScript(view, ExportScripts::bookPicturesScript(), nlohmann::json::object(), nullptr,
                       [weak = session->weak_from_this(), book, view](PageScriptResult result) {
                           auto session = weak.lock();
                           if (!session) return;
                           if (session->closed_) return session->endBook(book, exportCancelled());
                           if (auto* error = std::get_if<ExportError>(&result)) return session->endBook(book, *error);
                           const auto& answer = std::get<nlohmann::json>(result);
                           if (!answer.is_object())
                               return session->endBook(book, exportError(ExportFailure::notPrepared));
                           if (answer.contains("pictures") && answer["pictures"].is_array())
                               book->pictures = answer["pictures"];
                           if (book->pictures.empty()) return session->finishBook(book, view, nlohmann::json::array());
                           session->captureBookPictures(book, view);
                       });
    });
}

// Enlarges the view, waits for its new width and takes one snapshot, from which the pictures are
// cut. A picture that cannot be produced becomes null in the results and does not stop the book.
void DocumentExportSession::captureBookPictures(std::shared_ptr<BookExport> book, WebKitWebView* view)
{
    // The view already draws at the screen's scale: only what that lacks of
    // the capture's pixels comes from a wider view at a higher zoom.
    const double enlargement = kCaptureScale / std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    // At scale factor 1 the enlargement is 2, at factor 2 it is 1. Width and zoom change by the
    // same factor, so the page keeps its width in CSS pixels and the rectangles measured by the
    // script still fit the layout.
    const int targetWidth = static_cast<int>(std::round(kFixedBookWidth() * enlargement));
    gtk_widget_set_size_request(GTK_WIDGET(view), targetWidth, static_cast<int>(std::max(1.0, previewHeight_)));
    webkit_web_view_set_zoom_level(view, enlargement);
    struct Capture {
        std::weak_ptr<DocumentExportSession> session;
        std::shared_ptr<BookExport> book;
        int targetWidth;
    };
    // The new size request only takes effect in a later layout pass, so the width is polled once
    // per frame. GTK owns the Capture and frees it with the last argument when the callback is
    // removed.
    gtk_widget_add_tick_callback(
        GTK_WIDGET(view),
        +[](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
            auto* capture = static_cast<Capture*>(data);
            auto session = capture->session.lock();
            if (!session) return G_SOURCE_REMOVE;
            if (session->closed_) {
                session->endBook(capture->book, exportCancelled());
                return G_SOURCE_REMOVE;
            }
            if (gtk_widget_get_width(widget) < capture->targetWidth) return G_SOURCE_CONTINUE;
            struct Snapshot {
                std::weak_ptr<DocumentExportSession> session;
                std::shared_ptr<BookExport> book;
            };
            auto* view = WEBKIT_WEB_VIEW(widget);
            callPageScript(
                view, "return [document.documentElement.scrollWidth, document.documentElement.scrollHeight];",
                nlohmann::json::object(), nullptr,
                [weak = capture->session, book = capture->book, view](PageScriptResult extent) {
            auto session = weak.lock();
            if (!session) return;
            if (session->closed_) return session->endBook(book, exportCancelled());
            auto* size = std::get_if<nlohmann::json>(&extent);
            // The script measures CSS pixels, so the capture scale is applied here: 700 by 5000 is
            // checked as 1400 by 10000. A failed script call counts as not fitting and costs the
            // pictures, not the book.
            const bool fits = size && size->is_array() && size->size() == 2 && (*size)[0].is_number() &&
                              (*size)[1].is_number() &&
                              std::holds_alternative<BitmapSize>(bitmapSize(
                                  (*size)[0].get<double>(), (*size)[1].get<double>(), kCaptureScale));
            if (!fits) {
                // A page too large to capture keeps the descriptions of its pictures.
                return session->finishBook(book, view, nlohmann::json::array_t(book->pictures.size(), nullptr));
            }
            webkit_web_view_get_snapshot(
                view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    // Takes back the object allocated for this call first, so that each return
                    // below frees it.
                    std::unique_ptr<Snapshot> snapshot(static_cast<Snapshot*>(data));
                    GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                    auto session = snapshot->session.lock();
                    Pixbuf page = texture ? opaquePixbuf(texture) : nullptr;
                    if (texture) g_object_unref(texture);
                    if (!session) return;
                    auto& book = snapshot->book;
                    nlohmann::json results = nlohmann::json::array();
                    // Each completed pass adds exactly one result, an object or null, because the
                    // content script matches results to pictures by index.
                    for (const auto& entry : book->pictures) {
                        if (session->closed_) return session->endBook(book, exportCancelled());
                        const auto x = number(entry, "x");
                        const auto y = number(entry, "y");
                        const auto width = number(entry, "width");
                        const auto height = number(entry, "height");
                        const auto displayWidth = number(entry, "displayWidth");
                        const bool jpeg = entry.is_object() && entry.contains("jpeg") && entry["jpeg"].is_boolean() &&
                                          entry["jpeg"].get<bool>();
                        if (!page || !x || !y || !width || !height || !displayWidth) {
                            results.push_back(nullptr);
                            continue;
                        }
                        const auto stored =
                            bitmapSize(*width, *height, bookPictureScale(*width, *height, *displayWidth));
                        const int pageWidth = gdk_pixbuf_get_width(page.get());
                        const int pageHeight = gdk_pixbuf_get_height(page.get());
                        // Edges are rounded, not widths: x 10.3 and width 20.4 give left 21 and
                        // right 61, a crop of 40. Clamping keeps the crop inside the page, as a
                        // sub-pixbuf requires; a picture wholly outside collapses to an empty
                        // rectangle and becomes null below.
                        const int left = std::clamp(static_cast<int>(std::lround(*x * kCaptureScale)), 0, pageWidth);
                        const int top = std::clamp(static_cast<int>(std::lround(*y * kCaptureScale)), 0, pageHeight);
                        const int right = std::clamp(static_cast<int>(std::lround((*x + *width) * kCaptureScale)), 0,
                                                     pageWidth);
                        const int bottom = std::clamp(static_cast<int>(std::lround((*y + *height) * kCaptureScale)),
                                                      0, pageHeight);
                        if (!std::holds_alternative<BitmapSize>(stored) || right <= left || bottom <= top) {
                            results.push_back(nullptr);
                            continue;
                        }
                        const auto size = std::get<BitmapSize>(stored);
                        // Shares the page's pixels instead of copying them; only the scaled
                        // picture gets memory of its own.
                        Pixbuf crop(gdk_pixbuf_new_subpixbuf(page.get(), left, top, right - left, bottom - top));
                        Pixbuf scaled(crop ? gdk_pixbuf_scale_simple(crop.get(), static_cast<int>(size.width),
                                                                     static_cast<int>(size.height),
                                                                     GDK_INTERP_BILINEAR)
                                           : nullptr);
                        gchar* buffer = nullptr;
                        gsize length = 0;
                        // The first null in each call is the error pointer and the last one ends
                        // the list of options. A null scaled picture takes the same path as a
                        // failed encoding.
                        const bool saved =
                            scaled && (jpeg ? gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &length, "jpeg", nullptr,
                                                                        "quality", "85", nullptr)
                                            : gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &length, "png",
                                                                        nullptr, nullptr));
                        if (!saved) {
                            g_free(buffer);
                            results.push_back(nullptr);
                            continue;
                        }
                        // Numbered by what has been stored, not by picture index: if picture 0
                        // fails, picture 1 becomes image-1.
                        const std::string path = "images/image-" + std::to_string(book->resources.size() + 1) +
                                                 (jpeg ? ".jpg" : ".png");
                        book->resources.push_back(
                            {path, jpeg ? "image/jpeg" : "image/png",
                             std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer),
                                                       reinterpret_cast<std::uint8_t*>(buffer) + length)});
                        g_free(buffer);
                        // Passes on the display width, not the pixel width of the stored image.
                        results.push_back({{"path", path}, {"width", *displayWidth}});
                    }
                    // Looked up again, since the page may have been closed while the snapshot was
                    // running.
                    WebKitWebView* view = session->pageView(Format::epub);
                    if (!view) return session->endBook(book, exportCancelled());
                    session->finishBook(book, view, std::move(results));
                },
                new Snapshot{weak, book});
                });
            // Removal frees the Capture, which is why the script callback above was given its own
            // copies of the weak pointer and the book.
            return G_SOURCE_REMOVE;
        },
        new Capture{weak_from_this(), std::move(book), targetWidth}, +[](gpointer data) { delete static_cast<Capture*>(data); });
}

// Builds the package from the page's final text; pictureResults must have one item per listed
// picture, in order.
void DocumentExportSession::finishBook(std::shared_ptr<BookExport> book, WebKitWebView* view,
                                       nlohmann::json pictureResults)
{
    callPageScript(
        view, ExportScripts::bookContentScript(), {{"pictures", std::move(pictureResults)}}, nullptr,
        [weak = weak_from_this(), book](PageScriptResult result) {
            auto session = weak.lock();
            if (!session) return;
            if (session->closed_) return session->endBook(book, exportCancelled());
            if (auto* error = std::get_if<ExportError>(&result)) return session->endBook(book, *error);
            const auto& answer = std::get<nlohmann::json>(result);
            if (!answer.is_object() || !answer.contains("sections") || !answer["sections"].is_array())
                return session->endBook(book, exportError(ExportFailure::notPrepared));
            EPUBPackage package;
            for (const auto& entry : answer["sections"]) {
                // The type checks come before the conversions, because converting a json value of
                // the wrong type throws. A section without file or text is dropped; a missing
                // title or math flag only falls back to empty or false.
                if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string() ||
                    !entry.contains("xhtml") || !entry["xhtml"].is_string())
                    continue;
                package.sections.push_back(
                    {entry["file"], entry.contains("title") && entry["title"].is_string() ? entry["title"] : "",
                     entry["xhtml"], entry.contains("math") && entry["math"].is_boolean() && entry["math"].get<bool>()});
            }
            if (answer.contains("navigation") && answer["navigation"].is_array()) {
                for (const auto& entry : answer["navigation"]) {
                    if (!entry.is_object() || !entry.contains("level") || !entry["level"].is_number_integer() ||
                        !entry.contains("title") || !entry["title"].is_string() || !entry.contains("href") ||
                        !entry["href"].is_string())
                        continue;
                    package.headings.push_back({entry["level"].get<int>(), entry["title"], entry["href"]});
                }
            }
            // Tested after the filtering, so an answer whose sections were all malformed fails
            // too.
            if (package.sections.empty()) return session->endBook(book, exportError(ExportFailure::notPrepared));
            const std::string scriptTitle =
                answer.contains("title") && answer["title"].is_string() ? answer["title"].get<std::string>() : "";
            // The front matter's title takes precedence, then the script's if it is not empty,
            // then the caller's fallback; authors and language come from the front matter alone.
            auto metadata = EPUBPackage::frontMatterMetadata(book->markdown);
            package.title = metadata.title ? *metadata.title
                                           : (!scriptTitle.empty() ? scriptTitle : book->fallbackTitle);
            package.authors = std::move(metadata.authors);
            package.language = std::move(metadata.language);
            std::string uuid = platform::randomUUIDString();
            std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            package.identifier = "urn:uuid:" + uuid;
            package.modified = std::chrono::system_clock::now();
            package.resources = std::move(book->resources);
            // The archive checks and compresses every section: off the main thread.
            // The thread posts through an executor, which outlives the loop: a
            // book still being packed when the program quits posts nothing.
            auto mainLoop = session->dependencies_.mainLoop->executor();
            // The thread owns the package by move and leaves the session untouched; it only
            // carries the weak pointer along for the job on the main loop.
            std::thread([mainLoop, weak, book, package = std::move(package)] {
                auto archived = std::make_shared<EPUBPackage::ArchiveResult>(package.archive());
                mainLoop.execute(concurrency::MainJob([weak, book, archived] {
                    auto session = weak.lock();
                    if (!session) return;
                    // Checked again after packing, before the write, so an export closed in the
                    // meantime leaves the destination as it was.
                    if (session->closed_) return session->endBook(book, exportCancelled());
                    auto* bytes = std::get_if<ZIPArchiveWriter::Bytes>(archived.get());
                    if (!bytes) return session->endBook(book, exportError(ExportFailure::notPrepared));
                    // The view points into archived, which the job keeps alive for the whole call.
                    const auto written = platform::writeFileAtomically(
                        book->destination, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                        0644);
                    if (!written) return session->endBook(book, ExportError{written.error().message});
                    session->endBook(book, std::nullopt);
                }));
            }).detach();
        });
}

// Closes the page and reports the outcome at most once per book; no error means success.
void DocumentExportSession::endBook(const std::shared_ptr<BookExport>& book, std::optional<ExportError> error)
{
    closePage(Format::epub);
    if (!book->done) return;
    // Taken out and cleared before the call, so that a nested endBook for the same book finds
    // nothing to call; clearing is explicit because a moved-from callable need not be empty.
    auto done = std::move(book->done);
    book->done = nullptr;
    done(std::move(error));
}

}  // namespace sorvane::exporting
