/*
 * Turns what a preview shows into hidden web pages, one per format, and writes them as PDF or PNG.
 * make() records the preview's HTML, size, zoom and appearance; page() then builds a format's view
 * on demand, runs its script steps and answers the waiting callers together, so requests made
 * meanwhile share one load. Paper layouts queue as jobs on the single paper page, and PNG bytes
 * are captured once and reused. The work is asynchronous, so callbacks look the session and page
 * up again before going on. After close(), new requests are answered as cancelled.
 */
#include "export/ui/DocumentExportSession.h"

#include "export/core/BitmapSize.h"
#include "export/core/ExportFailure.h"
#include "export/core/ExportPNG.h"
#include "export/core/WhiteBackground.h"
#include "export/scripts/ExportScripts.h"
#include "export/ui/PDFPrinting.h"
#include "export/ui/PageScriptCall.h"
#include "preview/assets/MarkdownAssetSchemeHandler.h"
#include "render/page/MermaidFigures.h"
#include "platform/files/AtomicFile.h"
#include "render/page/PageStylesheet.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <string>
#include <vector>

namespace sorvane::exporting {

namespace {

// Page width at zoom 1 for the formats that do not copy the preview's width, so their first layout
// does not depend on how wide the window is. The paper page is resized again for each job.
constexpr double kFixedPageWidth = 900;
constexpr const char* kPrintClass = "velmora-print-fidelity";

// The preview's own appearance: the page's explicit scheme, else the system's.
constexpr const char* kAppearanceScript =
    "const scheme = document.documentElement.getAttribute('data-xqv-color-scheme');"
    "return scheme ? scheme === 'dark' : matchMedia('(prefers-color-scheme: dark)').matches;";

// Writes the attribute that kAppearanceScript reads first, so the copied page has an explicit
// scheme and does not fall back to the system's.
constexpr const char* kSetAppearanceScript =
    "document.documentElement.setAttribute('data-xqv-color-scheme', scheme); return null;";

// Decides three things in runSteps: whether a dark preview stays dark, whether diagrams are drawn
// again, and whether tables are fitted. PDF and PNG keep the preview's look; paper is light with
// redrawn diagrams.
bool matchesPreview(DocumentExportSession::Format format)
{
    return format == DocumentExportSession::Format::pdf || format == DocumentExportSession::Format::png;
}

}  // namespace

// State of one hidden page from its start until discardPage. It owns a reference to both the view
// and the cancellable, and points back to the session weakly because the session owns it through
// pages_.
struct DocumentExportSession::Page {
    std::weak_ptr<DocumentExportSession> session;
    Format format = Format::pdf;
    WebKitWebView* view = nullptr;
    GCancellable* cancellable = nullptr;
    concurrency::Clock::TimerId deadline = 0;
    gulong loadChanged = 0;
    gulong loadFailed = 0;
    // Set by the first finished or failed load, so the script steps start at most once per page.
    bool loaded = false;
    // Means settled rather than usable: finishPage sets it on success, and closePage sets it too,
    // so that late timers and script results are ignored.
    bool ready = false;
    std::vector<PageCallback> waiters;
};

void DocumentExportSession::make(WebKitWebView* preview, Dependencies dependencies, MadeCallback done)
{
    // The script answers later, when the preview may already have left its window. This reference
    // passes to the session as preview_ and is dropped in the destructor; the two failing paths
    // below drop it themselves.
    g_object_ref(preview);
    callPageScript(
        preview, ExportScripts::previewCloneScript(), nlohmann::json::object(), nullptr,
        [preview, dependencies = std::move(dependencies), done = std::move(done)](PageScriptResult clone) mutable {
            if (auto* error = std::get_if<ExportError>(&clone)) {
                g_object_unref(preview);
                return done(*error);
            }
            const auto& answer = std::get<nlohmann::json>(clone);
            // Checked in this order because reading a missing key of a const JSON object is
            // undefined and a wrong type throws on conversion. An answer with a text html and an
            // empty mermaidSources array passes; one without mermaidSources does not.
            const bool usable = answer.is_object() && answer.contains("html") && answer["html"].is_string() &&
                                answer.contains("mermaidSources") && answer["mermaidSources"].is_array() &&
                                std::all_of(answer["mermaidSources"].begin(), answer["mermaidSources"].end(),
                                            [](const nlohmann::json& source) { return source.is_string(); });
            if (!usable) {
                g_object_unref(preview);
                return done(exportError(ExportFailure::notPrepared));
            }
            std::shared_ptr<DocumentExportSession> session(new DocumentExportSession());
            session->dependencies_ = std::move(dependencies);
            session->preview_ = preview;
            session->html_ = answer["html"];
            // A page may hold U+0000 (a formula's \char"0), which the HTML text
            // cannot pass on: it would end the page there. A browser shows it
            // as nothing.
            std::erase(session->html_, '\0');
            session->mermaidSources_ = answer["mermaidSources"].get<std::vector<std::string>>();
            // With no address baseURL_ stays empty, and startPage then loads the HTML with a null
            // base.
            if (const char* uri = webkit_web_view_get_uri(preview); uri && *uri) session->baseURL_ = uri;
            // Width, height and zoom are fixed at this moment, so resizing the preview later does
            // not change the export. A view that has no size yet reports 0, which is why later
            // uses raise the sizes to at least 1.
            session->previewWidth_ = gtk_widget_get_width(GTK_WIDGET(preview));
            session->previewHeight_ = gtk_widget_get_height(GTK_WIDGET(preview));
            session->previewZoom_ = webkit_web_view_get_zoom_level(preview);
            callPageScript(preview, kAppearanceScript, nlohmann::json::object(), nullptr,
                           [session, done = std::move(done)](PageScriptResult dark) {
                               // Appearance is not essential: on an error or a non-boolean answer
                               // previewIsDark_ keeps its initial value and the session is
                               // delivered all the same.
                               if (auto* value = std::get_if<nlohmann::json>(&dark); value && value->is_boolean())
                                   session->previewIsDark_ = value->get<bool>();
                               done(session);
                           });
        });
}

DocumentExportSession::~DocumentExportSession()
{
    // Pages go before the preview they were created from. Weak pointers to this session no longer
    // lock at this point, so callbacks answered by close() cannot reach back into it.
    close();
    if (preview_) g_object_unref(preview_);
}

// Made on first use and shared by the session's pages. It is presented although invisible, because
// a view in an unshown window gets neither a size nor the frame ticks that capturePNG waits for.
GtkWindow* DocumentExportSession::hiddenWindow()
{
    if (window_) return window_;
    window_ = GTK_WINDOW(gtk_window_new());
    // GTK keeps its own reference to a toplevel window; this one is the session's. close() ends
    // both, by destroying the window and then dropping the reference.
    g_object_ref_sink(window_);
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_title(window_, "");
    gtk_widget_set_opacity(GTK_WIDGET(window_), 0);
    // An invisible window on screen could still take clicks and keyboard focus, so both are turned
    // off.
    gtk_widget_set_can_target(GTK_WIDGET(window_), FALSE);
    gtk_widget_set_can_focus(GTK_WIDGET(window_), FALSE);
    if (dependencies_.documentWindow) gtk_window_set_transient_for(window_, dependencies_.documentWindow);
    // A fixed container gives each child the size it requests, so pages of different widths can
    // lie on top of each other at 0,0 and capturePNG can widen one alone.
    gtk_window_set_child(window_, gtk_fixed_new());
    gtk_window_present(window_);
    return window_;
}

// Answers within the call if the session is closed or the page is ready; otherwise the callback
// waits with the others. A failed page leaves pages_, so asking again starts a new load.
void DocumentExportSession::page(Format format, PageCallback done)
{
    if (closed_) return done(exportCancelled());
    if (auto found = pages_.find(format); found != pages_.end()) {
        if (found->second->ready) return done(found->second->view);
        found->second->waiters.push_back(std::move(done));
        return;
    }
    auto page = std::make_shared<Page>();
    page->session = weak_from_this();
    page->format = format;
    page->waiters.push_back(std::move(done));
    // Must be entered before startPage, which takes its weak pointer from this map, and before the
    // load signals, whose handlers look the page up here.
    pages_[format] = page;
    startPage(format, *page);
}

void DocumentExportSession::startPage(Format format, Page& page)
{
    // A related view shares the preview's web process. The new view is floating, so sinking makes
    // this reference ours; the container adds a second one, and discardPage drops both.
    page.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", preview_, nullptr));
    g_object_ref_sink(page.view);
    page.cancellable = g_cancellable_new();
    // Attached before the HTML is loaded, since the page asks for its pictures as soon as it is
    // parsed.
    if (dependencies_.makeAssetScheme)
        preview::MarkdownAssetSchemeHandler::attach(page.view, dependencies_.makeAssetScheme());
    // PNG copies the preview's width and zoom, so lines break where they do on screen. A preview
    // 800 wide at zoom 1.5 gives a PNG view of 800 at 1.5, while the other formats start at 900
    // and 1.
    const double width = format == Format::png ? previewWidth_ : kFixedPageWidth;
    gtk_widget_set_size_request(GTK_WIDGET(page.view), static_cast<int>(std::max(1.0, width)),
                                static_cast<int>(std::max(1.0, previewHeight_)));
    webkit_web_view_set_zoom_level(page.view, format == Format::png ? previewZoom_ : 1);
    gtk_fixed_put(GTK_FIXED(gtk_window_get_child(hiddenWindow())), GTK_WIDGET(page.view), 0, 0);

    auto weakPage = std::weak_ptr<Page>(pages_[format]);
    auto* mainLoop = dependencies_.mainLoop;
    // One limit covers both the load and the script steps. The timer itself just posts a job; that
    // job locks the page and session again, as either may be gone by then, and does nothing if the
    // page is ready.
    page.deadline = mainLoop->clock().schedule(
        mainLoop->clock().now() + kPreparationLimit, [mainLoop, weakPage] {
            mainLoop->post(concurrency::MainJob([weakPage] {
                auto page = weakPage.lock();
                if (!page) return;
                if (auto session = page->session.lock(); session && !page->ready)
                    session->finishPage(page->format, page, exportError(ExportFailure::notPrepared));
            }));
        });

    page.loadChanged = g_signal_connect(
        page.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            auto* page = static_cast<Page*>(data);
            // Earlier load events are skipped, and so is a second finish, which would run the
            // steps twice.
            if (event != WEBKIT_LOAD_FINISHED || page->loaded) return;
            page->loaded = true;
            auto session = page->session.lock();
            if (!session) return;
            auto found = session->pages_.find(page->format);
            // The entry must be this very page: after a close the same format can be requested
            // again, which puts a different Page under the same key.
            if (found == session->pages_.end() || found->second.get() != page) return;
            session->runSteps(page->format, found->second, 0);
        }),
        &page);
    page.loadFailed = g_signal_connect(
        page.view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) -> gboolean {
            auto* page = static_cast<Page*>(data);
            // WebKit reports a failed load as finished too. The flag keeps the load-changed
            // handler from starting the steps for it.
            page->loaded = true;
            auto session = page->session.lock();
            if (!session) return FALSE;
            auto found = session->pages_.find(page->format);
            if (found == session->pages_.end() || found->second.get() != page) return FALSE;
            session->finishPage(page->format, found->second, ExportError{error ? error->message : ""});
            return FALSE;
        }),
        &page);
    webkit_web_view_load_html(page.view, html_.c_str(), baseURL_ ? baseURL_->c_str() : nullptr);
}

