// Switching a document window between two 200 KiB documents (the file read,
// the history, the watcher and the page taking the new text) against the
// preview web view's in-place update of the same text, alternating in one
// run so that both meet the same load. A GUI program: run it under
// tests/support/with-display.
#include "BenchDocuments.h"
#include "DocumentWindowBench.h"

#include "document/DocumentWindowControllerFactory.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <asio/thread_pool.hpp>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

using bench::iterateUntil;

using bench::msSince;

// Opens one window on the first of two files, then in each iteration navigates it to the other
// file and back, and puts the same two texts into its web view directly. The environment, the
// files and the window are each made on first use and kept for the process. All four steps end
// when the page's first heading, asked by script, is the expected one, so each step must start
// from the other heading. The times gather in switches and updates, which feed both the
// benchmark's counters and the table main prints at the end.
struct Environment : bench::DocumentWindowBenchEnvironment {};

// Knows no Markdown type, so the benchmark never changes the default
// application of the machine it runs on.
class NoMarkdownType final : public document::MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override { return std::nullopt; }
    std::optional<std::string> defaultHandlerID(const std::string&) override { return std::nullopt; }
    void requestDefaultHandler(const std::string&, const std::string&) override {}
};

Environment& environment() {
    static Environment* made = [] {
        auto* e = new Environment;
        e->setUp("sorvane-document-switch", "app.sorvane.DocumentSwitchBench");
        // Static because the dependencies take only its address, and the environment that uses it
        // is never deleted.
        static NoMarkdownType noMarkdownType;
        auto dependencies = e->windowDependencies();
        dependencies.markdownHandlers = &noMarkdownType;
        e->factory = std::make_unique<document::DocumentWindowControllerFactory>(std::move(dependencies));
        return e;
    }();
    return *made;
}

// The page's first heading, asked of the page itself.
std::string firstHeading(document::DocumentWindowController& window) {
    // done is kept apart from text so that a page without a heading, whose answer is empty, still
    // ends the wait.
    struct Answer {
        bool done = false;
        std::string text;
    };
    // Shared between this function and the callback: if the wait gives up first, a late callback
    // still writes into a live Answer.
    auto answer = std::make_shared<Answer>();
    webkit_web_view_evaluate_javascript(
        window.previewViewController().webView().webView(),
        "(document.querySelector('article h1') || {}).textContent || ''", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over the heap-allocated share passed as the callback's data, so it is freed on
            // return whether or not the evaluation succeeded.
            std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) {
                char* text = jsc_value_to_string(value);
                (*answer)->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            (*answer)->done = true;
        },
        new std::shared_ptr<Answer>(answer));
    iterateUntil([&] { return answer->done; });
    return answer->text;
}

// Asks the page again and again until the heading matches, and returns false if it does not in
// time. Switches and in-place updates both end through this check, so the cost of the script calls
// lies in both figures.
bool pageShows(document::DocumentWindowController& window, const std::string& heading) {
    return iterateUntil([&] { return firstHeading(window) == heading; });
}

struct Documents {
    std::filesystem::path alpha, beta;
    std::string alphaText, betaText;
};

Documents& documents() {
    static Documents* made = [] {
        auto* d = new Documents;
        const auto body = sorvane::bench::windowBenchDocument(200 * 1024);
        // The heading stands before the shared body so that querySelector, which returns the first
        // match, finds it whatever headings the body has.
        d->alphaText = "# Alpha\n\n" + body;
        d->betaText = "# Beta\n\n" + body + "\nThe second document ends differently.\n";
        d->alpha = environment().folder / "alpha.md";
        d->beta = environment().folder / "beta.md";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a window opens it.
        std::ofstream(d->alpha) << d->alphaText;
        std::ofstream(d->beta) << d->betaText;
        return d;
    }();
    return *made;
}

// Null until openWindow has run, and also after it failed to make a window; main relies on this
// when it closes the window.
std::shared_ptr<document::DocumentWindowController>& window() {
    static std::shared_ptr<document::DocumentWindowController> made;
    return made;
}

