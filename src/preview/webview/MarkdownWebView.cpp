/*
 * Shows Markdown in a WebKit view, either by loading a whole page or by swapping the article of
 * the page already there. loadMarkdown takes a new generation number and renders at once or on a
 * worker; applyPage drops a page whose number is no longer the newest. Completion arrives in
 * navigationFinished or in the callback of updateInPlace, which record the shown generation and
 * then call contentDidReplace. loadedFingerprint_ and isPageReady_ decide between the two ways,
 * and the death of the web process clears both. Queued work holds a weak pointer to alive_ and
 * checks it before touching the view.
 */
#include "preview/webview/MarkdownWebView.h"
#include "preview/webview/PreviewSizeLimit.h"

#include "platform/log/LaunchSignposts.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/concurrency/WeakCallback.h"
#include "platform/paths/ResourcePaths.h"
#include "preview/assets/MarkdownAssetSchemeHandler.h"
#include "preview/core/AssetURLs.h"
#include "preview/core/ContentWidthSetting.h"
#include "render/settings/SharedDefaults.h"
#include "preview/core/ThemeColorsSetting.h"
#include "preview/scripts/PreviewScripts.h"
#include "preview/webview/HostBridge.h"
#include "preview/webview/WebViewKeyboardFocus.h"
#include "render/RenderCostEstimate.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <webkit/webkit.h>

#include <algorithm>
#include <cassert>
#include <chrono>

namespace sorvane::preview {
namespace {

// Base address of a document without a folder, and of the empty and warm-up pages.
constexpr const char* kEmptyBaseHref = "md-asset:///";

// The pointer and link script, one for every view of the process.
WebKitUserScript* pointerTrackingUserScript() {
    // Built on the first call and kept for the life of the process, so callers must not release
    // it.
    static WebKitUserScript* script =
        webkit_user_script_new(PreviewScripts::pointerTrackingScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    return script;
}

// "<img" in any case. Found from "<" to "<" with memchr, as the text can be
// many megabytes and this runs on the main thread.
bool containsImageTag(const std::string& html) {
    const std::string_view text(html);
    // The bound keeps the reads up to at + 3 inside the text: "<img" has size 4 and passes at 0,
    // while "<im" ends the search. Stopping there misses nothing, as a later "<" has even fewer
    // characters after it.
    for (std::size_t at = text.find('<'); at != std::string_view::npos && at + 3 < text.size();
         at = text.find('<', at + 1)) {
        if (g_ascii_tolower(text[at + 1]) == 'i' && g_ascii_tolower(text[at + 2]) == 'm' &&
            g_ascii_tolower(text[at + 3]) == 'g') {
            return true;
        }
    }
    return false;
}

// GVariant strings are UTF-8 without NUL; the page sees U+FFFD in place of
// bytes that break either rule.
std::string scriptSafeText(const std::string& text) {
    std::string valid;
    // With an explicit length, g_utf8_validate also refuses embedded NUL bytes, so such a text
    // takes the repair branch too.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        valid = text;
    } else {
        std::unique_ptr<gchar, decltype(&g_free)> made(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                       &g_free);
        valid = made.get();
    }
    if (valid.find('\0') == std::string::npos) return valid;
    std::string replaced;
    for (char c : valid) {
        if (c == '\0') replaced += "\xEF\xBF\xBD";
        else replaced += c;
    }
    return replaced;
}

// Collects the flags that applyPage compares with those of the loaded page to choose between an
// in-place update and a full load.
RendererFingerprint fingerprintOf(const RenderedPage& page) {
    return {page.containsMath, page.containsMermaid, page.containsCode};
}

}  // namespace

// Signal handlers: the view's user data is `this`; all are disconnected in the
// destructor before anything else goes.
struct MarkdownWebView::LoadCallbacks {
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<MarkdownWebView*>(data);
        if (event == WEBKIT_LOAD_STARTED) self->lastLoadFailed_ = false;
        if (event == WEBKIT_LOAD_COMMITTED) {
            // The announced load has become the page, so a later navigation to the same address no
            // longer counts as the view's own.
            self->ownLoadURI_.reset();
            // A new page stands at its top, and reports a scroll only once
            // it moves: the old page's last report no longer holds.
            self->lastReportedScrollY_ = 0;
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        // A failed or replaced load also ends with "finished"; only a load
        // that succeeded makes the page ready.
        if (std::exchange(self->lastLoadFailed_, false)) return;
        self->navigationFinished();
    }
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
        static_cast<MarkdownWebView*>(data)->lastLoadFailed_ = true;
        // FALSE lets WebKit's default handling go on; the flag set above makes the "finished"
        // event that follows skip navigationFinished.
        return FALSE;
    }
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        static_cast<MarkdownWebView*>(data)->webProcessTerminated();
    }
};

