/*
 * Runs one Markdown preview pane around a web view: hands it text, passes its events on and covers
 * it with a saved picture until the first document has painted. Text goes in through
 * displayMarkdown(), and the page's answer arrives in contentDidReplace(), which restores scroll
 * anchors, starts the wait for the first paint and then tells the owner. The end of that wait
 * drops the picture and may store a new one. Callbacks that can outlast the pane hold a weak
 * handle and look the pane up again when they run.
 */
#include "document/ContentViewController.h"

#include "document/core/WindowBackgroundColor.h"
#include "document/popups/PreviewPopups.h"
#include "platform/appearance/GtkAppearance.h"
#include "platform/log/LaunchSignposts.h"
#include "preview/core/ContentWidthSetting.h"
#include "preview/core/ReaderRenderSettings.h"
#include "preview/core/ThemeColorsSetting.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "render/settings/SharedDefaults.h"

#include <webkit/webkit.h>

#include <cmath>
#include <utility>

namespace sorvane::document {

namespace {

constexpr const char* kPageZoomKey = "Sorvane.pageZoom";
// Resolves after the page has produced two animation frames, that is once
// the replaced content has been painted; the page holds the rest of a long
// article meanwhile.
constexpr const char* kDoubleAnimationFrame =
    "const page = window.Velmora || {}; if (page.holdRest) page.holdRest();"
    " await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
    " if (page.releaseRest) page.releaseRest();";
// Does nothing in a page that has not defined Velmora.
constexpr const char* kClearPageScript = "window.Velmora && Velmora.update('');";

using WeakPane = std::weak_ptr<ContentViewController*>;

// The shared cell holds a plain pointer that the destructor sets to null. The result is therefore
// null both when the cell is gone and while the pane is being torn down, and callers must check
// it.
ContentViewController* lockPane(const WeakPane& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// GDK's download format is Cairo's: premultiplied ARGB in native byte order.
preview::SnapshotPicture pictureFromTexture(GdkTexture* texture) {
    preview::SnapshotPicture picture;
    picture.pixelWidth = gdk_texture_get_width(texture);
    picture.pixelHeight = gdk_texture_get_height(texture);
    const auto count = std::size_t(picture.pixelWidth) * std::size_t(picture.pixelHeight);
    // One 32-bit word per pixel, rows without padding, which is why the stride passed below is
    // width * 4.
    std::vector<std::uint32_t> argb(count);
    gdk_texture_download(texture, reinterpret_cast<guchar*>(argb.data()), std::size_t(picture.pixelWidth) * 4);
    picture.pixels.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = argb[i];
        const unsigned alpha = pixel >> 24;
        // Undoes the premultiplication, rounding to nearest: component 64 at alpha 128 gives (64 *
        // 255 + 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero. The
        // cap at 255 covers a component larger than its alpha, which would otherwise wrap in the
        // cast to a byte.
        auto straight = [alpha](unsigned component) -> std::uint8_t {
            if (alpha == 0) return 0;
            return std::uint8_t(std::min(255u, (component * 255 + alpha / 2) / alpha));
        };
        // Bytes are stored as R, G, B, A with straight alpha, the layout makeOverlayPicture()
        // declares to GDK as GDK_MEMORY_R8G8B8A8.
        picture.pixels[i * 4 + 0] = straight((pixel >> 16) & 0xff);
        picture.pixels[i * 4 + 1] = straight((pixel >> 8) & 0xff);
        picture.pixels[i * 4 + 2] = straight(pixel & 0xff);
        picture.pixels[i * 4 + 3] = std::uint8_t(alpha);
    }
    return picture;
}

// The inverse of pictureFromTexture(). g_bytes_new copies the pixels, so `picture` may go away
// afterwards; the local references to the bytes and the texture are dropped once the next object
// holds its own.
Gtk::Picture* makeOverlayPicture(const preview::SnapshotPicture& picture) {
    GBytes* bytes = g_bytes_new(picture.pixels.data(), picture.pixels.size());
    GdkTexture* texture = gdk_memory_texture_new(int(picture.pixelWidth), int(picture.pixelHeight),
                                                 GDK_MEMORY_R8G8B8A8, bytes, std::size_t(picture.pixelWidth) * 4);
    g_bytes_unref(bytes);
    auto* overlay = new Gtk::Picture();
    gtk_picture_set_paintable(overlay->gobj(), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    // The picture is measured in device pixels, so at scale 2 it is twice the pane's size.
    // Shrinking and filling fit it to the frame instead of letting its natural size widen the
    // pane.
    overlay->set_can_shrink(true);
    gtk_picture_set_content_fit(overlay->gobj(), GTK_CONTENT_FIT_FILL);
    // Pointer events pass through to the page underneath.
    overlay->set_can_target(false);
    return overlay;
}

// Logs the launch mark once the frame that holds the saved picture has been
// painted.
void signpostAfterNextPaint(GtkWidget* widget) {
    // A widget that is not realized has no frame clock; the mark is then left out.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) return;
    struct Once {
        gulong handler = 0;
    };
    // Lives on the heap because the handler needs its own id to disconnect itself, and that id is
    // known only after connecting.
    auto* once = new Once;
    once->handler = g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* source, gpointer data) {
            app::launchSignpostEvent(app::launch_signpost::snapshotPaint);
            // Frees `data` through the closure's notify.
            g_signal_handler_disconnect(source, static_cast<Once*>(data)->handler);
        }),
        once, +[](gpointer data, GClosure*) { delete static_cast<Once*>(data); }, GConnectFlags(0));
}

}  // namespace