// Runs the preparation as numbered steps, each handing `next` to an asynchronous call that
// continues with step + 1; a step that does not apply moves on directly. A PDF goes through 0, 1
// and 4, then finishes. Paper with a diagram goes through 0, 1, 2 and 3, without a diagram just 0
// and 1.
void DocumentExportSession::runSteps(Format format, std::shared_ptr<Page> page, std::size_t step)
{
    if (closed_) return finishPage(format, page, exportCancelled());
    // Drops the result if the page was settled, discarded or replaced while the script ran. The
    // first error ends the preparation; a successful value is not used, it merely moves the steps
    // on.
    auto next = [weak = weak_from_this(), format, page, step](PageScriptResult result) {
        auto session = weak.lock();
        if (!session || page->ready) return;
        auto found = session->pages_.find(format);
        if (found == session->pages_.end() || found->second != page) return;
        if (auto* error = std::get_if<ExportError>(&result)) return session->finishPage(format, page, *error);
        session->runSteps(format, page, step + 1);
    };
    // Governs steps 2 and 3 together: formats that keep the preview's look keep its diagrams as
    // cloned, and a page without diagrams is spared loading the runtime.
    const bool redraw = !matchesPreview(format) && !mermaidSources_.empty();
    switch (step) {
    case 0: {
        // With a dark preview, PDF and PNG are dark and paper is light; with a light preview all
        // of them are light.
        const bool dark = matchesPreview(format) && previewIsDark_;
        return callPageScript(page->view, kSetAppearanceScript, {{"scheme", dark ? "dark" : "light"}},
                              page->cancellable, next);
    }
    // The print stylesheet goes to the PDF page alone. PNG is flagged as matching the preview but
    // gets empty CSS.
    case 1:
        return callPageScript(page->view, ExportScripts::printFidelityScript(),
                              {{"matchesPreview", matchesPreview(format)},
                               {"printClass", kPrintClass},
                               {"css", format == Format::pdf ? render::MarkdownHTML::printFidelityCSS() : ""}},
                              page->cancellable, next);
    // Loads the diagram runtime into the page, which has to be done before step 3 redraws with it.
    // It is evaluated directly rather than through callPageScript, so the result is turned into a
    // PageScriptResult by hand.
    case 2: {
        if (!redraw) return runSteps(format, page, step + 1);
        struct Pending {
            std::function<void(PageScriptResult)> resume;
        };
        const auto& runtime = render::MarkdownHTML::mermaidRuntimeScript();
        webkit_web_view_evaluate_javascript(
            page->view, runtime.c_str(), static_cast<gssize>(runtime.size()), nullptr, nullptr, page->cancellable,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                // The C callback carries a single pointer, so `next` travels in a heap object.
                // Taking it into a unique_ptr first frees it on the failing path as well.
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value) g_object_unref(value);
                if (error) {
                    // The second field tells a cancellation, such as the one discardPage triggers,
                    // from a real script failure.
                    ExportError failure{error->message, g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE};
                    g_error_free(error);
                    return pending->resume(failure);
                }
                // The runtime's own value has no meaning here; an empty JSON value stands for
                // success.
                pending->resume(nlohmann::json());
            },
            new Pending{next});
        return;
    }
    case 3:
        if (!redraw) return runSteps(format, page, step + 1);
        return callPageScript(page->view, ExportScripts::mermaidRerenderScript(),
                              {{"sources", nlohmann::json(mermaidSources_)}}, page->cancellable, next);
    // Skipped for paper, whose width is not settled yet at this point: each paper job sets it
    // afterwards in runPaperJob.
    case 4:
        if (!matchesPreview(format)) return runSteps(format, page, step + 1);
        return callPageScript(page->view, ExportScripts::tableFitScript(), nlohmann::json::object(),
                              page->cancellable, next);
    default:
        return finishPage(format, page, std::nullopt);
    }
}