// Builds the parts in the order they depend on each other: defaults and asset scheme, then the
// content manager with its script and message handler, then the web view that takes the manager.
// The bridge gets its owner and the signals are connected before the first load starts, so no
// event of that load is missed.
MarkdownWebView::MarkdownWebView(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    assert(dependencies_.renderer && dependencies_.mainLoop);
    if (!dependencies_.standardDefaults) dependencies_.standardDefaults = standardDefaults();
    if (!dependencies_.themeDefaults) dependencies_.themeDefaults = suiteOrStandardDefaults();
    if (dependencies_.vendorFolder.empty()) dependencies_.vendorFolder = platform::resourcePath("Vendor");
    assetScheme_ = std::make_shared<MarkdownAssetScheme>(dependencies_.vendorFolder);

    WebKitWebContext* context = webkit_web_context_get_default();
    MarkdownAssetSchemeHandler::registerFor(context);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(manager, pointerTrackingUserScript());
    messageBridge_ = HostBridge::install(manager);

    webView_ = detail::GObjectPtr<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr)));
    // The web view holds its own reference by now. The manager keeps the bridge, so messageBridge_
    // stays valid as long as webView_ does.
    g_object_unref(manager);
    MarkdownAssetSchemeHandler::attach(webView(), assetScheme_);
    keepHelpersOutOfFocusChain(webView());
    messageBridge_->owner = this;

    // The host's background shows until the page paints.
    GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(webView(), &transparent);

    g_signal_connect(webView(), "load-changed", G_CALLBACK(LoadCallbacks::loadChanged), this);
    g_signal_connect(webView(), "load-failed", G_CALLBACK(LoadCallbacks::loadFailed), this);
    g_signal_connect(webView(), "web-process-terminated", G_CALLBACK(LoadCallbacks::processTerminated), this);

    // Skipped when warming up, since the warm-up page starts the web process itself.
    if (dependencies_.startsPageProcess && !dependencies_.warmUp) {
        // Set before the load, so that isOwnPageLoad already recognises its navigation.
        // loadedFingerprint_ stays empty, which is how navigationFinished tells this page from a
        // real one.
        ownLoadURI_ = std::string(kEmptyBaseHref);
        webkit_web_view_load_html(webView(), "", kEmptyBaseHref);
    }
    if (dependencies_.warmUp) {
        // Posted rather than run here, so a document that the host loads right after construction
        // comes first and warmUpIfIdle then finds nothing to do.
        dependencies_.mainLoop->post(concurrency::MainJob([alive = std::weak_ptr<bool>(alive_), this] {
            if (alive.lock()) warmUpIfIdle();
        }));
    }
}

MarkdownWebView::~MarkdownWebView() {
    // Comes first: renders, posted jobs and script completions that are still under way fail their
    // lock() from here on and leave the view alone.
    alive_.reset();
    pendingContentProcessReload_.cancel();
    g_signal_handlers_disconnect_by_data(webView(), this);
    // A container may hold the web view, and with it the bridge, longer than this object lives.
    messageBridge_->owner = nullptr;
}

GtkWidget* MarkdownWebView::widget() const { return GTK_WIDGET(webView()); }

