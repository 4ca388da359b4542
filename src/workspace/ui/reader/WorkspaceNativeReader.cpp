#include "workspace/ui/reader/WorkspaceNativeReader.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "preview/webview/PreviewSizeLimit.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/SharedDefaults.h"
#include "workspace/library/discovery/WikiLinkRewriting.h"
#include "workspace/reader/WorkspaceReaderScripts.h"
#include "workspace/ui/reader/ReaderPageScripts.h"

#include <asio/post.hpp>
#include <giomm/application.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace sorvane::workspace::ui {

namespace {

using nlohmann::json;

// Takes the page's own margins away: the host's layout frames the text.
constexpr const char* kLayoutOverrideScript =
    "const style = document.createElement('style'); style.textContent = '"
    "body { padding: 0 !important; } article.markdown-body { max-width: none !important; padding: 0 !important; }"
    "'; document.head.appendChild(style);";

std::optional<std::string> shownDocumentID(const WorkspaceState& state)
{
    if (state.usingSample.get()) return state.selectedDocument().id;
    if (const auto& document = state.openDocument.get()) return document->id;
    return std::nullopt;
}

// Lays the page out, scrolls it to where the remembered place (`offset` of
// `maximum`, view points) lies in its new range by the rule of
// ReadingPosition::restoredOffset, and answers the page's height as its own
// height report measures it and the offset it stands at as its scroll report
// gives it (page pixels). Runs in the page's world, where that measure is.
constexpr const char* kPlaceScript = R"(
const host = window.VelmoraHost;
if (!host || typeof host.measureHeight !== 'function') return null;
const height = Math.ceil(host.measureHeight());
const range = Math.max(0, height * zoom - visible);
let target = offset;
if (!isFinite(range) || !isFinite(offset) || !isFinite(maximum)) target = 0;
else if (Math.abs(range - maximum) >= 2) target = range * (maximum > 0 && offset / maximum >= 0 ? Math.min(offset / maximum, 1) : 0);
target = Math.min(Math.max(target, 0), range);
window.scrollTo({ top: target / zoom, behavior: 'instant' });
return [height, window.scrollY || (document.documentElement && document.documentElement.scrollTop) || 0];
)";

// The page renderer that, while `enabled`, first turns the wiki links of the
// text into note links, so that a note is rewritten and rendered in one trip
// to the worker and its text parsed there twice in a row.
preview::PageRenderer rewritingRenderer(preview::PageRenderer inner, std::shared_ptr<const std::atomic<bool>> enabled)
{
    return [inner = std::move(inner), enabled = std::move(enabled)](const preview::PageRenderRequest& request) {
        if (!enabled->load() || request.warmup) return inner(request);
        preview::PageRenderRequest rewritten = request;
        rewritten.markdown = rewritingWikiLinks(request.markdown);
        // What the view puts in place of a text past its limit.
        if (rewritten.markdown.size() > preview::kPreviewSizeLimit)
            rewritten.markdown = preview::previewSizeLimitNotice(rewritten.markdown.size());
        return inner(rewritten);
    };
}

asio::awaitable<void> renderDocument(std::weak_ptr<WorkspaceNativeReader> weak, WorkspaceReaderRenderRequest request,
                                     bool rewrite, std::shared_ptr<std::atomic<bool>> rewritesInRender,
                                     std::stop_token stop)
{
    std::string text = request.markdown;
    // Up to the view's size limit the render rewrites the wiki links itself;
    // a longer text is rewritten before, so that the notice the view shows
    // in its place tells the rewritten text's size.
    const bool inRender = rewrite && text.size() <= preview::kPreviewSizeLimit;
    if (rewrite && !inRender) {
        auto work = [text = std::move(text), stop] { return rewritingWikiLinks(text, stop); };
        text = co_await concurrency::runOn(concurrency::interactiveExecutor(), std::move(work));
    }
    if (stop.stop_requested()) co_return;
    const auto self = weak.lock();
    // A newer update may have replaced the request after the cancellation
    // check could stop this render.
    if (!self || self->renderRequest() != request) co_return;
    // A render still on its way for an earlier text may see the new setting;
    // the view drops its page as out of date.
    rewritesInRender->store(inRender);
    // A note's pictures may lie anywhere in its library.
    self->view().assetScheme().setLibraryRoot(
        request.libraryRoot ? std::optional<std::filesystem::path>(*request.libraryRoot) : std::nullopt);
    self->view().loadMarkdown(std::move(text), request.assetBaseURL, !inRender);
}

}  // namespace

