/*
 * Runs the real application inside a test and gives the test body ways to wait for it and look
 * into its pages. The constructor prepares the environment and creates the delegate; run() then
 * enters the main loop and starts the body from a timer once launching and opening are over. As
 * the body itself runs on the main thread, its waits turn the same loop again instead of sleeping.
 * Page checks build on this: PageLoads counts finished loads through a WebKit signal, and
 * evaluate() waits for a script's asynchronous answer.
 */
#include "ApplicationCommandsScenario.h"

#include "render/settings/SharedDefaults.h"
#include "support/MainContextPump.h"
#include "support/WindowPicture.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace sorvane::app::test {

ApplicationScenario::ApplicationScenario(const sorvane::test::TempDir& dir, std::vector<std::filesystem::path> files,
                                         std::filesystem::path relaunchExecutable)
    : files_(std::move(files)) {
    // The environment has to be in place before the delegate is created below, or settings could
    // be read from the real home folder.
    std::filesystem::create_directories(dir / "home");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    // These variables take precedence over HOME, so one inherited from the caller would lead out
    // of the test's folder.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
        ::unsetenv(variable);
    }
    // models_ is declared ahead of delegate_, so it is destroyed after it and outlives the
    // delegate that uses it.
    delegate_ = std::make_unique<AppDelegate>(models_, nullptr, std::move(relaunchExecutable));
}

ApplicationScenario::~ApplicationScenario() = default;

void ApplicationScenario::run(std::function<void()> body, bool quitAfterBody) {
    // The body waits for the launch to finish: a window shown during launch
    // runs the main loop while it waits for its first paint, and a body
    // started inside that wait would hold the presentation up.
    Glib::signal_timeout().connect(
        [this, body = std::move(body), quitAfterBody] {
            // Returning true keeps the timer, which asks again after 10 ms; the false below
            // removes it, so the body runs once.
            if (!delegate_->hasFinishedLaunching() || delegate_->documentController().isOpeningDocuments()) return true;
            body();
            if (quitAfterBody) delegate_->requestTermination();
            return false;
        },
        10);
    std::vector<std::string> arguments{"sorvane"};
    for (const auto& file : files_) arguments.push_back(file.string());
    // The pointers lead into the strings of arguments, which must not change from here on. Two
    // files give a count of 3 and four entries in argv, the last being the null terminator.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    exitStatus_ = delegate_->run(int(arguments.size()), argv.data());
}

bool ApplicationScenario::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return sorvane::test::pumpUntil(nullptr, done, limit);
}

void ApplicationScenario::drain() {
    // FALSE keeps the iteration from blocking, so the loop ends as soon as nothing is ready.
    // Timers that are not yet due are not waited for.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

std::vector<std::shared_ptr<document::DocumentWindowController>> ApplicationScenario::windows() const {
    std::vector<std::shared_ptr<document::DocumentWindowController>> windows;
    for (const auto& window : delegate_->allDocumentWindowControllers()) {
        if (auto controller = std::dynamic_pointer_cast<document::DocumentWindowController>(window)) {
            windows.push_back(std::move(controller));
        }
    }
    return windows;
}

std::string ApplicationScenario::describeWindows() const {
    std::string text = std::to_string(windows().size()) + " windows";
    for (const auto& window : windows()) {
        auto& preview = window->previewViewController();
        text += std::string("; painted ") + (preview.hasPaintedFirstDocument() ? "yes" : "no") + ", ready " +
                (preview.webView().isPageReady() ? "yes" : "no") + ", mapped " +
                (window->window().get_mapped() ? "yes" : "no");
    }
    return text;
}

bool ApplicationScenario::waitForWindows(std::size_t count) {
    return waitFor([&] {
        const auto all = windows();
        // The count must match exactly: a third window makes a wait for two run into its limit.
        if (all.size() != count) return false;
        for (const auto& window : all) {
            auto& preview = window->previewViewController();
            if (!preview.hasPaintedFirstDocument() || !preview.webView().isPageReady()) return false;
        }
        return true;
    });
}

std::string ApplicationScenario::actionState(const char* name) {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(delegate_->application().gobj()), name);
    // The state comes with a reference of its own, released below after the text has been copied.
    // It is null for a missing action or one without state.
    if (!state) return "(no state)";
    std::string value = g_variant_is_of_type(state, G_VARIANT_TYPE_STRING) ? g_variant_get_string(state, nullptr)
                                                                           : "(not text)";
    g_variant_unref(state);
    return value;
}

std::shared_ptr<platform::UserDefaults> ApplicationScenario::sharedSuite() const {
    return preview::sharedDefaultsSuite();
}

bool ApplicationScenario::screenshot(Gtk::Window& window, const std::string& name) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    const gint64 start = clock ? gdk_frame_clock_get_frame_counter(clock) : 0;
    return waitFor([&] {
        // With the counter at 10 on entry, the picture is taken from frame 12 on. Queueing a draw
        // keeps frames coming in a window that would otherwise stay idle.
        if (clock && gdk_frame_clock_get_frame_counter(clock) < start + 2) {
            gtk_widget_queue_draw(widget);
            return false;
        }
        return sorvane::test::saveWindowPicture(widget, name);
    });
}

namespace {

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
}

}  // namespace

PageLoads::PageLoads(document::DocumentWindowController& window)
    : view_(window.previewViewController().webView().webView()) {
    // The handler receives the address of the heap counter, not of this object, so it stays valid
    // when a vector moves its PageLoads.
    handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(loadChanged), finished_.get());
}

PageLoads::PageLoads(PageLoads&& other) noexcept
    : view_(other.view_), handler_(other.handler_), finished_(std::move(other.finished_)) {
    // A zero handler tells the destructor of the moved-from object to leave the connection alone.
    other.handler_ = 0;
}

PageLoads::~PageLoads() {
    if (handler_) g_signal_handler_disconnect(view_, handler_);
}

std::string evaluate(document::DocumentWindowController& window, const std::string& script) {
    struct Answer {
        bool done = false;
        std::string json = "failed";
    };
    // The answer is shared with the callback, which may still arrive after this function has given
    // up with "timeout".
    auto answer = std::make_shared<Answer>();
    webkit_web_view_evaluate_javascript(
        window.previewViewController().webView().webView(), script.c_str(), gssize(script.size()), nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<std::shared_ptr<Answer>*>(data);
            // A script that throws yields null here, so the answer keeps its initial "failed".
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* json = jsc_value_to_json(value, 0);
                (*answer)->json = json ? json : "undefined";
                g_free(json);
                g_object_unref(value);
            }
            (*answer)->done = true;
            delete answer;
        },
        new std::shared_ptr<Answer>(answer));
    if (!ApplicationScenario::waitFor([&] { return answer->done; }, std::chrono::seconds(20))) return "timeout";
    return answer->json;
}

}  // namespace sorvane::app::test