// Reads the width and theme settings at the time of the request, on the main thread, so the worker
// gets a self-contained value. A theme change during the render is caught up by
// applyThemeColorOverrides once the page is shown.
PageRenderRequest MarkdownWebView::makeRequest(std::string label, std::string markdown, std::string baseHref,
                                               bool warmup) const {
    PageRenderRequest request;
    request.label = std::move(label);
    request.markdown = std::move(markdown);
    request.baseHref = std::move(baseHref);
    request.contentWidth = currentContentWidth(dependencies_.standardDefaults.get()) == ContentWidthSetting::fullWidth
                               ? PageContentWidth::full
                               : PageContentWidth::hostCentered;
    request.themeOverrides = makeThemeOverrides(loadThemeColors(dependencies_.themeDefaults.get()));
    request.warmup = warmup;
    return request;
}

// loadMarkdown changes the folder and the generation together, so a page that passes applyPage's
// generation check was built for the base returned here.
std::string MarkdownWebView::baseHrefForCurrentAsset() const {
    return currentAssetBase_ ? assetBaseURLString(*currentAssetBase_) : std::string(kEmptyBaseHref);
}

void MarkdownWebView::loadMarkdown(std::string markdown, std::optional<std::filesystem::path> baseFolder,
                                   bool renderSynchronously) {
    // The delayed reload would only repeat a load that this call replaces. The task, its handle
    // and the throttle's record of it are all cleared.
    if (reloadThrottle_.hasPendingReload()) {
        pendingContentProcessReload_.cancel();
        pendingContentProcessReload_ = {};
        reloadThrottle_.delayedReloadCancelled();
    }
    currentMarkdown_ = markdown;
    // The figure under the pointer goes with the old article, so the flag stays false until the
    // page reports a new hover.
    isPointerOverMermaidFigure_ = false;
    assetScheme_->setBaseURL(baseFolder ? std::optional<std::string>(assetBaseURLString(*baseFolder)) : std::nullopt);
    currentAssetBase_ = std::move(baseFolder);
    // Renders of earlier requests are stale from here on. The first request gets 1, so 0 means
    // that no document was ever asked for, which the warm-up relies on.
    const std::uint64_t generation = ++renderGeneration_;
    // The text stays current; only the page shows a notice in its place.
    if (markdown.size() > kPreviewSizeLimit) {
        markdown = previewSizeLimitNotice(markdown.size());
        // Only asks for it: the notice must still pass the size and shape tests below.
        renderSynchronously = true;
    }
    // A text whose shape makes its render slow for its size goes to the
    // worker too, so the window never stalls on a document's content.
    const bool synchronous =
        renderSynchronously && markdown.size() <= kSynchronousRenderLimit && !render::mayRenderSlowly(markdown);
    // Moves the text away, so the tests above must read it first. At 262'144 bytes a text still
    // passes the size test; one byte more sends it to the worker.
    PageRenderRequest request = makeRequest("display", std::move(markdown), baseHrefForCurrentAsset(), false);
    if (synchronous) {
        applyRenderedPage(dependencies_.renderer(request), generation);
        return;
    }
    renderInBackground(std::move(request), generation, false);
}

// Starts a coroutine on the main loop's executor that leaves it only for the build. It holds the
// view by a weak pointer, so a long render does not keep a closed view alive.
void MarkdownWebView::renderInBackground(PageRenderRequest request, std::uint64_t generation, bool warmup) {
    auto main = dependencies_.mainLoop->executor();
    auto renderer = dependencies_.renderer;
    std::weak_ptr<bool> alive = alive_;
    asio::any_io_executor target = dependencies_.renderExecutor
                                       ? *dependencies_.renderExecutor
                                       : asio::any_io_executor(concurrency::workerExecutor());
    // Takes everything as parameters and captures nothing: parameters are copied into the
    // coroutine's own frame, while captures would live in this local lambda, which is gone once
    // the function returns.
    auto task = [](PageRenderer renderer, PageRenderRequest request, std::weak_ptr<bool> alive, MarkdownWebView* view,
                   std::uint64_t generation, bool warmup, asio::any_io_executor target) -> asio::awaitable<void> {
        auto build = [renderer = std::move(renderer), request = std::move(request)] {
            // The texts are made safe for the page here, off the main thread:
            // they can be many megabytes.
            RenderedPage page = renderer(request);
            page.html = scriptSafeText(page.html);
            page.articleHTML = scriptSafeText(page.articleHTML);
            page.markdown = scriptSafeText(page.markdown);
            return page;
        };
        RenderedPage page = co_await concurrency::runOn(std::move(target), std::move(build));
        // Back on the main thread; a view that is gone drops the page.
        if (!alive.lock()) co_return;
        if (warmup) {
            // Repeats the test of warmUpIfIdle, because a document may have been requested while
            // the warm-up page was being built.
            if (view->renderGeneration_ != 0 || view->isPageReady_ || view->loadedFingerprint_) co_return;
            // Marks the warm-up page as a real one, so that navigationFinished makes it ready and
            // the first document can be swapped into it if it needs no further renderer.
            view->loadedFingerprint_ = fingerprintOf(page);
            view->loadPage(page, kEmptyBaseHref, true);
        } else {
            view->applyPage(page, generation, true);
        }
    };
    asio::co_spawn(main,
                   task(std::move(renderer), std::move(request), std::move(alive), this, generation, warmup,
                        std::move(target)),
                   asio::detached);
}