// The page's scrolling in view points.
class WorkspaceNativeReader::Surface final : public ReaderScrollSurface {
public:
    explicit Surface(WorkspaceNativeReader& reader) : reader_(reader), cancellable_(g_cancellable_new()) {}
    ~Surface() override
    {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    double offset() const override { return reader_.scrolling().currentScrollMetrics().offset; }
    double maximum() const override
    {
        const auto metrics = reader_.scrolling().currentScrollMetrics();
        return std::max(0.0, metrics.documentHeight - metrics.visibleHeight);
    }
    double zoom() const override { return reader_.view().pageZoom(); }
    void scrollTo(double offset) override
    {
        reader_.scrolling().scrollToDocumentY(offset, 0, 0);
        if (offset > 0 && reader_.showPageTop) reader_.showPageTop();
    }
    void placeInNewContent(const ReadingPosition& position, std::function<void()> done) override
    {
        const double zoom = reader_.view().pageZoom() > 0 ? reader_.view().pageZoom() : 1.0;
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&arguments, "{sv}", "offset", g_variant_new_double(position.offset));
        g_variant_builder_add(&arguments, "{sv}", "maximum", g_variant_new_double(position.maximum));
        g_variant_builder_add(&arguments, "{sv}", "zoom", g_variant_new_double(zoom));
        g_variant_builder_add(&arguments, "{sv}", "visible",
                              g_variant_new_double(gtk_widget_get_height(reader_.view().widget())));
        struct Pending {
            std::weak_ptr<bool> alive;
            WorkspaceNativeReader* reader;
            std::function<void()> done;
        };
        webkit_web_view_call_async_javascript_function(
            reader_.view().webView(), kPlaceScript, -1, g_variant_builder_end(&arguments), nullptr, nullptr,
            cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                if (!value) return;
                char* text = jsc_value_to_json(value, 0);
                g_object_unref(value);
                const json answer = text ? json::parse(text, nullptr, false) : json();
                g_free(text);
                const auto alive = pending->alive.lock();
                if (!alive || !*alive || !answer.is_array() || answer.size() != 2 || !answer[0].is_number() ||
                    !answer[1].is_number())
                    return;
                const double height = answer[0].get<double>();
                const double scrolled = answer[1].get<double>();
                if (!std::isfinite(height) || !std::isfinite(scrolled)) return;
                // Both reach the view as the page's own reports would, so its
                // range, its offset and the host's height follow them now
                // rather than a frame later, when the page has drawn the note
                // at its place and reports the same offset again.
                auto& view = pending->reader->view();
                view.handleScriptMessage(json{{"kind", "height"}, {"value", height}});
                view.handleScriptMessage(json{{"kind", "scrollPosition"}, {"value", scrolled}});
                if (pending->done) pending->done();
            },
            new Pending{reader_.alive_, &reader_, std::move(done)});
    }

private:
    WorkspaceNativeReader& reader_;
    GCancellable* cancellable_;
};

// The reading script, called in its own world; answers stop with the page.
class WorkspaceNativeReader::Page final : public ReadingPage {
public:
    explicit Page(WebKitWebView* view) : view_(view), cancellable_(g_cancellable_new()) {}
    ~Page() override
    {
        *alive_ = false;
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    void call(const std::string& body, const json& arguments, Answer done) override
    {
        callReadingScript(view_, body, arguments, cancellable_,
                          [alive = std::weak_ptr<bool>(alive_), done = std::move(done)](ReaderScriptAnswer answer) {
                              const auto token = alive.lock();
                              if (token && *token && done) done(std::move(answer));
                          });
    }

private:
    WebKitWebView* view_;
    GCancellable* cancellable_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::shared_ptr<WorkspaceNativeReader> WorkspaceNativeReader::create(
    preview::MarkdownWebView::Dependencies dependencies, bool withWorkspace, LinkPreviewFactory previews,
    preview::interaction::PreviewLinkHandler::Dependencies links)
{
    std::shared_ptr<WorkspaceNativeReader> reader(
        new WorkspaceNativeReader(std::move(dependencies), std::move(previews), std::move(links)));
    if (withWorkspace) reader->attachBridges();
    reader->followReaderLayout();
    return reader;
}

WorkspaceNativeReader::WorkspaceNativeReader(preview::MarkdownWebView::Dependencies dependencies,
                                             LinkPreviewFactory previews,
                                             preview::interaction::PreviewLinkHandler::Dependencies links)
    : main_(*dependencies.mainLoop),
      view_(std::make_unique<preview::MarkdownWebView>([&] {
          dependencies.renderer = rewritingRenderer(std::move(dependencies.renderer), rewritesInRender_);
          // The user waits for the note being opened: its render does not
          // queue behind a library's indexing on the shared workers.
          if (!dependencies.renderExecutor) dependencies.renderExecutor = concurrency::interactiveExecutor();
          return std::move(dependencies);
      }())),
      links_(std::make_unique<preview::interaction::PreviewLinkHandler>(*view_, std::move(links))),
      scrolling_(std::make_unique<preview::interaction::PreviewScrolling>(*view_)),
      surface_(std::make_unique<Surface>(*this)),
      page_(std::make_unique<Page>(view_->webView())),
      reading_(WorkspaceReadingBridge::create(main_)),
      previews_(std::move(previews))
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_->webView());
    WebKitUserScript* layout = webkit_user_script_new(kLayoutOverrideScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, layout);
    webkit_user_script_unref(layout);
    // The reader offers no link menu of its own.
    view_->linkContextMenuRequested = nullptr;