ContentViewController::ContentViewController(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), self_(std::make_shared<ContentViewController*>(this)) {
    preview::MarkdownWebView::Dependencies web;
    web.renderer = preview::markdownPageRenderer();
    web.mainLoop = dependencies_.mainLoop;
    web.standardDefaults = dependencies_.standardDefaults;
    web.popups = popups::PreviewPopups::shared();
    // The document follows at once; a warm-up page would only be in its way.
    web.warmUp = false;
    web.startsPageProcess = true;
    webView_ = std::make_unique<preview::MarkdownWebView>(std::move(web));
    // Takes the web view's widget, so the web view has to exist first.
    view_ = std::make_unique<DocumentBackgroundView>(webView_->widget());
    // Links, keys and the context menu take over the view's own callbacks,
    // so they come before this pane's wiring of the rest.
    scrolling_ = std::make_unique<preview::interaction::PreviewScrolling>(*webView_);
    keys_ = std::make_unique<preview::interaction::PreviewKeyHandling>(*webView_, *scrolling_);
    links_ = std::make_unique<preview::interaction::PreviewLinkHandler>(*webView_);
    contextMenu_ = std::make_unique<preview::interaction::PreviewContextMenu>(*webView_);
    find_ = std::make_unique<preview::interaction::PreviewFind>(*webView_);
    wireWebView();
    setUpHeadingTracking();
    webView_->setZoomDefaultsKey(std::string(kPageZoomKey));
    // Captures `this` directly, unlike the others, because view_ belongs to the pane and calls
    // this only while placing the web view.
    view_->willPlaceWebView = [this](const WebViewFrame& frame) { placeOverlayIfPending(frame); };
    view_->scrollOverMargins = [weak = WeakPane(self_)](double dx, double dy) {
        auto* pane = lockPane(weak);
        // False tells the view that the scroll was not used, as there is no loaded page to move
        // yet.
        if (!pane || !pane->webView_->isPageReady()) return false;
        pane->scrolling_->scrollBy(dx, dy);
        return true;
    };
    applyContentWidthLayout();
    // Nothing is kept here to unregister the watcher with, so the weak handle is what makes it do
    // nothing once the pane is gone.
    platform::watchGtkAppearance([weak = WeakPane(self_)] {
        if (auto* pane = lockPane(weak)) pane->applyPageBackground();
    });
    applyPageBackground();
}

ContentViewController::~ContentViewController() {
    *self_ = nullptr;
    // Deferred work is stopped before the objects it would use are destroyed.
    defaultsChanged_.disconnect();
    if (pendingHeadingOffsetsRefresh_) pendingHeadingOffsetsRefresh_->cancel();
    pendingFlashWork_.cancel();
    // The background view holds a reference on the web view's widget; the
    // web view object goes first so that its callbacks are gone.
    find_.reset();
    contextMenu_.reset();
    links_.reset();
    // keys_ was built on scrolling_, so it goes first; both were built on the web view, which
    // outlives all the helpers.
    keys_.reset();
    scrolling_.reset();
    view_.reset();
    webView_.reset();
}