void MarkdownWebView::warmUpIfIdle() {
    if (renderGeneration_ != 0 || isPageReady_ || loadedFingerprint_) return;
    // The generation 0 is never compared, as the warm-up branch does not go through applyPage.
    renderInBackground(makeRequest("warmup", std::string(), kEmptyBaseHref, true), 0, true);
}

// For pages whose texts have not been through scriptSafeText yet; the conversion then happens on
// the main thread.
void MarkdownWebView::applyRenderedPage(const RenderedPage& page, std::uint64_t generation) {
    applyPage(page, generation, false);
}

void MarkdownWebView::applyPage(const RenderedPage& page, std::uint64_t generation, bool textsAreScriptSafe) {
    if (generation != renderGeneration_) return;
    lastDisplayMayChangeAfterFirstPaint_ =
        page.containsMath || page.containsMermaid || page.containsCode || containsImageTag(page.articleHTML);
    // Set before either way is taken, since both read it to record which generation the page
    // shows.
    sentGeneration_ = generation;
    if (canUpdateInPlace(isPageReady_, loadedFingerprint_, fingerprintOf(page))) {
        updateInPlace(page, textsAreScriptSafe);
        return;
    }
    loadPage(page, baseHrefForCurrentAsset(), textsAreScriptSafe);
    app::launchSignpostEvent(app::launch_signpost::loadHTMLString);
    loadedFingerprint_ = fingerprintOf(page);
    // Until navigationFinished sets this again, a further page is loaded in full instead of being
    // handed to a script that may not be there yet.
    isPageReady_ = false;
}

void MarkdownWebView::loadPage(const RenderedPage& page, const std::string& baseURI, bool textsAreScriptSafe) {
    // The page carries its own base element; the same base as the load's
    // address gives the page the scheme's origin rather than about:blank's.
    // WebKit asks for an address-less load as about:blank.
    ownLoadURI_ = baseURI.empty() ? std::string("about:blank") : baseURI;
    // The converted temporary lives until the end of this full expression, so its pointer is valid
    // for the whole call.
    webkit_web_view_load_html(webView(), textsAreScriptSafe ? page.html.c_str() : scriptSafeText(page.html).c_str(),
                              baseURI.c_str());
}

bool MarkdownWebView::isOwnPageLoad(std::string_view uri) const { return ownLoadURI_ && *ownLoadURI_ == uri; }