// The common end of a preparation, reached from the steps, the load failure and the deadline.
// Whichever comes first on a ready page wins; later calls return at once.
void DocumentExportSession::finishPage(Format format, const std::shared_ptr<Page>& page,
                                       std::optional<ExportError> error)
{
    if (page->ready) return;
    dependencies_.mainLoop->clock().cancel(page->deadline);
    // Moved out before they are called, because a waiter may call back into the session, for
    // instance to close it when it gets an error.
    auto waiters = std::move(page->waiters);
    page->waiters.clear();
    if (error) {
        // Discarded before the waiters hear of it, so one that asks for the format again starts a
        // new page instead of joining the failed one.
        discardPage(format, page);
        for (auto& waiter : waiters) waiter(*error);
        return;
    }
    // Set before the waiters run, so a waiter that calls page() again is answered directly and not
    // queued.
    page->ready = true;
    for (auto& waiter : waiters) waiter(page->view);
}

void DocumentExportSession::discardPage(Format format, const std::shared_ptr<Page>& page)
{
    if (auto found = pages_.find(format); found != pages_.end() && found->second == page) pages_.erase(found);
    dependencies_.mainLoop->clock().cancel(page->deadline);
    // A null view marks a page that was already taken apart, or whose view was not made yet, so
    // there is nothing to release.
    if (!page->view) return;
    // Pending script calls end with a cancelled error. Their `next` then finds the page missing
    // from pages_ and stops.
    g_cancellable_cancel(page->cancellable);
    // Disconnected before loading is stopped, since stopping an unfinished load makes WebKit emit
    // load-failed.
    g_signal_handler_disconnect(page->view, page->loadChanged);
    g_signal_handler_disconnect(page->view, page->loadFailed);
    webkit_web_view_stop_loading(page->view);
    // Removing the view from the container drops the container's reference; the unref after it
    // drops the page's own.
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(page->view)))
        gtk_fixed_remove(GTK_FIXED(parent), GTK_WIDGET(page->view));
    g_object_unref(page->view);
    g_object_unref(page->cancellable);
    page->view = nullptr;
    page->cancellable = nullptr;
}