// Each handler looks at the pane's own callback when the event arrives, not now, so the owner may
// set callbacks after construction or leave them empty.
void ContentViewController::wireWebView() {
    const WeakPane weak(self_);
    webView_->contentDidReplace = [weak] {
        if (auto* pane = lockPane(weak)) pane->contentDidReplace();
    };
    webView_->contentUpdateSent = [weak] {
        auto* pane = lockPane(weak);
        if (pane && pane->contentUpdateSent) pane->contentUpdateSent();
    };
    webView_->localMarkdownLinkActivated = [weak](const std::string& url) {
        auto* pane = lockPane(weak);
        if (pane && pane->localMarkdownLinkActivated) pane->localMarkdownLinkActivated(url);
    };
    webView_->taskCheckboxToggled = [weak](std::int64_t line, bool checked) {
        auto* pane = lockPane(weak);
        if (pane && pane->taskCheckboxToggled) pane->taskCheckboxToggled(line, checked);
    };
    webView_->zoomDidChange = [weak](double zoom) {
        auto* pane = lockPane(weak);
        if (!pane) return;
        // The layout depends on the zoom, so it is brought up to date before the owner hears of
        // the change.
        pane->applyContentWidthLayout();
        if (pane->zoomDidChange) pane->zoomDidChange(zoom);
    };
    webView_->webViewDidAddSubview = [weak] {
        if (auto* pane = lockPane(weak)) pane->toolbarPocketSpan_.update(*Glib::wrap(pane->webView_->widget()), *pane->view_);
    };
}

void ContentViewController::displayMarkdown(const std::string& markdown,
                                            const std::optional<std::filesystem::path>& sourceURL,
                                            const std::optional<std::filesystem::path>& assetBaseURL,
                                            bool renderSynchronously) {
    // Generation 0 means that nothing has been rendered yet. Only a file shown in that state can
    // name the snapshot source; later documents in the same pane leave it as it is, and an
    // untitled first text sets none.
    if (webView_->renderGeneration() == 0 && sourceURL) {
        snapshotSource_ = SnapshotSource{*sourceURL, preview::DocumentSnapshotCache::contentHash(markdown)};
    }
    // Stored before the load, so that whatever the load triggers already sees the new text and
    // file.
    exportSource_ = ExportSource{markdown, sourceURL, assetBaseURL};
    willDisplayMarkdown();
    webView_->loadMarkdown(markdown, assetBaseURL, renderSynchronously);
    didDisplayMarkdown();
}