void MarkdownWebView::updateInPlace(const RenderedPage& page, bool textsAreScriptSafe) {
    // Holds the converted copies so that the references below stay valid; texts converted on the
    // worker are used without another copy.
    std::string madeSafe[2];
    const std::string& article =
        textsAreScriptSafe ? page.articleHTML : (madeSafe[0] = scriptSafeText(page.articleHTML));
    const std::string& source = textsAreScriptSafe ? page.markdown : (madeSafe[1] = scriptSafeText(page.markdown));
    // The texts travel as named arguments and not as part of the script, so they need no quoting.
    // The typeof test makes the call do nothing on a page without the object.
    static constexpr const char* body =
        "if (typeof window.Velmora !== 'undefined') {"
        " window.Velmora.update(articleHTML, { baseHref: baseHref, source: source }); }";
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new_string requires valid UTF-8, hence the conversion above.
    g_variant_builder_add(&arguments, "{sv}", "articleHTML", g_variant_new_string(article.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "baseHref", g_variant_new_string(baseHrefForCurrentAsset().c_str()));
    g_variant_builder_add(&arguments, "{sv}", "source", g_variant_new_string(source.c_str()));
    struct Completion {
        std::weak_ptr<bool> alive;
        MarkdownWebView* view;
        std::uint64_t generation;
    };
    // Freed by the callback. It keeps its own generation because another update may be sent before
    // this one answers: with 4 and 5 under way, the first answer records 4, and isShowing stays
    // false until 5 is recorded.
    auto* completion = new Completion{alive_, this, sentGeneration_};
    webkit_web_view_call_async_javascript_function(
        webView(), body, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
            // The outcome does not matter: a page without the script keeps
            // its old article, and the host still hears of the update.
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            // Checked only after the result and error are released, which must happen even when
            // the view is gone.
            if (!completion->alive.lock()) return;
            // Recorded before contentDidReplace, so a host that calls isShowing from that callback
            // sees the new state.
            completion->view->replacedGeneration_ = completion->generation;
            completion->view->applyThemeColorOverrides();
            if (completion->view->contentDidReplace) completion->view->contentDidReplace();
        },
        completion);
    if (contentUpdateSent) contentUpdateSent();
}

void MarkdownWebView::navigationFinished() {
    // The empty page that only starts the web process is none of the pages.
    if (!loadedFingerprint_) return;
    isPageReady_ = true;
    // If another document was requested during the load, renderGeneration_ is already higher, and
    // isShowing stays false until that page arrives.
    replacedGeneration_ = sentGeneration_;
    updateChromeZoomProperty();
    applyThemeColorOverrides();
    if (contentDidReplace) contentDidReplace();
}

void MarkdownWebView::applyThemeColorOverrides() {
    auto overrides = makeThemeOverrides(loadThemeColors(dependencies_.themeDefaults.get()));
    // Without overrides the script still runs, with empty CSS, so the page also hears when colours
    // are taken back.
    const std::string css = overrides ? overrides->css() : std::string();
    const std::string script = ThemeColorsSetting::liveUpdateScript(css);
    webkit_web_view_evaluate_javascript(webView(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void MarkdownWebView::forceFullReload() {
    // Clearing both fields rules out an in-place update, which would keep the old page template.
    loadedFingerprint_.reset();
    isPageReady_ = false;
    reloadCurrentMarkdown();
}

void MarkdownWebView::reloadCurrentMarkdown() {
    // loadMarkdown takes its arguments by value, so it can overwrite the members they were copied
    // from. A view that never had a document loads nothing.
    if (currentMarkdown_) loadMarkdown(*currentMarkdown_, currentAssetBase_, false);
}

void MarkdownWebView::webProcessTerminated() {
    // The page died with its process, so the next render has to load in full.
    loadedFingerprint_.reset();
    isPageReady_ = false;
    auto& clock = dependencies_.mainLoop->clock();
    auto decision = reloadThrottle_.processTerminated(clock.now());
    if (std::holds_alternative<ContentProcessReloadThrottle::ReloadNow>(decision)) {
        reloadCurrentMarkdown();
    } else if (auto* later = std::get_if<ContentProcessReloadThrottle::ReloadLater>(&decision)) {
        std::weak_ptr<bool> alive = alive_;
        // The handle lets loadMarkdown and the destructor cancel the wait.
        pendingContentProcessReload_ = concurrency::runAfter(
            dependencies_.mainLoop->executor(), clock, later->delay, [alive, this] {
                if (alive.lock()) reloadAfterContentProcessTermination();
            });
    }
}

void MarkdownWebView::reloadAfterContentProcessTermination() {
    pendingContentProcessReload_ = {};
    // Must come before the reload: loadMarkdown asks the throttle for a pending reload and would
    // cancel it, so the throttle first hears that this one has run.
    reloadThrottle_.delayedReloadRan(dependencies_.mainLoop->clock().now());
    reloadCurrentMarkdown();
}

}  // namespace sorvane::preview