// Gives null both for a format that was not requested and for one still being prepared, so callers
// need no separate check.
WebKitWebView* DocumentExportSession::pageView(Format format) const
{
    auto found = pages_.find(format);
    return found != pages_.end() && found->second->ready ? found->second->view : nullptr;
}

void DocumentExportSession::closePage(Format format)
{
    auto found = pages_.find(format);
    if (found == pages_.end()) return;
    // A copy of the shared pointer, since discardPage erases the map entry while the page is still
    // needed here.
    auto page = found->second;
    auto waiters = std::move(page->waiters);
    page->waiters.clear();
    // Marks the page as settled before its scripts are cancelled, so a late result or deadline
    // cannot finish it a second time.
    page->ready = true;
    discardPage(format, page);
    for (auto& waiter : waiters) waiter(exportCancelled());
}

// All layouts share one paper page, so they are applied one after another as queued jobs. A waiter
// gets the view while it has the layout that waiter asked for.
void DocumentExportSession::preparePaper(PaperLayout layout, PageCallback done)
{
    if (closed_) return done(exportCancelled());
    if (auto checked = layout.checked(); auto* error = std::get_if<ExportError>(&checked)) return done(*error);
    // The laid-out page can be reused just while no job runs, because a running job is changing
    // the view.
    if (!paperRunning_ && paperLayout_ == layout) {
        if (WebKitWebView* view = pageView(Format::paper)) return done(view);
    }
    // Compares with the last job alone. With A and B queued, another B joins the second job, but
    // another A becomes a third: joined to the first, it would get a page that B lays out anew
    // right afterwards. The last job may be the one running, as it stays in the queue until it
    // finishes.
    if (!paperJobs_.empty() && paperJobs_.back().layout == layout) {
        paperJobs_.back().waiters.push_back(std::move(done));
        return;
    }
    paperJobs_.push_back({layout, {}});
    paperJobs_.back().waiters.push_back(std::move(done));
    if (!paperRunning_) runPaperJob();
}