// Returns true only once the window has painted and its page shows "Alpha", the heading the first
// timed switch has to replace.
bool openWindow() {
    auto opened = app::MarkdownDocument::open(documents().alpha);
    auto* document = std::get_if<std::unique_ptr<app::MarkdownDocument>>(&opened);
    if (!document) return false;
    std::shared_ptr<app::MarkdownDocument> shared = std::move(*document);
    window() = std::dynamic_pointer_cast<document::DocumentWindowController>(
        environment().factory->makeWindowController(shared));
    if (!window()) return false;
    window()->present();
    return iterateUntil([] { return window()->previewViewController().hasPaintedFirstDocument(); }) &&
           pageShows(*window(), "Alpha");
}

// Times in ms in run order, two for each completed iteration: to Beta, then back to Alpha.
std::vector<double> switches, updates;

void BM_SwitchBesideInPlaceUpdate(benchmark::State& state) {
    // A static, so the window is opened once even if the benchmark function is called several
    // times; a failure is remembered as well.
    static const bool opened = openWindow();
    if (!opened) {
        state.SkipWithError("the window did not show its document (are the page libraries built?)");
        return;
    }
    auto& w = *window();
    const auto& d = documents();
    for (auto _ : state) {
        // The window switches to the other file and back.
        for (const auto* target : {&d.beta, &d.alpha}) {
            const std::string heading = target == &d.beta ? "Beta" : "Alpha";
            // The condition never holds, so this just runs the main loop up to the given limit and
            // lets work left from the step before finish outside the timed span.
            iterateUntil([] { return false; }, 200);
            const auto start = Clock::now();
            w.navigate({*target, std::nullopt}, document::NavigationIntent::normal);
            if (!pageShows(w, heading)) {
                state.SkipWithError("the window did not show the other document");
                return;
            }
            switches.push_back(msSince(start));
        }
        // The web view takes the same texts in place.
        for (const auto* text : {&d.betaText, &d.alphaText}) {
            // The switches ended on Alpha, so Beta comes first here too, and ending on Alpha again
            // readies the next iteration. In the other order the old heading would match at once
            // and the time would mean nothing.
            const std::string heading = text == &d.betaText ? "Beta" : "Alpha";
            iterateUntil([] { return false; }, 200);
            const auto start = Clock::now();
            // Both files lie in the same folder, so alpha's parent serves for either text. The
            // text comes from memory, which leaves the file read out of this figure.
            w.previewViewController().webView().loadMarkdown(*text, d.alpha.parent_path(), false);
            if (!pageShows(w, heading)) {
                state.SkipWithError("the page did not take the text in place");
                return;
            }
            updates.push_back(msSince(start));
        }
        // The mean of this iteration's two switches, turned from ms into seconds: 120 and 100 give
        // 220 / 2000 = 0.11 s. The in-place times appear only in the counters and the table.
        state.SetIterationTime((switches[switches.size() - 1] + switches[switches.size() - 2]) / 2000);
    }
    // Sorts its own copy, so the run order of the samples is kept for main. With an even count it
    // takes the upper of the two middle values: index 10 of 20.
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    };
    state.counters["switch_ms"] = median(switches);
    state.counters["inPlace_ms"] = median(updates);
    // The check avoids a division by zero when there are no samples.
    state.counters["ratio"] = median(updates) > 0 ? median(switches) / median(updates) : 0;
}

BENCHMARK(BM_SwitchBesideInPlaceUpdate)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set only if the caller has not chosen a folder, and before the benchmarks run, since the
    // environment is first made inside them.
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A skipped or filtered-out benchmark can leave either list empty, and the medians below index
    // into both.
    if (!switches.empty() && !updates.empty()) {
        std::printf("\nSwitching between two 200 KiB documents (ms, in run order):\n  switch   ");
        for (double ms : switches) std::printf(" %.0f", ms);
        std::printf("\n  in place ");
        for (double ms : updates) std::printf(" %.0f", ms);
        // Copies are sorted, after the lists above were printed in run order.
        std::vector<double> s = switches, u = updates;
        std::sort(s.begin(), s.end());
        std::sort(u.begin(), u.end());
        std::printf("\n  median switch %.1f, in place %.1f, ratio %.2f (goal: within 1.3)\n", s[s.size() / 2],
                    u[u.size() / 2], s[s.size() / 2] / u[u.size() / 2]);
    }
    if (window()) window()->window().close();
    return 0;
}
