/*
 * Runs real document windows inside a test process and lets a test wait for them. One application
 * and one main loop serve the whole process, while each test gets its own folder, defaults, cache
 * and window factory. A window goes from a file through the factory to the screen, and is then
 * driven by evaluating scripts in its preview or editor page. Nothing here blocks on an answer:
 * the waits iterate the main context until a condition holds or time runs out. Settings that the
 * factory copies must be in place before it is built, and the factory before the window.
 */
#include "DocumentWindowFixture.h"

#include "document/DocumentWindowEditing.h"
#include "editor/EditorViewController.h"
#include "editor/core/EditorPageCalls.h"

#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"
#include "support/WindowPicture.h"

#include <gtkmm/native.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

// GTK, fontconfig and WebKit keep allocations until the process ends.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace sorvane::document::test {

Glib::RefPtr<Gtk::Application> DocumentWindowFixture::application;
concurrency::GLibMainLoop* DocumentWindowFixture::mainLoop = nullptr;

void DocumentWindowFixture::SetUpTestSuite() {
    // GoogleTest calls this once for every suite built on the fixture, so later suites in the same
    // process keep the first one's application and folders.
    if (application) return;
    // Static, so the folder outlasts the suite that made it. The variables are set before the
    // application is created because GLib remembers the user folders once it has looked them up.
    static sorvane::test::TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    // Non-unique, so that test processes running side by side do not hand their activation to one
    // another.
    application = Gtk::Application::create("app.sorvane.DocumentWindowTest", Gio::Application::Flags::NON_UNIQUE);
    application->register_application();
    application->hold();
    // Lives as long as the process, as the program's loop does.
    mainLoop = new concurrency::GLibMainLoop();
}

DocumentWindowFixture::DocumentWindowFixture() {
    // The cache comes before the factory, since makeFactory passes its bare pointer on.
    cache = std::make_unique<preview::DocumentSnapshotCache>(preview::DocumentSnapshotCache::Environment{
        dir.path() / "snapshots", defaults, cacheThreads.get_executor(), cacheThreads.get_executor(), nullptr});
    makeFactory(nullptr);
}

void DocumentWindowFixture::useManualClock() { makeFactory(&clock); }

// The first drain lets pending work set its timers before the clock moves, so they count from the
// old time. The last one runs whatever the final step left behind.
void DocumentWindowFixture::advance(concurrency::Clock::Duration duration) {
    drainMainContext();
    clock.advance(duration, [] { drainMainContext(); });
    drainMainContext();
}

// Passes the current clock on, so an earlier useManualClock stays in force; the order of the
// use... calls does not matter.
void DocumentWindowFixture::useMarkdownHandlers(MarkdownHandlerRegistry* registry) {
    markdownHandlers_ = registry;
    makeFactory(windowClock_);
}

void DocumentWindowFixture::useOpenTargets(std::shared_ptr<settings::DesktopOpenTargetCatalog> catalog,
                                           std::shared_ptr<HandoffSystem> system) {
    openTargetCatalog_ = std::move(catalog);
    handoffSystem_ = std::move(system);
    makeFactory(windowClock_);
}

// Builds a new factory from the members as they are now. Plain values such as `documentReader` are
// copied here, so setting them later has no effect until one of the use... methods runs again.
// What is captured through `this`, such as `hasFinishedLaunching`, `documentController` and
// `makeOpenPanel`, is read when it is called and can change at any time.
void DocumentWindowFixture::makeFactory(concurrency::Clock* windowClock) {
    windowClock_ = windowClock;
    DocumentWindowController::Dependencies dependencies;
    dependencies.application = application.get();
    dependencies.mainLoop = mainLoop;
    dependencies.defaults = defaults;
    dependencies.hasFinishedLaunching = [this] { return hasFinishedLaunching; };
    dependencies.closed = [this](const app::DocumentWindow* window) { closedWindows.push_back(window); };
    dependencies.snapshotCache = cache.get();
    dependencies.firstPaintGate = &gate;
    dependencies.clock = windowClock;
    dependencies.documentReader = documentReader;
    dependencies.documentController = [this] { return documentController; };
    dependencies.markdownHandlers = markdownHandlers_;
    dependencies.openTargetCatalog = openTargetCatalog_;
    dependencies.handoffSystem = handoffSystem_;
    dependencies.makeOpenPanel = [this](Gtk::Window& parent) -> std::unique_ptr<app::OpenPanel> {
        return makeOpenPanel ? makeOpenPanel(parent) : nullptr;
    };
    dependencies.applyAlwaysOnTop = [this](bool onTop) {
        if (applyAlwaysOnTop) applyAlwaysOnTop(onTop);
    };
    dependencies.hasInstalledLLMApps = [this] { return hasInstalledLLMApps; };
    factory = std::make_unique<DocumentWindowControllerFactory>(std::move(dependencies));
}

