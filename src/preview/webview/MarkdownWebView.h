#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/assets/MarkdownAssetScheme.h"
#include "preview/webview/ContentProcessReloadThrottle.h"
#include "preview/webview/HostMessage.h"
#include "preview/webview/PageRenderer.h"
#include "preview/webview/PreviewPopupService.h"
#include "preview/webview/RendererFingerprint.h"
#include "preview/webview/detail/GObjectPtr.h"

#include <nlohmann/json.hpp>

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace sorvane::preview {

class HostBridge;

/// The view that shows a rendered Markdown document: it owns one WebKit web
/// view, builds pages through its PageRenderer, loads a page once and then
/// swaps only the article through the page's `window.Velmora.update` while
/// the loaded page carries every renderer the new content needs. It serves
/// the "md-asset" scheme for its page, hears the page through the script
/// message handler "velmoraHost", and reloads after the web content process
/// died (at most once per five seconds).
///
/// Main thread only, like every callback it calls. The web view scrolls its
/// own page: put widget() in a container that gives it a fixed size, never
/// in a scrolled window that sizes it to the page.
class MarkdownWebView {
public:
    /// Payload sizes up to this many UTF-8 bytes may be rendered on the main
    /// thread when the caller asks for it; larger ones always in the
    /// background.
    static constexpr std::size_t kSynchronousRenderLimit = 262'144;

    struct Dependencies {
        /// Builds pages; required.
        PageRenderer renderer;
        /// The main thread's loop, where background renders come back and
        /// delayed reloads fire; required, must outlive the view.
        concurrency::MainLoop* mainLoop = nullptr;
        /// The application's own defaults (content width, page zoom); the
        /// process's standard defaults when null.
        std::shared_ptr<platform::UserDefaults> standardDefaults;
        /// Where theme colours are read; the shared suite (else the standard
        /// defaults) when null.
        std::shared_ptr<platform::UserDefaults> themeDefaults;
        /// The diagram pop-out and table window; their messages do nothing
        /// without it.
        std::shared_ptr<PreviewPopupService> popups;
        /// Page libraries' folder, absolute; the installed Vendor/ when empty.
        std::filesystem::path vendorFolder;
        /// Builds and loads a hidden page at construction so that the web
        /// process is running before the first document arrives.
        bool warmUp = true;
        /// Loads an empty page at construction, only so that the web process
        /// starts while the first document is still being read and built.
        bool startsPageProcess = false;
        /// Where background renders run; the shared worker pool when empty.
        std::optional<asio::any_io_executor> renderExecutor;
    };

    explicit MarkdownWebView(Dependencies dependencies);
    ~MarkdownWebView();
    MarkdownWebView(const MarkdownWebView&) = delete;
    MarkdownWebView& operator=(const MarkdownWebView&) = delete;

    // ---- The widget ---------------------------------------------------------

    /// The web view as a GTK widget, owned by this object (containers add
    /// their own reference).
    GtkWidget* widget() const;
    WebKitWebView* webView() const { return webView_.get(); }

    // ---- Callbacks, set by the host -------------------------------------------

    /// The document's height in view points (page height × page zoom).
    std::function<void(double)> heightDidChange;
    /// After a full load finished and after every in-place update.
    std::function<void()> contentDidReplace;
    /// An in-place update was just handed to the page; scripts evaluated now
    /// run after it and before the page draws the new content. Its
    /// contentDidReplace follows.
    std::function<void()> contentUpdateSent;
    /// A task box was toggled: its 1-based source line and new state.
    std::function<void(std::int64_t line, bool checked)> taskCheckboxToggled;
    /// The page zoom changed.
    std::function<void(double)> zoomDidChange;
    /// A link into the current document was clicked, with its fragment.
    std::function<void(const std::string&)> fragmentLinkActivated;
    /// The pointer's page y (no zoom applied).
    std::function<void(double)> pointerDocumentYDidChange;
    /// A link to a local Markdown file was clicked.
    std::function<void(const std::string&)> localMarkdownLinkActivated;
    /// The page scrolled.
    std::function<void()> scrollDidChange;
    /// The web view gained a child widget.
    std::function<void()> webViewDidAddSubview;
    /// The page asked for the link menu of a URL.
    std::function<void(const std::string& url)> linkContextMenuRequested;
    /// The page asked for a keyboard scroll.
    std::function<void(ScrollCommand)> scrollCommandRequested;

    // ---- Loading and updating -------------------------------------------------

    /// Shows `markdown`, whose relative files lie in `baseFolder` (nothing
    /// for a document without a folder). Takes a new render generation; with
    /// `renderSynchronously`, at most kSynchronousRenderLimit bytes and a text
    /// that `render::mayRenderSlowly` lets pass, the page is built and
    /// applied before this returns, else it is built on a
    /// worker and applied when it comes back, unless a newer request exists.
    /// Cancels a delayed reload after a process death.
    void loadMarkdown(std::string markdown, std::optional<std::filesystem::path> baseFolder,
                      bool renderSynchronously);

    /// Shows a built page of request `generation`: dropped unless it is the
    /// newest; an in-place update when the page is ready and carries every
    /// renderer the new page needs, else a full load.
    void applyRenderedPage(const RenderedPage& page, std::uint64_t generation);

    /// Puts the current theme colours into the live page.
    void applyThemeColorOverrides();

    /// Forgets the loaded page and loads the current document again in
    /// full: for settings that shape the page template.
    void forceFullReload();

    // ---- State read by hosts --------------------------------------------------

    bool isPageReady() const { return isPageReady_; }
    /// The page shows `markdown` from `baseFolder` as the newest request
    /// asked, with no render or update of it still on its way.
    bool isShowing(const std::string& markdown, const std::optional<std::filesystem::path>& baseFolder) const {
        return isPageReady_ && replacedGeneration_ == renderGeneration_ && currentMarkdown_ == markdown &&
               currentAssetBase_ == baseFolder;
    }
    std::uint64_t renderGeneration() const { return renderGeneration_; }
    const std::optional<RendererFingerprint>& loadedFingerprint() const { return loadedFingerprint_; }
    /// The last applied page may still change its look after its first paint
    /// (math, diagrams, code or images).
    bool lastDisplayMayChangeAfterFirstPaint() const { return lastDisplayMayChangeAfterFirstPaint_; }
    const std::optional<std::string>& currentMarkdown() const { return currentMarkdown_; }
    const std::optional<std::filesystem::path>& currentAssetBase() const { return currentAssetBase_; }
    /// Page pixels, as last reported by the page (height rounded up).
    double lastReportedDocumentHeight() const { return lastReportedDocumentHeight_; }
    double lastReportedScrollY() const { return lastReportedScrollY_; }
    bool isPointerOverMermaidFigure() const { return isPointerOverMermaidFigure_; }
    /// Whether a main-frame navigation to `uri` is the page load this view
    /// started itself and that has not committed yet; every other navigation
    /// (a form, a meta refresh, a script) would move the preview off its page.
    bool isOwnPageLoad(std::string_view uri) const;
    /// This view's md-asset state; hosts set the project folder and library
    /// root on it.
    MarkdownAssetScheme& assetScheme() { return *assetScheme_; }

    // ---- The page bridge ------------------------------------------------------

    /// Acts on one message body of the page (see parseHostMessage); bodies
    /// that fail its checks are dropped.
    void handleScriptMessage(const nlohmann::json& body);

    // ---- Zoom -----------------------------------------------------------------

    double pageZoom() const;
    /// Applies `zoom` (clamped to 0.5 ... 3.0, 1.0 when not finite) unless it
    /// is within 0.001 of the current zoom; tells zoomDidChange; with
    /// `persist` stores it under the zoom key (removing the key at 1.0); with
    /// `notifyHeight` tells heightDidChange the height at the new zoom.
    void setPageZoom(double zoom, bool persist, bool notifyHeight);
    /// Applies the zoom stored under the zoom key (1.0 when absent), without
    /// storing it and telling the new height.
    void reloadZoomFromDefaults();
    /// Sets the key under which this view stores its zoom and applies the
    /// zoom stored there, if any; nothing means the zoom is never stored.
    void setZoomDefaultsKey(std::optional<std::string> key);
    const std::optional<std::string>& zoomDefaultsKey() const { return zoomDefaultsKey_; }
    /// Writes the page's chrome zoom property. The page keeps its default
    /// of 1 on this platform profile, so this writes nothing.
    void updateChromeZoomProperty();

    /// A pinch gesture began: remembers the zoom it starts from, unless the
    /// pointer is over a diagram (which zooms itself).
    void beginMagnification();
    /// One pinch step: zooms to the start zoom × (1 + the summed deltas),
    /// without storing it. Returns false when the step is left to the page
    /// (a pinch over a diagram).
    bool applyMagnification(double delta);
    /// The pinch ended: stores the final zoom when the gesture zoomed.
    void finishMagnification();

private:
    friend class HostBridge;
    struct LoadCallbacks;

    PageRenderRequest makeRequest(std::string label, std::string markdown, std::string baseHref, bool warmup) const;
    std::string baseHrefForCurrentAsset() const;
    // `textsAreScriptSafe`: the page's texts were already made safe for the
    // page on the worker that built it.
    void applyPage(const RenderedPage& page, std::uint64_t generation, bool textsAreScriptSafe);
    void loadPage(const RenderedPage& page, const std::string& baseURI, bool textsAreScriptSafe);
    void updateInPlace(const RenderedPage& page, bool textsAreScriptSafe);
    void warmUpIfIdle();
    void renderInBackground(PageRenderRequest request, std::uint64_t generation, bool warmup);
    void navigationFinished();
    void webProcessTerminated();
    void reloadAfterContentProcessTermination();
    void reloadCurrentMarkdown();
    void storeZoom(double zoom);
    void copyToClipboard(const std::string& text);

    Dependencies dependencies_;
    detail::GObjectPtr<WebKitWebView> webView_;
    std::shared_ptr<MarkdownAssetScheme> assetScheme_;
    HostBridge* messageBridge_ = nullptr;  // owned by the content manager
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<std::filesystem::path> currentAssetBase_;
    std::optional<RendererFingerprint> loadedFingerprint_;
    bool isPageReady_ = false;
    bool lastLoadFailed_ = false;
    /// The address of the page load in flight that loadPage() started.
    std::optional<std::string> ownLoadURI_;
    std::uint64_t renderGeneration_ = 0;
    /// The generation of the page last handed to the web view, and of the
    /// last one it reported in place.
    std::uint64_t sentGeneration_ = 0;
    std::uint64_t replacedGeneration_ = 0;
    double lastReportedDocumentHeight_ = 1.0;
    double lastReportedScrollY_ = 0;
    std::optional<std::string> zoomDefaultsKey_;
    std::optional<double> magnificationStartZoom_;
    double accumulatedMagnification_ = 0;
    bool didMagnifyDuringCurrentGesture_ = false;
    bool isPointerOverMermaidFigure_ = false;
    std::optional<std::string> currentMarkdown_;
    bool lastDisplayMayChangeAfterFirstPaint_ = true;
    ContentProcessReloadThrottle reloadThrottle_;
    concurrency::TaskHandle pendingContentProcessReload_;
};

}  // namespace sorvane::preview