    view_->heightDidChange = [this](double height) { relayHeight(height); };

    // A scroll by the user over the page ends a pending restoration; the
    // controller only watches, the page still scrolls.
    auto* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
    g_signal_connect(scroll, "scroll", G_CALLBACK(+[](GtkEventControllerScroll*, double, double, gpointer data) {
                         static_cast<WorkspaceNativeReader*>(data)->reading_->cancelRestoration();
                         return FALSE;
                     }),
                     this);
    gtk_widget_add_controller(view_->widget(), scroll);
}

WorkspaceNativeReader::~WorkspaceNativeReader()
{
    *alive_ = false;
    dismantle();
}

void WorkspaceNativeReader::attachBridges()
{
    bridgesAttached_ = true;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_->webView());
    installReaderPageScripts(manager);
    linkHandler_ = g_signal_connect(
        manager, "script-message-received::workspaceLink",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
            char* text = jsc_value_to_json(value, 0);
            const json body = text ? json::parse(text, nullptr, false) : json();
            g_free(text);
            static_cast<WorkspaceNativeReader*>(data)->handleLinkMessage(body);
        }),
        this);
    reading_->attach(*surface_, *page_);

    const std::weak_ptr<WorkspaceNativeReader> weak = weak_from_this();
    view_->fragmentLinkActivated = [weak](const std::string& fragment) {
        if (const auto self = weak.lock()) self->scrollToFragment(fragment, false);
    };
    // The fragment of a followed link is revealed once the reading bridge
    // has let the layout settle and restored or skipped the position.
    view_->contentDidReplace = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->reading_->contentDidRender([weak] {
            if (const auto reader = weak.lock()) reader->revealPendingFragment();
        });
    };
    view_->contentUpdateSent = [weak] {
        if (const auto self = weak.lock()) self->reading_->contentUpdateSent();
    };
    view_->scrollDidChange = [weak] {
        if (const auto self = weak.lock()) self->reading_->scrollDidChange();
    };
    if (const auto application = Gio::Application::get_default()) {
        shutdown_ = application->signal_shutdown().connect([weak] {
            if (const auto self = weak.lock()) self->reading_->savePosition();
        });
    }
}

// The reading layout (spacing, weight) and the theme colours reach the page
// shown as they reach the document windows' previews: their style elements
// are replaced in place, so the note is neither rendered nor loaded again. A change made by another
// process comes with no key.
void WorkspaceNativeReader::followReaderLayout()
{
    const auto suite = preview::sharedDefaultsSuite();
    if (!suite) return;
    layoutChanged_ = suite->changed().connect([weak = weak_from_this(), &main = main_](const std::string& key) {
        // The font, the alignment and the line breaks are built into the
        // page: the document windows load theirs again, and so does the
        // reader, at the place it stands.
        if (key == "Sorvane.documentFont" || key == "Sorvane.textAlignment" || key == "Sorvane.strictLineBreaks") {
            asio::post(main.executor(), [weak] {
                if (const auto self = weak.lock()) self->reloadAtPlace();
            });
            return;
        }
        // The store may tell from another thread; a layout or a set of
        // colours saved key by key is pushed once.
        const auto pushOnce = [&main, weak](bool WorkspaceNativeReader::*pending,
                                            void (WorkspaceNativeReader::*push)()) {
            asio::post(main.executor(), [weak, &main, pending, push] {
                const auto self = weak.lock();
                if (!self || (*self).*pending) return;
                (*self).*pending = true;
                asio::post(main.executor(), [weak, pending, push] {
                    if (const auto reader = weak.lock()) {
                        (*reader).*pending = false;
                        ((*reader).*push)();
                    }
                });
            });
        };
        if (key.empty() || key.starts_with("Sorvane.readerLayout."))
            pushOnce(&WorkspaceNativeReader::layoutPushPending_, &WorkspaceNativeReader::pushReaderLayout);
        // The theme colours replace their style element in place too.
        if (key.empty() || key.starts_with("Sorvane.themeColor."))
            pushOnce(&WorkspaceNativeReader::themePushPending_, &WorkspaceNativeReader::pushThemeColors);
    });
}