// Runs what is still waiting on the main context while the members exist, then waits for the
// cache's threads. Members are destroyed only after this body, so no cache job is left running
// when `cache` goes.
DocumentWindowFixture::~DocumentWindowFixture() {
    drainMainContext();
    cacheThreads.join();
}

// Null when the file can't be opened as a document, and also when the factory hands back some
// other kind of controller.
std::shared_ptr<DocumentWindowController> DocumentWindowFixture::makeWindow(const std::filesystem::path& file) {
    auto opened = app::MarkdownDocument::open(file);
    auto* document = std::get_if<std::unique_ptr<app::MarkdownDocument>>(&opened);
    if (!document) return nullptr;
    std::shared_ptr<app::MarkdownDocument> shared = std::move(*document);
    return std::dynamic_pointer_cast<DocumentWindowController>(factory->makeWindowController(shared));
}

std::shared_ptr<DocumentWindowController> DocumentWindowFixture::openShown(const std::string& name,
                                                                         const std::string& text) {
    file = dir.write(name, text);
    auto window = makeWindow(file);
    if (!window) return nullptr;
    window->present();
    if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
    return window;
}

bool DocumentWindowFixture::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return sorvane::test::pumpUntil(nullptr, done, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(1));
}

void DocumentWindowFixture::drainMainContext() {
    sorvane::test::drainMainContext();
}

void DocumentWindowFixture::pump(int ms) {
    sorvane::test::pumpFor(nullptr, std::chrono::milliseconds(ms), std::chrono::milliseconds(1));
}

// Runs the call and iterates the main context until it ends. `body` is the body of a function, so
// it needs a `return` to give a value. A script error comes back as "error: " and its message, and
// a timeout as an empty string.
std::string DocumentWindowFixture::evaluate(DocumentWindowController& window, const std::string& body) {
    struct Outcome {
        bool done = false;
        std::string json;
    };
    // Shared with the callback, which gets a reference of its own on the heap. If the wait times
    // out and this function returns, a late answer still has somewhere to write.
    auto outcome = std::make_shared<Outcome>();
    webkit_web_view_call_async_javascript_function(
        window.previewViewController().webView().webView(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over the reference allocated for the call, so it is freed on every path
            // through the callback.
            std::unique_ptr<std::shared_ptr<Outcome>> outcome(static_cast<std::shared_ptr<Outcome>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                (*outcome)->json = std::string("error: ") + error->message;
                g_error_free(error);
            } else if (value) {
                char* json = jsc_value_to_json(value, 0);
                (*outcome)->json = json ? json : "";
                g_free(json);
            }
            if (value) g_object_unref(value);
            (*outcome)->done = true;
        },
        new std::shared_ptr<Outcome>(outcome));
    waitUntil([&] { return outcome->done; });
    return outcome->json;
}

bool DocumentWindowFixture::saveScreenshot(Gtk::Window& window, const std::string& name) {
    return sorvane::test::saveScreenshot(GTK_WIDGET(window.gobj()), name);
}

bool DocumentWindowFixture::settledScreenshot(GtkWidget* window, const std::string& name) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    // With the counter at 40 now, the picture is taken once it reaches 42. A still window draws no
    // frames by itself, so each turn of the wait asks for one. Without a frame clock the picture
    // is tried at once, and a failed save is tried again until the ten seconds are over.
    const gint64 start = clock ? gdk_frame_clock_get_frame_counter(clock) : 0;
    return waitUntil(
        [&] {
            if (clock && gdk_frame_clock_get_frame_counter(clock) < start + 2) {
                gtk_widget_queue_draw(window);
                return false;
            }
            return saveScreenshot(*Glib::wrap(GTK_WINDOW(window)), name);
        },
        10000);
}

bool DocumentWindowFixture::settledScreenshot(Gtk::Window& window, const std::string& name) {
    return settledScreenshot(GTK_WIDGET(window.gobj()), name);
}

