// From the Edit button to the editor shown, in a real document window on a
// 200 KiB document: the first entry (the editor's web view and page are
// made) against the preview's first load of the same document in the same
// window, and later entries (the page is reused and the text loaded in
// place). A GUI program: run it under tests/support/with-display.
#include "BenchDocuments.h"
#include "DocumentWindowBench.h"

#include "document/DocumentWindowControllerFactory.h"
#include "document/DocumentWindowEditing.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <asio/thread_pool.hpp>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

constexpr int kLaterEntries = 5;

using bench::iterateUntil;

using bench::msSince;

struct Environment : bench::DocumentWindowBenchEnvironment {};

Environment& environment() {
    static Environment* made = [] {
        auto* e = new Environment;
        e->setUp("sorvane-editor-entry", "app.sorvane.EditorEntryBench");
        auto dependencies = e->windowDependencies();
        e->factory = std::make_unique<document::DocumentWindowControllerFactory>(std::move(dependencies));
        return e;
    }();
    return *made;
}

struct Round {
    double previewFirstLoadMs = 0;
    double firstEntryMs = 0;
    std::vector<double> laterEntriesMs;
    /// Of each later entry: until the page reported "ready" (the text loaded
    /// in place), the rest being the scroll to the reading position.
    std::vector<double> laterReadyMs;
    /// [create, first layout] of an in-place load timed in the page, ms.
    std::string pageLoad;
};

// A click's "clicked" signal. gtk_widget_activate would show the press for
// a quarter of a second before emitting it.
bool pressEdit(document::DocumentWindowController& window) {
    auto& button = window.editing().editButton();
    if (!gtk_widget_get_sensitive(GTK_WIDGET(button.gobj()))) return false;
    g_signal_emit_by_name(button.gobj(), "clicked");
    return true;
}

// One window on a new copy of the document (a new name, so no page
// picture of an earlier round is shown): its preview's first load, the
// first entry and the later ones.
std::optional<Round> measureRound(int round) {
    auto& e = environment();
    const auto file = e.folder / ("entry-" + std::to_string(round) + ".md");
    std::ofstream(file) << sorvane::bench::windowBenchDocument(200 * 1024);
    auto opened = app::MarkdownDocument::open(file);
    auto* document = std::get_if<std::unique_ptr<app::MarkdownDocument>>(&opened);
    if (!document) return std::nullopt;
    std::shared_ptr<app::MarkdownDocument> shared = std::move(*document);
    auto window = std::dynamic_pointer_cast<document::DocumentWindowController>(e.factory->makeWindowController(shared));
    if (!window) return std::nullopt;

    Round result;
    auto start = Clock::now();
    window->present();
    if (!iterateUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return std::nullopt;
    result.previewFirstLoadMs = msSince(start);

    auto& split = window->splitViewController();
    for (int entry = 0; entry <= kLaterEntries; ++entry) {
        // Settle between entries, as a user would not press Edit mid-frame.
        iterateUntil([] { return false; }, 300);
        start = Clock::now();
        if (!pressEdit(*window) || !iterateUntil([&] { return split.isEditing(); })) return std::nullopt;
        double readyMs = 0;
        if (auto* editor = split.cachedEditorViewController()) {
            auto reveal = editor->events.editorDidBecomeReady;
            editor->events.editorDidBecomeReady = [&readyMs, start, reveal] {
                readyMs = msSince(start);
                if (reveal) reveal();
            };
        }
        if (!iterateUntil([&] { return split.isEditorVisible(); })) return std::nullopt;
        const double ms = msSince(start);
        if (entry == 0) {
            result.firstEntryMs = ms;
        } else {
            result.laterEntriesMs.push_back(ms);
            result.laterReadyMs.push_back(readyMs);
        }
        if (!pressEdit(*window) || !iterateUntil([&] { return !split.isEditing(); })) return std::nullopt;
    }
    // Where a later entry goes inside the page: the in-place load itself
    // (the old editor destroyed, the new one made with the text). The page
    // keeps an editor that holds the text already, so it is emptied first.
    if (auto* editor = split.cachedEditorViewController(); editor && pressEdit(*window) &&
                                                          iterateUntil([&] { return split.isEditorVisible(); })) {
        std::optional<std::string> answer;
        editor->evaluate("(function () { var text = window.__mdEditor.getMarkdown(); window.__mdLoadEditor('', '');"
                         " var start = performance.now();"
                         " window.__mdLoadEditor(text, ''); var made = performance.now();"
                         " document.body.offsetHeight; document.querySelector('.cm-content').getBoundingClientRect();"
                         " return [made - start, performance.now() - made]; })()",
                         [&](std::optional<std::string> json) { answer = json.value_or("failed"); });
        iterateUntil([&] { return answer.has_value(); });
        result.pageLoad = *answer;
        pressEdit(*window);
        iterateUntil([&] { return !split.isEditing(); });
    }
    window->window().close();
    iterateUntil([] { return false; }, 300);
    return result;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<Round>& rounds() {
    static std::vector<Round> r;
    return r;
}

void BM_EditToEditorShown(benchmark::State& state) {
    // The first window of the process also starts the web processes and
    // compiles the bundle; it is kept out of the figures.
    static const bool warmed = measureRound(0).has_value();
    if (!warmed) {
        state.SkipWithError("the warm-up window did not show its editor (is the bundle built?)");
        return;
    }
    int round = 1;
    for (auto _ : state) {
        const auto measured = measureRound(round++);
        if (!measured) {
            state.SkipWithError("a window did not show its preview or editor in time");
            return;
        }
        state.SetIterationTime(measured->firstEntryMs / 1000);
        rounds().push_back(*measured);
    }
    std::vector<double> previews, firsts, laters, ratios;
    for (const auto& r : rounds()) {
        previews.push_back(r.previewFirstLoadMs);
        firsts.push_back(r.firstEntryMs);
        ratios.push_back(r.firstEntryMs / r.previewFirstLoadMs);
        laters.insert(laters.end(), r.laterEntriesMs.begin(), r.laterEntriesMs.end());
    }
    state.counters["previewFirstLoad_ms"] = median(previews);
    state.counters["firstEntry_ms"] = median(firsts);
    state.counters["firstOverPreview"] = median(ratios);
    state.counters["laterEntry_ms"] = median(laters);
    state.counters["laterEntryMax_ms"] = laters.empty() ? 0 : *std::max_element(laters.begin(), laters.end());
}

BENCHMARK(BM_EditToEditorShown)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!rounds().empty()) {
        std::printf("\nEdit to editor shown, 200 KiB (per window, ms):\n");
        std::printf("  %-8s %-16s %-12s %-8s %s\n", "window", "preview first", "first entry", "ratio", "later entries");
        int n = 1;
        for (const auto& r : rounds()) {
            std::printf("  %-8d %-16.0f %-12.0f %-8.2f", n++, r.previewFirstLoadMs, r.firstEntryMs,
                        r.firstEntryMs / r.previewFirstLoadMs);
            for (std::size_t i = 0; i < r.laterEntriesMs.size(); ++i)
                std::printf(" %.0f (ready %.0f)", r.laterEntriesMs[i], r.laterReadyMs[i]);
            std::printf("\n           in the page: create, layout %s\n", r.pageLoad.c_str());
        }
        std::printf("  goals: first entry within 2x of the preview's first load; later entries under 100 ms\n");
    }
    return 0;
}