void WorkspaceNativeReader::pushThemeColors() { view_->applyThemeColorOverrides(); }

void WorkspaceNativeReader::pushReaderLayout()
{
    // A page still loading would lose the style put in now: it is built and
    // loaded again with the layout instead, as for the font.
    if (!view_->isPageReady()) {
        reloadAtPlace();
        return;
    }
    const auto layout = preview::loadReaderLayout(preview::sharedDefaultsSuite().get());
    const std::string script = preview::ReaderLayoutSetting::liveUpdateScript(layout.rootStyle());
    webkit_web_view_evaluate_javascript(view_->webView(), script.c_str(), gssize(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void WorkspaceNativeReader::reloadAtPlace()
{
    // A note still on its way to the view is built with the setting; with
    // nothing shown there is nothing to load again.
    if (renderTask_.isRunning() || !view_->currentMarkdown()) return;
    // A page that is still loading may already have been built with the
    // setting before; it is loaded again all the same. It has no place of
    // its own yet: the one it was to restore stays pending.
    const auto state = state_.lock();
    if (view_->isPageReady() && bridgesAttached_ && state && reading_->isCurrent() &&
        !state->pendingReadingPosition.get())
        state->pendingReadingPosition.set(ReadingPosition{surface_->offset(), surface_->maximum()});
    view_->forceFullReload();
}

void WorkspaceNativeReader::installInteractionMonitor()
{
    GtkRoot* root = gtk_widget_get_root(view_->widget());
    if (!root || !monitors_.empty()) return;
    GtkWidget* window = GTK_WIDGET(root);
    // Both watch in the capture phase and never claim: the event goes on.
    auto* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType,
                                                         gpointer data) {
                         auto* self = static_cast<WorkspaceNativeReader*>(data);
                         if (self->reading_->isCurrent()) self->reading_->cancelRestoration();
                         return FALSE;
                     }),
                     this);
    auto* clicks = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(clicks), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(clicks), GTK_PHASE_CAPTURE);
    g_signal_connect(clicks, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer data) {
                         auto* self = static_cast<WorkspaceNativeReader*>(data);
                         GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                         graphene_point_t inWindow = GRAPHENE_POINT_INIT(float(x), float(y));
                         graphene_point_t inReader;
                         if (self->reading_->isCurrent() &&
                             gtk_widget_compute_point(window, self->view_->widget(), &inWindow, &inReader) &&
                             gtk_widget_contains(self->view_->widget(), inReader.x, inReader.y))
                             self->reading_->cancelRestoration();
                         gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
                     }),
                     this);
    for (GtkEventController* controller : {keys, GTK_EVENT_CONTROLLER(clicks)}) {
        gtk_widget_add_controller(window, controller);
        monitors_.emplace_back(window, controller);
    }
}

void WorkspaceNativeReader::update(const Content& content)
{
    onHeightChange_ = content.onHeightChange;
    state_ = content.workspace;
    documentID_ = content.documentID;
    reading_->bind(content.workspace, content.documentID);
    if (bridgesAttached_) installInteractionMonitor();

    WorkspaceReaderRenderRequest request{
        .markdown = content.markdown,
        .assetBaseURL = content.assetBaseURL,
        .libraryRoot = content.workspace ? content.workspace->currentLibraryRootPath() : std::nullopt,
        .documentID = content.documentID,
        .navigationID = content.workspace ? std::optional(content.workspace->readingNavigationID) : std::nullopt};
    if (renderRequest_ == request) return;
    ++previewGeneration_;
    closePreview();
    renderRequest_ = request;
    renderTask_.cancel();
    const bool rewrite = content.workspace != nullptr;
    auto body = [weak = weak_from_this(), request = std::move(request), rewrite,
                 flag = rewritesInRender_](std::stop_token stop) {
        return renderDocument(weak, request, rewrite, flag, std::move(stop));
    };
    renderTask_ = concurrency::spawnTask(main_.executor(), std::move(body), [](concurrency::TaskOutcome<void>) {});
}

void WorkspaceNativeReader::relayHeight(double height)
{
    // A later turn of the main loop, never inside the view's callback; the
    // heights keep the order the page reported them in.
    asio::post(main_.executor(), [weak = weak_from_this(), height] {
        const auto self = weak.lock();
        if (!self) return;
        if (self->onHeightChange_) self->onHeightChange_(std::max(height, kMinimumHeight));
        self->reading_->scheduleLayoutSettle();
    });
}