void DocumentExportSession::runPaperJob()
{
    // Set before page() is called, as a ready page answers within that call.
    paperRunning_ = true;
    page(Format::paper, [weak = weak_from_this()](std::variant<WebKitWebView*, ExportError> prepared) {
        auto session = weak.lock();
        if (!session || session->paperJobs_.empty()) return;
        if (auto* error = std::get_if<ExportError>(&prepared)) return session->finishPaperJob(*error);
        if (session->closed_) return session->finishPaperJob(exportCancelled());
        auto* view = std::get<WebKitWebView*>(prepared);
        const PaperLayout layout = session->paperJobs_.front().layout;
        // From here until the script succeeds the view matches no known layout. If the script
        // fails this stays empty, so the next request for any layout runs again instead of reusing
        // a half-changed page.
        session->paperLayout_.reset();
        // Replaces the fixed starting width with that of the layout, rounded to whole pixels:
        // 793.7 becomes 794, and anything below 1 becomes 1.
        gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(std::max(1.0, std::round(layout.viewWidth()))),
                                    static_cast<int>(std::max(1.0, session->previewHeight_)));
        callPageScript(view, ExportScripts::paperLayoutScript(),
                       {{"width", layout.width}, {"pointSize", layout.pointSize}, {"scale", layout.scale}}, nullptr,
                       [weak, view, layout](PageScriptResult result) {
                           auto session = weak.lock();
                           if (!session || session->paperJobs_.empty()) return;
                           if (session->closed_) return session->finishPaperJob(exportCancelled());
                           if (auto* error = std::get_if<ExportError>(&result))
                               return session->finishPaperJob(*error);
                           // Recorded before the job finishes, so a waiter asking for the same
                           // layout again can be served from the page.
                           session->paperLayout_ = layout;
                           session->finishPaperJob(view);
                       });
    });
}

