/*
 * Builds stub pages, opens a web view in a real window and turns the GLib main context while a
 * test waits. The fixture's openView wires the view to a render pool, a main loop and one
 * in-memory settings store; TearDown takes this apart in an order that lets late work finish.
 * callAsync makes an asynchronous JavaScript call blocking by pumping the same context. The stub
 * renderer may run on several threads at once, with its mutex guarding the recorded calls and the
 * gates.
 */
#include "PreviewTestSupport.h"

#include "WebKitTestHost.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "support/MainContextPump.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>

namespace sorvane::preview::test {

namespace {

// Renders each formula once with KaTeX, after the page script has put the
// article in place and after every in-place update.
constexpr const char* kMathRenderer = R"(<script src="md-asset:///__vendor/katex.min.js"></script>
<script>
window.__mathRenders = 0;
function renderFormulas() {
  document.querySelectorAll('.math').forEach(function (el) {
    if (el.dataset.mathDone === '1') return;
    var tex = el.textContent;
    el.__mdSrc = tex;
    katex.render(tex, el, { throwOnError: false });
    el.dataset.mathDone = '1';
    window.__mathRenders++;
  });
}
document.addEventListener('DOMContentLoaded', function () {
  window.Velmora.registerReapplier(renderFormulas);
  renderFormulas();
});
</script>
)";

}  // namespace

RenderedPage StubPageRenderer::render(const PageRenderRequest& request) {
    std::shared_future<void> gate;
    {
        std::lock_guard lock(mutex_);
        // The call is recorded before the wait below, so a test can see that a gated render has
        // begun.
        calls_.push_back({request.label, request.markdown, std::this_thread::get_id()});
        if (auto found = gates_.find(request.markdown); found != gates_.end()) gate = found->second;
    }
    // The wait uses a copy of the future and comes after the lock is released; otherwise one gated
    // render would block other renders, calls() and gate().
    if (gate.valid()) gate.wait();
    RenderedPage page;
    page.markdown = request.markdown;
    page.articleHTML = request.markdown;
    // Only this exact attribute text counts: an article with class="math display" gets no KaTeX.
    page.containsMath = request.markdown.find("class=\"math\"") != std::string::npos;
    sorvane::test::TestPage testPage;
    testPage.article = request.markdown;
    testPage.source = request.markdown;
    testPage.baseHref = request.baseHref;
    testPage.warmup = request.warmup;
    if (page.containsMath) testPage.extraHead = kMathRenderer;
    page.html = sorvane::test::buildTestPage(testPage);
    return page;
}

PageRenderer StubPageRenderer::asRenderer() {
    // The returned function holds a plain pointer to this stub, which must outlive the renders
    // that use it.
    return [this](const PageRenderRequest& request) { return render(request); };
}

void StubPageRenderer::gate(const std::string& markdown, std::shared_future<void> until) {
    std::lock_guard lock(mutex_);
    gates_[markdown] = std::move(until);
}

std::vector<StubPageRenderer::Call> StubPageRenderer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t StubPageRenderer::displayCalls() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& call : calls_) count += call.label == "display";
    return count;
}

void initialiseGtk() {
    // The static's initialiser runs once per process, so each SetUp may call this.
    static const bool initialised = [] {
        gtk_init();
        return true;
    }();
    (void)initialised;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return sorvane::test::pumpUntil(nullptr, done, std::chrono::milliseconds(timeoutMs));
}

void pump(int ms) { sorvane::test::pumpFor(nullptr, std::chrono::milliseconds(ms)); }

concurrency::MainLoop& sharedMainLoop() {
    // The loop is not deleted, so a job that arrives late still finds it.
    static auto* loop = new concurrency::GLibMainLoop();
    return *loop;
}

ManualClockMainLoop& manualClockMainLoop() {
    static auto* loop = new ManualClockMainLoop(sharedMainLoop());
    return *loop;
}

void WebViewWindowFixture::drainMainContext() {
    sorvane::test::drainMainContext();
}

void WebViewWindowFixture::finishBackgroundRenders() {
    // The join comes first: only when the renders have ended can the drain pick up what they
    // posted to the main context.
    renderThreads->join();
    drainMainContext();
}

void WebViewWindowFixture::SetUp() {
    initialiseGtk();
    defaults = platform::makeInMemoryDefaults();
}

void WebViewWindowFixture::TearDown() {
    if (window) gtk_window_destroy(GTK_WINDOW(window));
    window = nullptr;
    // The pool still exists here, since the view was given its executor.
    view.reset();
    finishBackgroundRenders();
}

MarkdownWebView& WebViewWindowFixture::openView(PageRenderer renderer, bool warmUp, std::filesystem::path vendorFolder) {
    MarkdownWebView::Dependencies dependencies;
    dependencies.renderer = std::move(renderer);
    dependencies.mainLoop = mainLoop ? mainLoop : &sharedMainLoop();
    dependencies.renderExecutor = renderThreads->get_executor();
    dependencies.standardDefaults = defaults;
    // Both roles share one store, so a test can reach either through the fixture's defaults.
    dependencies.themeDefaults = defaults;
    dependencies.popups = popups;
    dependencies.vendorFolder = std::move(vendorFolder);
    dependencies.warmUp = warmUp;
    view = std::make_unique<MarkdownWebView>(std::move(dependencies));
    view->contentDidReplace = [this] { ++replaced; };
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), view->widget());
    gtk_window_present(GTK_WINDOW(window));
    return *view;
}

nlohmann::json callAsync(WebKitWebView* view, const std::string& body, int timeoutMs) {
    struct Outcome {
        bool done = false;
        nlohmann::json value;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                outcome->value = {{"error", error->message}};
                g_error_free(error);
            } else if (value && !jsc_value_is_undefined(value)) {
                char* json = jsc_value_to_json(value, 0);
                // Parsing is told not to throw, because an exception from this callback would have
                // to pass through GLib's C code. Text that does not parse gives a discarded value.
                outcome->value = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
                g_free(json);
            }
            // The finish call hands over a reference, which is released here.
            if (value) g_object_unref(value);
            outcome->done = true;
        },
        &outcome);
    if (!waitUntil([&] { return outcome.done; }, timeoutMs)) {
        // The callback still comes; the outcome must outlive it.
        waitUntil([&] { return outcome.done; }, 60000);
        return {{"error", "timed out"}};
    }
    return outcome.value;
}

LoadCounter::LoadCounter(WebKitWebView* view) : view_(view) {
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
}

// The signal holds a raw pointer to this counter, so it is disconnected here; the web view must
// still be alive at that point.
LoadCounter::~LoadCounter() { g_signal_handlers_disconnect_by_data(view_, this); }

void LoadCounter::onLoadChanged(WebKitWebView*, int event, void* data) {
    if (event == WEBKIT_LOAD_STARTED) ++static_cast<LoadCounter*>(data)->started_;
}

}  // namespace sorvane::preview::test