bool DocumentWindowFixture::typeInTheEditor(DocumentWindowController& window, const std::string& text,
                                            std::int64_t offset) {
    auto& button = window.editing().editButton();
    if (!button.get_sensitive()) return false;
    gtk_widget_activate(GTK_WIDGET(button.gobj()));
    if (!waitUntil([&] { return window.splitViewController().isEditorVisible(); })) return false;
    // The script's answer is not looked at: if it failed, the window never reports unsaved changes
    // and the wait below returns false.
    evaluateInEditor(window, editor::insertTextAtCall(text, offset, offset));
    return waitUntil([&] { return window.hasUnsavedEditorChanges(); });
}

std::string DocumentWindowFixture::evaluateInEditor(DocumentWindowController& window, const std::string& script) {
    auto* editor = window.splitViewController().cachedEditorViewController();
    if (!editor) return "no editor";
    // Shared with the callback, which may come after a timed-out wait.
    auto answer = std::make_shared<std::optional<std::string>>();
    auto done = std::make_shared<bool>(false);
    editor->evaluate(script, [answer, done](std::optional<std::string> json) {
        *answer = json ? *json : "failed";
        *done = true;
    });
    waitUntil([&] { return *done; });
    // Still empty when the wait ran out, which is how "timeout" differs from the "failed" the
    // callback writes.
    return answer->value_or("timeout");
}

bool DocumentWindowFixture::drewTwoFrames(const std::function<std::string(const std::string&)>& run) {
    // The counter goes back to 0 first, so a 2 from an earlier call can't pass for this one. The
    // nested request runs one frame after the outer one. All of it is a single expression ending
    // in `true`, so previewDrawn can put "return" before it and the answer is a plain value.
    run("(window.__framesDrawn = 0, requestAnimationFrame(() => "
        "requestAnimationFrame(() => { window.__framesDrawn = 2; })), true)");
    return waitUntil([&] { return run("window.__framesDrawn") == "2"; });
}

bool DocumentWindowFixture::editorDrawn(DocumentWindowController& window) {
    return drewTwoFrames([&](const std::string& expression) { return evaluateInEditor(window, expression); });
}

bool DocumentWindowFixture::previewDrawn(DocumentWindowController& window) {
    return drewTwoFrames([&](const std::string& expression) { return evaluate(window, "return " + expression + ";"); });
}

std::optional<double> DocumentWindowFixture::inkLightness(Gtk::Widget& widget) {
    if (widget.get_width() <= 0 || widget.get_height() <= 0) return std::nullopt;
    GdkTexture* texture = sorvane::test::drawWidget(GTK_WIDGET(widget.gobj()));
    if (!texture) return std::nullopt;
    const int pixelsWide = gdk_texture_get_width(texture);
    std::vector<std::uint32_t> argb(std::size_t(pixelsWide) * std::size_t(gdk_texture_get_height(texture)));
    // The download gives 32-bit pixels with alpha in the top byte and rows packed without gaps,
    // hence a stride of four bytes per pixel.
    gdk_texture_download(texture, reinterpret_cast<guchar*>(argb.data()), std::size_t(pixelsWide) * 4);
    g_object_unref(texture);
    std::uint32_t mostOpaque = 0;
    for (auto pixel : argb) mostOpaque = std::max(mostOpaque, pixel >> 24);
    if (mostOpaque == 0) return std::nullopt;
    // The pixels are premultiplied: a pixel's colour is its channels over
    // its alpha.
    double sum = 0;
    int counted = 0;
    for (auto pixel : argb) {
        const std::uint32_t alpha = pixel >> 24;
        // Leaves out faint edge pixels, whose colour is coarsely rounded. With a strongest alpha
        // of 200, pixels under 100 are skipped. The strongest pixel itself passes, so `counted` is
        // at least 1 at the division.
        if (alpha * 2 < mostOpaque) continue;
        // Dividing by alpha undoes the premultiplication: white at alpha 128 is stored as 128 in
        // each channel, and 384 / (3 * 128) gives 1.
        sum += (double((pixel >> 16) & 0xff) + double((pixel >> 8) & 0xff) + double(pixel & 0xff)) / (3.0 * alpha);
        ++counted;
    }
    return sum / counted;
}

std::string DocumentWindowFixture::subtitle(DocumentWindowController& window) {
    const auto& label = window.editing().subtitleLabel();
    return label.get_visible() ? std::string(label.get_text()) : std::string();
}

}  // namespace sorvane::document::test