void DocumentExportSession::finishPaperJob(std::variant<WebKitWebView*, ExportError> result)
{
    auto job = std::move(paperJobs_.front());
    paperJobs_.pop_front();
    paperRunning_ = false;
    for (auto& waiter : job.waiters) waiter(result);
    if (!paperJobs_.empty()) {
        // close() leaves the queue alone while a job runs, so the jobs behind the running one are
        // cancelled here.
        if (closed_) {
            auto jobs = std::move(paperJobs_);
            paperJobs_.clear();
            for (auto& pending : jobs)
                for (auto& waiter : pending.waiters) waiter(exportCancelled());
            return;
        }
        runPaperJob();
    }
}

void DocumentExportSession::writePDF(const std::filesystem::path& destination, GtkPageSetup* pageSetup,
                                     WriteCallback done)
{
    if (closed_) return done(exportCancelled());
    // The page may take a while to prepare, and the caller can change or release its setup
    // meanwhile. The copy belongs to the callback, which releases it on both paths; null is passed
    // on as null.
    GtkPageSetup* setup = pageSetup ? gtk_page_setup_copy(pageSetup) : nullptr;
    page(Format::pdf, [weak = weak_from_this(), destination, setup, done = std::move(done)](
                          std::variant<WebKitWebView*, ExportError> prepared) mutable {
        auto session = weak.lock();
        if (!session || session->closed_ || std::holds_alternative<ExportError>(prepared)) {
            if (setup) g_object_unref(setup);
            // An error from the page is reported as it is; without one, the session was closed or
            // is gone, which counts as a cancellation.
            return done(std::holds_alternative<ExportError>(prepared) ? std::get<ExportError>(prepared)
                                                                      : exportCancelled());
        }
        printToPDF(std::get<WebKitWebView*>(prepared), setup, destination, std::move(done));
        if (setup) g_object_unref(setup);
    });
}

void DocumentExportSession::writePNG(const std::filesystem::path& destination, WriteCallback done)
{
    if (closed_) return done(exportCancelled());
    // A finished capture is kept for the session's lifetime, so a second PNG is written without
    // rendering again.
    if (pngBytes_) return writePNGBytes(destination, done);
    pngWaiters_.emplace_back(destination, std::move(done));
    // The first waiter starts the capture and the rest join it: three calls before it ends lead to
    // one capture and three files.
    if (pngWaiters_.size() > 1) return;
    page(Format::png, [weak = weak_from_this()](std::variant<WebKitWebView*, ExportError> prepared) {
        auto session = weak.lock();
        if (!session) return;
        if (auto* error = std::get_if<ExportError>(&prepared)) return session->finishPNG(*error);
        session->capturePNG(std::get<WebKitWebView*>(prepared));
    });
}