void WorkspaceNativeReader::handleLinkMessage(const json& body)
{
    const auto state = state_.lock();
    if (!state) return;
    const auto message = WorkspaceLinkMessage::fromJSON(body);
    if (!message) return;
    if (message->action == "open") {
        ++previewGeneration_;
        closePreview();
    }
    const auto target = routeWorkspaceLinkMessage(*state, documentID_, *message);
    if (!target) return;
    // The page posts a preview when its delay ends; by the time it arrives
    // the pointer may have left the link. Only a link still rested on gets
    // its card, and only the newest preview asked for.
    const auto generation = ++previewGeneration_;
    askLinkRests(view_->webView(), message->href,
                 [weak = weak_from_this(), generation, documentID = documentID_, target = *target,
                  message = *message](bool rests) {
                     const auto self = weak.lock();
                     if (!self || !rests || generation != self->previewGeneration_ ||
                         documentID != self->documentID_)
                         return;
                     self->showPreview(target, message);
                 });
}

void WorkspaceNativeReader::showPreview(const WorkspaceLinkTarget& target, const WorkspaceLinkMessage& message)
{
    closePreview();
    const auto state = state_.lock();
    if (!state || !previews_) return;
    const std::weak_ptr<WorkspaceNativeReader> weak = weak_from_this();
    auto open = [weak, stateWeak = std::weak_ptr(state), target] {
        const auto self = weak.lock();
        const auto workspace = stateWeak.lock();
        if (!self || !workspace) return;
        self->closePreview();
        workspace->openLinkTarget(target.fileID, target.fragment);
    };
    Gtk::Widget* card = previews_(state, target.fileID, std::move(open));
    if (!card) return;
    popover_ = std::make_unique<Gtk::Popover>();
    popover_->set_autohide(true);
    popover_->set_child(*card);
    popover_->set_parent(*Glib::wrap(view_->widget()));
    const double zoom = view_->pageZoom() > 0 ? view_->pageZoom() : 1.0;
    const Gdk::Rectangle anchor(static_cast<int>(std::lround(message.x * zoom)),
                                static_cast<int>(std::lround(message.y * zoom)),
                                std::max(1, static_cast<int>(std::lround(message.width * zoom))),
                                std::max(1, static_cast<int>(std::lround(message.height * zoom))));
    popover_->set_pointing_to(anchor);
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->popup();
}

void WorkspaceNativeReader::closePreview()
{
    if (!popover_) return;
    popover_->popdown();
    popover_->unparent();
    popover_.reset();
}

void WorkspaceNativeReader::scrollToFragment(const std::string& fragment, bool consumingPending)
{
    const std::string documentID = documentID_;
    scrolling_->documentYForFragment(fragment, [weak = weak_from_this(), documentID, fragment,
                                                consumingPending](std::optional<double> y) {
        const auto self = weak.lock();
        if (!y || !self || self->documentID_ != documentID) return;
        if (consumingPending) {
            if (const auto state = self->state_.lock(); state && state->pendingLinkFragment.get() == fragment)
                state->pendingLinkFragment.set(std::nullopt);
        }
        const double maximum = self->surface_->maximum();
        self->surface_->scrollTo(std::clamp(*y, 0.0, maximum));
    });
}

void WorkspaceNativeReader::revealPendingFragment()
{
    const auto state = state_.lock();
    if (!state || state->isLoadingDocument.get()) return;
    const auto& pending = state->pendingLinkFragment.get();
    if (!pending || pending->empty()) return;
    if (shownDocumentID(*state) != documentID_) return;
    scrollToFragment(*pending, true);
}

void WorkspaceNativeReader::dismantle()
{
    renderTask_.cancel();
    closePreview();
    if (bridgesAttached_) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_->webView());
        if (linkHandler_) g_signal_handler_disconnect(manager, linkHandler_);
        linkHandler_ = 0;
        removeReaderLinkHandler(manager);
        view_->fragmentLinkActivated = nullptr;
        view_->contentDidReplace = nullptr;
        view_->contentUpdateSent = nullptr;
        view_->scrollDidChange = nullptr;
        reading_->detach();
        bridgesAttached_ = false;
    }
    for (auto& [widget, controller] : monitors_) gtk_widget_remove_controller(widget, controller);
    monitors_.clear();
    shutdown_.disconnect();
    layoutChanged_.disconnect();
    view_->heightDidChange = nullptr;
}

}  // namespace sorvane::workspace::ui