void ContentViewController::clearPreview() {
    exportSource_.reset();
    resetHeadingTracking();
    // The export source and headings are forgotten above even when the page is not ready; only the
    // script needs a loaded page. Its result is not waited for.
    if (!webView_->isPageReady()) return;
    webkit_web_view_evaluate_javascript(webView_->webView(), kClearPageScript, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void ContentViewController::setExportSource(const std::filesystem::path& url) {
    if (!exportSource_) return;
    exportSource_->sourceURL = url;
    // Relative links follow the file: for /notes/a.md the base becomes /notes.
    exportSource_->assetBaseURL = url.parent_path();
}

// Reads the stored width and the current zoom afresh on each call, so it is enough to call it
// after either has changed.
void ContentViewController::applyContentWidthLayout() {
    const bool fullWidth =
        preview::currentContentWidth(dependencies_.standardDefaults.get()) == preview::ContentWidthSetting::fullWidth;
    view_->setLayout(fullWidth, webView_->pageZoom());
}

bool ContentViewController::isDark() const { return platform::gtkAppearanceIsDark(); }

void ContentViewController::applyPageBackground() {
    const bool dark = isDark();
    // Theme colours come from the suite's defaults where there are any, not from
    // dependencies_.standardDefaults, which holds the content width.
    const auto colors = preview::loadThemeColors(preview::suiteOrStandardDefaults().get());
    // The pane paints the window's colour itself: in a tab, what lies behind
    // it is the tabs' surface, not the window's background.
    if (auto color = windowBackgroundColor(colors, dark)) {
        view_->setBackgroundCss(cssColor(*color));
    } else {
        view_->setBackgroundCss("#ffffff");
    }
}

void ContentViewController::reloadKeepingReadingPosition() {
    const auto metrics = scrolling_->currentScrollMetrics();
    // Less than one unit from the top there is no passage to bring back, and a page that is not
    // ready cannot be asked for one.
    if (!webView_->isPageReady() || metrics.offset < 1) {
        webView_->forceFullReload();
        return;
    }
    // The passage is asked of the page first; a text displayed meanwhile
    // keeps its own position.
    scrolling_->sourceScrollAnchor(metrics.offset / webView_->pageZoom(),
                                   [weak = WeakPane(self_), generation = webView_->renderGeneration()](
                                       std::optional<preview::interaction::SourceScrollAnchor> anchor) {
                                       auto* pane = lockPane(weak);
                                       if (!pane) return;
                                       const bool sameText = pane->webView_->renderGeneration() == generation;
                                       // The reload happens even without an anchor or after a
                                       // change of text; only the return to the passage is given
                                       // up. The generation stored below is read after this call,
                                       // so it is the reload's own.
                                       pane->webView_->forceFullReload();
                                       // Applied once the new page is there: the old one may still
                                       // report its height meanwhile.
                                       if (anchor && sameText)
                                           pane->reloadAnchor_ = ReloadAnchor{*anchor, pane->webView_->renderGeneration()};
                                   });
}

// Describes everything that decides how the page looks. It is built when looking for a saved
// picture, when requesting a new one and again when that one arrives, and the results are
// compared, so a field added here makes pictures with another value unusable. A frame of 800 by
// 600 at scale 2 gives 1600 by 1200 pixels.
std::optional<preview::DocumentSnapshotMetadata> ContentViewController::makeSnapshotMetadata(
    const std::string& contentHash) const {
    const auto& frame = view_->webViewFrame();
    if (frame.width <= 0 || frame.height <= 0 || !view_->get_root()) return std::nullopt;
    const double scale = view_->get_scale_factor();
    preview::DocumentSnapshotMetadata metadata;
    metadata.contentHash = contentHash;
    metadata.pixelWidth = std::llround(frame.width * scale);
    metadata.pixelHeight = std::llround(frame.height * scale);
    metadata.isDark = isDark();
    metadata.settings = preview::ReaderRenderSettings::current().fingerprint();
    metadata.zoom = webView_->pageZoom();
    metadata.topInset = toolbarTopInset();
    return metadata;
}

void ContentViewController::showSnapshotOverlay(std::shared_ptr<preview::DocumentSnapshotCache::Prefetch> prefetch) {
    if (!prefetch || didTrySnapshotOverlay_ || pendingPrefetch_) return;
    pendingPrefetch_ = std::move(prefetch);
    // With a size already known the attempt is made now; otherwise willPlaceWebView makes it at
    // the first allocation.
    if (view_->webViewFrame().width > 0) placeOverlayIfPending(view_->webViewFrame());
}

void ContentViewController::placeOverlayIfPending(const WebViewFrame& frame) {
    // A picture never stays over a page of another size.
    if (view_->hasOverlay() && snapshotWebViewFrame_ != frame) removeSnapshotOverlay();
    if (!pendingPrefetch_ || didTrySnapshotOverlay_ || frame.width <= 0 || frame.height <= 0) return;
    // Set before the checks below, so a picture that is missing, malformed or late is not tried
    // again. Moving the prefetch into a local also releases it on every way out.
    didTrySnapshotOverlay_ = true;
    auto prefetch = std::move(pendingPrefetch_);
    // The real page is already visible, and an older picture must not cover it.
    if (hasPaintedFirstDocument_) return;
    const auto metadata = makeSnapshotMetadata(prefetch->contentHash());
    if (!metadata) return;
    auto picture = prefetch->image(metadata);
    if (!picture || !picture->isWellFormed()) return;
    view_->setOverlay(makeOverlayPicture(*picture));
    signpostAfterNextPaint(GTK_WIDGET(view_->gobj()));
    snapshotWebViewFrame_ = frame;
    // Stays set after the overlay is removed, because saveSnapshotIfNeeded() passes it to the
    // decision on whether a new picture is needed.
    shownSnapshotMetadata_ = metadata;
}

void ContentViewController::removeSnapshotOverlay() { view_->setOverlay(nullptr); }

void ContentViewController::contentDidReplace() {
    // Until the page is ready the anchor keeps waiting. Once it is, the anchor is used only for
    // the reload it was taken for, and dropped in either case, so that it cannot move a later
    // document.
    if (reloadAnchor_ && webView_->isPageReady()) {
        if (webView_->renderGeneration() == reloadAnchor_->generation) {
            pendingScrollAnchor_->setPendingAnchor(reloadAnchor_->anchor);
            pendingScrollAnchor_->documentDisplayed();
        }
        reloadAnchor_.reset();
    }
    // Runs after the block above, so that a reload's anchor is applied in this same pass.
    pendingScrollAnchor_->apply();
    updatePointerTracking();
    // The page loaded without any document in it, so there is no first paint to wait for and
    // nothing to report.
    if (webView_->renderGeneration() == 0) return;
    app::launchSignpostEvent(app::launch_signpost::domReady);
    waitForFirstDocumentPaint();
    if (contentDidUpdate) contentDidUpdate();
    if (contentDidShow) contentDidShow();
    // The list is emptied before the first callback runs, so one that registers another adds to a
    // fresh list and not to the one being walked.
    if (!waitingForNewestText_.empty() && showsNewestText())
        for (auto& done : std::exchange(waitingForNewestText_, {})) done();
}

void ContentViewController::waitForFirstDocumentPaint() {
    if (didHandleFirstDocumentPaint_) return;
    // Set when the wait starts, not when it ends: later replacements start no second wait, and a
    // failed one is not repeated.
    didHandleFirstDocumentPaint_ = true;
    webkit_web_view_call_async_javascript_function(
        webView_->webView(), kDoubleAnimationFrame, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over the handle allocated for this call, so it is freed even when the pane is
            // already gone.
            std::unique_ptr<WeakPane> weak(static_cast<WeakPane*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            const bool succeeded = error == nullptr;
            if (error) g_error_free(error);
            if (value) g_object_unref(value);
            if (auto* pane = lockPane(*weak)) pane->firstPaintFinished(succeeded);
        },
        new WeakPane(self_));
}

void ContentViewController::firstPaintFinished(bool succeeded) {
    // A failed script says nothing about painting, so no picture is taken, but the overlay still
    // has to go or it would keep covering the page.
    if (!succeeded) {
        removeSnapshotOverlay();
        return;
    }
    app::launchSignpostEvent(app::launch_signpost::webPaint);
    hasPaintedFirstDocument_ = true;
    removeSnapshotOverlay();
    saveSnapshotIfNeeded();
}

void ContentViewController::saveSnapshotIfNeeded() {
    // At most one picture is requested per pane, and only for the file that was rendered first.
    if (didRequestSnapshot_ || !snapshotSource_) return;
    SnapshotSaveInputs inputs;
    inputs.source = snapshotSource_;
    inputs.exportSource = exportSource_;
    inputs.displayMayChangeAfterFirstPaint = webView_->lastDisplayMayChangeAfterFirstPaint();
    inputs.scrollY = webView_->lastReportedScrollY();
    inputs.current = makeSnapshotMetadata(snapshotSource_->contentHash);
    inputs.shown = shownSnapshotMetadata_;
    // The request below dereferences inputs.current, so it relies on shouldTakeSnapshot() refusing
    // when there is no current metadata.
    if (!shouldTakeSnapshot(inputs)) return;
    didRequestSnapshot_ = true;

    struct Request {
        WeakPane pane;
        SnapshotSource source;
        preview::DocumentSnapshotMetadata metadata;
    };
    webkit_web_view_get_snapshot(
        webView_->webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) g_error_free(error);
            auto* pane = lockPane(request->pane);
            // The picture arrives later and is stored under the metadata of the request, so the
            // pane must still show the same source in the same state. If the zoom went from 1 to
            // 1.25 meanwhile, the metadata differs and the picture is dropped.
            if (texture && pane && snapshotSourceMatchesExportSource(request->source, pane->exportSource_) &&
                pane->makeSnapshotMetadata(request->source.contentHash) == request->metadata) {
                auto& cache = pane->dependencies_.snapshotCache ? *pane->dependencies_.snapshotCache
                                                                : preview::DocumentSnapshotCache::shared();
                cache.save(pictureFromTexture(texture), request->metadata, request->source.url);
            }
            // The pixels were copied out for the cache, so the texture is released whether it was
            // saved or not.
            if (texture) g_object_unref(texture);
        },
        new Request{WeakPane(self_), *snapshotSource_, *inputs.current});
}

}  // namespace sorvane::document