void DocumentExportSession::capturePNG(WebKitWebView* view)
{
    ++pngCaptures_;
    // Twice as wide at twice the zoom: the same layout in CSS pixels, drawn
    // with four times the pixels. The view already draws at the screen's
    // scale, so on a screen drawn at twice the size it keeps the preview's
    // width and zoom.
    const double enlargement = 2.0 / std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    // For a preview 800 wide at zoom 1.5, a screen of scale 1 gives a view of 1600 at zoom 3, and
    // scale 2 gives 800 at 1.5. Both come to 1600 device pixels across.
    const int targetWidth = static_cast<int>(std::max(1.0, std::round(enlargement * previewWidth_)));
    gtk_widget_set_size_request(GTK_WIDGET(view), targetWidth, static_cast<int>(std::max(1.0, previewHeight_)));
    webkit_web_view_set_zoom_level(view, enlargement * previewZoom_);
    // Carries the capture's state through the C callback. GTK calls the destroy function when the
    // tick callback ends, also when the view is destroyed first, so it is freed in either case.
    struct Capture {
        std::weak_ptr<DocumentExportSession> session;
        int targetWidth = 0;
    };
    auto* capture = new Capture{weak_from_this(), targetWidth};
    // The snapshot must wait until GTK gave the view its new width.
    gtk_widget_add_tick_callback(
        GTK_WIDGET(view),
        +[](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
            auto* capture = static_cast<Capture*>(data);
            auto session = capture->session.lock();
            // The waiters need no answer here: close() has already cancelled them.
            if (!session || session->closed_) return G_SOURCE_REMOVE;
            // Checked again on each frame until the new width is in effect. A snapshot taken
            // earlier would show the old, narrower layout.
            if (gtk_widget_get_width(widget) < capture->targetWidth) return G_SOURCE_CONTINUE;
            auto* view = WEBKIT_WEB_VIEW(widget);
            callPageScript(
                view,
                "return [document.documentElement.scrollWidth, document.documentElement.scrollHeight];",
                nlohmann::json::object(), nullptr, [weak = capture->session, view](PageScriptResult extent) {
                    auto session = weak.lock();
                    if (!session) return;
                    if (session->closed_) return session->finishPNG(exportCancelled());
                    auto* size = std::get_if<nlohmann::json>(&extent);
                    // Anything but a pair of numbers is refused before the values are read, as
                    // reading them as numbers would throw.
                    if (!size || !size->is_array() || size->size() != 2 || !(*size)[0].is_number() ||
                        !(*size)[1].is_number())
                        return session->finishPNG(exportError(ExportFailure::notRendered));
                    // Refused before WebKit allocates a bitmap of that size.
                    const auto pixels = bitmapSize((*size)[0].get<double>() * session->previewZoom_,
                                                   (*size)[1].get<double>() * session->previewZoom_, 2);
                    // The size is worked out from the preview's zoom and a factor of 2, which is
                    // what the enlargement and the screen's scale multiply to on any screen. A
                    // page of 800 by 10000 CSS pixels at zoom 1.5 comes to 2400 by 30000.
                    if (auto* error = std::get_if<ExportError>(&pixels)) return session->finishPNG(*error);
                    webkit_web_view_get_snapshot(
                        view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                        +[](GObject* source, GAsyncResult* result, gpointer data) {
                            // Owns the heap copy of the weak pointer, so it is freed even when the
                            // session is gone by the time the snapshot arrives.
                            std::unique_ptr<std::weak_ptr<DocumentExportSession>> weak(
                                static_cast<std::weak_ptr<DocumentExportSession>*>(data));
                            GError* error = nullptr;
                            GdkTexture* texture =
                                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                            auto session = weak->lock();
                            if (!texture) {
                                ExportError failure{error ? error->message : ""};
                                if (error) g_error_free(error);
                                if (session) session->finishPNG(failure);
                                return;
                            }
                            const auto checked =
                                bitmapSize(gdk_texture_get_width(texture), gdk_texture_get_height(texture), 1);
                            // The texture's real size is checked again, with factor 1 because it
                            // is already in pixels. If it is refused, this initial error is what
                            // the waiters get.
                            std::variant<std::string, ExportError> bytes = exportError(ExportFailure::notAllocated);
                            if (const auto* size = std::get_if<BitmapSize>(&checked)) {
                                // Composited by hand: an image surface stops at 32767 pixels a
                                // side, far short of a long page.
                                const std::int64_t stride = size->width * 4;
                                // Four bytes a pixel and no padding between rows: 1600 by 20000
                                // pixels take a stride of 6400 and 128,000,000 bytes. Download,
                                // compositing and encoding must all use the same stride.
                                std::vector<guchar> pixels(static_cast<std::size_t>(stride * size->height));
                                gdk_texture_download(texture, pixels.data(), static_cast<gsize>(stride));
                                // Transparent parts of the page come out white.
                                compositeOnWhite(pixels.data(), *size, stride);
                                bytes = encodeExportPNG(pixels.data(), *size, stride, 144);
                            }
                            // Released whether or not the session still exists, since the finished
                            // snapshot belongs to this callback.
                            g_object_unref(texture);
                            if (session) session->finishPNG(std::move(bytes));
                        },
                        new std::weak_ptr<DocumentExportSession>(weak));
                });
            // Ends the ticking after one measurement and frees the Capture; the script callback
            // works with its own copy of the weak pointer.
            return G_SOURCE_REMOVE;
        },
        capture, +[](gpointer data) { delete static_cast<Capture*>(data); });
}

