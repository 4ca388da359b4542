// Settings pushed to open document windows, in three real windows each
// showing a 200 KiB note: a reader-layout change (the page's layout style is
// replaced, nothing is rendered) against a reload of every preview (what
// alignment, font, line breaks, content width and appearance cost; a theme
// preset costs one such reload). Each iteration ends once every page shows
// the result. A GUI program: run it under tests/support/with-display.
#include "BenchDocuments.h"
#include "DocumentWindowBench.h"

#include "app/ui/DocumentWindowPushTarget.h"
#include "app/settings/SettingsPusher.h"
#include "document/DocumentWindowControllerFactory.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <asio/thread_pool.hpp>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

// Opens three real windows once per process and drives one SettingsPusher that reaches all of
// them. Both benchmarks take the shared windows from environment(), reset the load counters, start
// the clock, call the pusher and run the main loop until each window shows the effect. The layout
// case reads the page's own text by script and then checks that no load finished, while the reload
// case waits for those same counters to rise. The pusher may be used only after ready has been
// tested.
constexpr int kWindows = 3;

using bench::iterateUntil;

// Handler of "load-changed"; data is the window's own counter from Environment::loads. WebKit
// reports the finished event after a failed load too, so the count means loads that ended, not
// loads that succeeded.
void countFinishedLoad(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
}

struct Environment : bench::DocumentWindowBenchEnvironment {
    std::shared_ptr<platform::UserDefaults> shared;
    std::vector<std::shared_ptr<document::DocumentWindowController>> windows;
    // One counter for each entry of windows, at the same index. Each int has its own allocation
    // because the signal handler keeps its address, which must stay valid when the vector grows.
    std::vector<std::unique_ptr<int>> loads;
    // The pusher gets a plain pointer to this list, so the list has to live at least as long as
    // the pusher.
    std::unique_ptr<app::DocumentWindowPushList> pushWindows;
    std::unique_ptr<app::SettingsPusher> pusher;
    // Stays false when a file did not open, a window was of another type or the pages were not
    // ready in time. After the early returns pusher is still null, so a benchmark must test this
    // first.
    bool ready = false;
};

// The first call builds the windows and later calls return the same object, so both benchmarks
// work on the same pages. It is never deleted, which keeps it valid for the lambdas and signal
// handlers that hold pointers into it.
Environment& environment() {
    static Environment* made = [] {
        auto* e = new Environment;
        e->setUp("sorvane-settings-push", "app.sorvane.SettingsPushBench");
        e->shared = platform::makeInMemoryDefaults();
        auto dependencies = e->windowDependencies();
        e->factory = std::make_unique<document::DocumentWindowControllerFactory>(std::move(dependencies));

        for (int i = 0; i < kWindows; ++i) {
            const auto file = e->folder / ("note-" + std::to_string(i) + ".md");
            std::ofstream(file) << sorvane::bench::windowBenchDocument(200 * 1024);
            auto opened = app::MarkdownDocument::open(file);
            // Null when open returned anything but a document; the set-up then ends with ready
            // still false.
            auto* document = std::get_if<std::unique_ptr<app::MarkdownDocument>>(&opened);
            if (!document) return e;
            std::shared_ptr<app::MarkdownDocument> shared = std::move(*document);
            auto window =
                std::dynamic_pointer_cast<document::DocumentWindowController>(e->factory->makeWindowController(shared));
            if (!window) return e;
            window->present();
            // The counter goes into the vector before the handler is connected, since back()
            // supplies the address the handler writes to.
            e->loads.push_back(std::make_unique<int>(0));
            g_signal_connect(window->previewViewController().webView().webView(), "load-changed",
                             G_CALLBACK(countFinishedLoad), e->loads.back().get());
            e->windows.push_back(std::move(window));
        }
        e->ready = iterateUntil([e] {
            for (const auto& window : e->windows) {
                auto& preview = window->previewViewController();
                if (!preview.hasPaintedFirstDocument() || !preview.webView().isPageReady()) return false;
            }
            return true;
        });
        e->pushWindows = std::make_unique<app::DocumentWindowPushList>([e] { return e->windows; });
        app::SettingsPusher::Dependencies pusher;
        pusher.standard = e->defaults;
        pusher.shared = e->shared;
        pusher.windows = e->pushWindows.get();
        e->pusher = std::make_unique<app::SettingsPusher>(std::move(pusher));
        return e;
    }();
    return *made;
}

// Turns an asynchronous script call into a plain return value by running the main loop until the
// callback fills answer. An empty string can mean an empty result, a failed evaluation or no
// answer in time, so it is no proof of what the page holds.
std::string pageText(document::DocumentWindowController& window, const char* script) {
    std::optional<std::string> answer;
    webkit_web_view_evaluate_javascript(
        window.previewViewController().webView().webView(), script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& answer = *static_cast<std::optional<std::string>*>(data);
            // Set before the result is read, so that a failed evaluation also counts as answered
            // and ends the wait below.
            answer = "";
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* text = jsc_value_to_string(value);
                answer = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
        },
        &answer);
    iterateUntil([&] { return answer.has_value(); });
    return answer.value_or("");
}

void BM_ReaderLayoutPush(benchmark::State& state) {
    auto& e = environment();
    if (!e.ready) {
        state.SkipWithError("the windows did not show their pages (is the vendor folder built?)");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        preview::ReaderLayoutSetting layout;
        layout.isCustomized = true;
        // step is raised here, so the next line sees it one higher: at step 0 the spacing is 1.7
        // and step becomes 1, which selects "1.700"; the next iteration gives 1.6 and "1.600". As
        // the value alternates, the layout left by the iteration before cannot pass for the new
        // one.
        layout.lineSpacing = (step++ % 2) ? 1.6 : 1.7;
        const std::string expected = (step % 2) ? "1.700" : "1.600";
        for (auto& loads : e.loads) *loads = 0;
        const auto start = Clock::now();
        e.pusher->applyReaderLayout(layout);
        // The windows are polled in turn, and the clock stops once the last has answered. Polling
        // one runs the shared main loop, so the others move on meanwhile.
        for (auto& window : e.windows) {
            if (!iterateUntil([&] {
                    return pageText(*window, "document.getElementById('xqv-reader-layout')?.textContent ?? ''")
                               .find(expected) != std::string::npos;
                })) {
                state.SkipWithError("a page did not take the layout");
                return;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Checked after the time is taken: a finished load would mean that the push reloaded a
        // page and the figure measured something else.
        for (auto& loads : e.loads) {
            if (*loads != 0) state.SkipWithError("a layout change loaded a page");
        }
    }
}
BENCHMARK(BM_ReaderLayoutPush)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReloadAllPreviews(benchmark::State& state) {
    auto& e = environment();
    if (!e.ready) {
        state.SkipWithError("the windows did not show their pages (is the vendor folder built?)");
        return;
    }
    for (auto _ : state) {
        // Must come before the reload, or a load counted earlier could end the wait at once.
        for (auto& loads : e.loads) *loads = 0;
        const auto start = Clock::now();
        e.pusher->reloadAllPreviews();
        if (!iterateUntil([&] {
                for (std::size_t i = 0; i < e.windows.size(); ++i) {
                    // Both conditions are needed: the count shows that a load ended since the
                    // reset, which readiness alone does not tell, and readiness shows that the
                    // page can be used again.
                    if (*e.loads[i] < 1 || !e.windows[i]->previewViewController().webView().isPageReady()) return false;
                }
                return true;
            })) {
            state.SkipWithError("a page did not load again");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_ReloadAllPreviews)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