void DocumentExportSession::finishPNG(std::variant<std::string, ExportError> bytes)
{
    // The view was enlarged for the capture and is of no further use. After a failure, the next
    // writePNG therefore starts from a new page.
    closePage(Format::png);
    // Emptied before anyone is answered, so a waiter that calls writePNG again after a failure
    // counts as the first and starts a new capture.
    auto waiters = std::move(pngWaiters_);
    pngWaiters_.clear();
    if (closed_) bytes = exportCancelled();
    if (auto* error = std::get_if<ExportError>(&bytes)) {
        for (auto& [destination, done] : waiters) done(*error);
        return;
    }
    // Stored before the loop, because writePNGBytes reads the bytes from this member.
    pngBytes_ = std::move(std::get<std::string>(bytes));
    for (auto& [destination, done] : waiters) writePNGBytes(destination, done);
}

// Needs pngBytes_ to be set. Checks for closing on each call, since one waiter's callback may
// close the session before the next file is written.
void DocumentExportSession::writePNGBytes(const std::filesystem::path& destination, const WriteCallback& done)
{
    if (closed_) return done(exportCancelled());
    // The mode lets the owner read and write the file and everyone else read it.
    const auto written = platform::writeFileAtomically(destination, *pngBytes_, 0644);
    if (!written) return done(ExportError{written.error().message});
    done(std::nullopt);
}

void DocumentExportSession::close()
{
    // Set first, so callbacks run below that ask for another page or file are refused instead of
    // starting new work. A second close() finds everything empty and does nothing more.
    closed_ = true;
    // With a job running, the queue is left to finishPaperJob, which removes the front job itself
    // and then cancels the rest.
    if (!paperRunning_ && !paperJobs_.empty()) {
        auto jobs = std::move(paperJobs_);
        paperJobs_.clear();
        for (auto& pending : jobs)
            for (auto& waiter : pending.waiters) waiter(exportCancelled());
    }
    // Answered here rather than by closing the PNG page: during a capture that page is ready and
    // has no waiters of its own left to call.
    if (!pngWaiters_.empty()) {
        auto waiters = std::move(pngWaiters_);
        pngWaiters_.clear();
        for (auto& [destination, done] : waiters) done(exportCancelled());
    }
    while (!pages_.empty()) closePage(pages_.begin()->first);
    // Comes after the pages, whose views are removed from this window's container as they are
    // discarded.
    if (window_) {
        gtk_window_destroy(window_);
        g_object_unref(window_);
        window_ = nullptr;
    }
}

}  // namespace sorvane::exporting
