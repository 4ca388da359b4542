// Switching a real document window on a 200 KiB document between preview and
// editor, each way beside the page work it cannot avoid, in the same run:
// entering (from the Edit button to the editor revealed, its page reused)
// beside the editor page's own load of the same text to "ready"; leaving
// (from the Edit button to the preview revealed at the editor's position)
// beside the preview's in-place update of the same text. A GUI program: run
// it under tests/support/with-display. Beside each it also times the step
// of the page that the switch waits for on top of it: the editor page's
// scroll to a source line, and the preview's lookup of where one lies.
#include "BenchDocuments.h"
#include "DocumentWindowBench.h"

#include "document/DocumentWindowControllerFactory.h"
#include "document/DocumentWindowEditing.h"
#include "editor/core/EditorPageCalls.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <asio/thread_pool.hpp>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

constexpr int kSwitchesPerWindow = 5;
constexpr int kEditedExitsPerWindow = 3;

using bench::iterateUntil;

void settle() { iterateUntil([] { return false; }, 300); }

using bench::msSince;

struct Environment : bench::DocumentWindowBenchEnvironment {};

Environment& environment() {
    static Environment* made = [] {
        auto* e = new Environment;
        e->setUp("sorvane-edit-switch", "app.sorvane.EditModeSwitchBench");
        auto dependencies = e->windowDependencies();
        e->factory = std::make_unique<document::DocumentWindowControllerFactory>(std::move(dependencies));
        return e;
    }();
    return *made;
}

/// One window's figures, ms.
struct Round {
    std::vector<double> enter, editorLoad, editorScroll, exit, previewUpdate, previewLocate, editedExit;
};

bool pressEdit(document::DocumentWindowController& window) {
    auto& button = window.editing().editButton();
    if (!gtk_widget_get_sensitive(GTK_WIDGET(button.gobj()))) return false;
    g_signal_emit_by_name(button.gobj(), "clicked");
    return true;
}

// The editor page alone: the text loaded into the live page until it
// reports "ready", with the editor drawing as it does while it prepares.
// The page keeps an editor that holds the text already (and its parse), so
// an empty text goes first: the load timed is of a text new to the page.
std::optional<double> editorLoadToReady(editor::EditorViewController& editor, const std::string& text,
                                        const std::filesystem::path& folder) {
    auto& view = editor.view();
    const double opacity = view.get_opacity();
    view.set_opacity(0.01);
    bool ready = false;
    auto previous = editor.events.editorDidBecomeReady;
    editor.events.editorDidBecomeReady = [&ready] { ready = true; };
    editor.load("", folder);
    bool done = iterateUntil([&] { return ready; });
    ready = false;
    const auto start = Clock::now();
    if (done) editor.load(text, folder);
    done = done && iterateUntil([&] { return ready; });
    const double ms = msSince(start);
    editor.events.editorDidBecomeReady = previous;
    view.set_opacity(opacity);
    return done ? std::optional(ms) : std::nullopt;
}

// The editor page alone scrolling to a source line, with the editor drawing
// as it does while it prepares.
std::optional<double> editorScroll(editor::EditorViewController& editor, double sourceLine) {
    auto& view = editor.view();
    const double opacity = view.get_opacity();
    view.set_opacity(0.01);
    bool done = false;
    const auto start = Clock::now();
    editor.setScrollPosition(0, std::pair(sourceLine, 0.0), [&done](bool) { done = true; });
    const bool finished = iterateUntil([&] { return done; });
    const double ms = msSince(start);
    view.set_opacity(opacity);
    return finished ? std::optional(ms) : std::nullopt;
}

// The preview alone finding where a source line lies in its page, as it
// does to restore the editor's position.
std::optional<double> previewLocate(document::ContentViewController& preview, double sourceLine) {
    bool done = false;
    const auto start = Clock::now();
    preview.scrolling().documentYForSourcePosition(sourceLine, [&done](std::optional<double>) { done = true; });
    const bool finished = iterateUntil([&] { return done; });
    return finished ? std::optional(msSince(start)) : std::nullopt;
}

// The preview alone: the same text rendered and put into the live page.
std::optional<double> previewUpdate(document::ContentViewController& preview, const std::string& text,
                                    const std::filesystem::path& file) {
    bool updated = false;
    auto previous = preview.contentDidUpdate;
    preview.contentDidUpdate = [&updated, previous] {
        updated = true;
        if (previous) previous();
    };
    const auto start = Clock::now();
    preview.displayMarkdown(text, file, file.parent_path(), false);
    const bool done = iterateUntil([&] { return updated; });
    const double ms = msSince(start);
    preview.contentDidUpdate = previous;
    return done ? std::optional(ms) : std::nullopt;
}

// Scrolls the preview halfway down its settled height; true once the page
// reports the new position.
bool scrollHalfway(document::ContentViewController& preview) {
    auto& scrolling = preview.scrolling();
    double height = -1;
    for (int steady = 0, i = 0; steady < 3 && i < 100; ++i) {
        const double now = scrolling.currentScrollMetrics().documentHeight;
        steady = now == height ? steady + 1 : 0;
        height = now;
        settle();
    }
    const auto metrics = scrolling.currentScrollMetrics();
    const double target = (metrics.documentHeight - metrics.visibleHeight) / 2;
    scrolling.scrollToDocumentY(target, 0, 0);
    if (!iterateUntil([&] { return std::abs(scrolling.currentScrollMetrics().offset - target) < 2; })) return false;
    settle();
    return true;
}

std::optional<Round> measureRound(int round) {
    auto& e = environment();
    const auto file = e.folder / ("switch-" + std::to_string(round) + ".md");
    const std::string text = sorvane::bench::windowBenchDocument(200 * 1024);
    std::ofstream(file) << text;
    auto opened = app::MarkdownDocument::open(file);
    auto* document = std::get_if<std::unique_ptr<app::MarkdownDocument>>(&opened);
    if (!document) return std::nullopt;
    std::shared_ptr<app::MarkdownDocument> shared = std::move(*document);
    auto window = std::dynamic_pointer_cast<document::DocumentWindowController>(e.factory->makeWindowController(shared));
    if (!window) return std::nullopt;
    window->present();
    if (!iterateUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return std::nullopt;
    auto& split = window->splitViewController();
    auto& preview = window->previewViewController();
    // Halfway down, so both ways carry a reading position. A first show
    // appends the most of a long text a while after its first paint, and an
    // update shows all of it at once; the page reports its height and its
    // scroll with a later frame. So halfway is taken from the whole height
    // after an update, and the switch starts once the page has reported
    // where it stands.
    if (!previewUpdate(preview, text, file) || !scrollHalfway(preview)) return std::nullopt;
    // The first entry makes the editor's web view; only later ones are timed.
    if (!pressEdit(*window) || !iterateUntil([&] { return split.isEditorVisible(); })) return std::nullopt;
    if (!pressEdit(*window) || !iterateUntil([&] { return !split.isEditing(); })) return std::nullopt;

    Round result;
    for (int i = 0; i < kSwitchesPerWindow; ++i) {
        settle();
        auto* editor = split.cachedEditorViewController();
        const auto load = editor ? editorLoadToReady(*editor, text, file.parent_path()) : std::nullopt;
        if (!load) return std::nullopt;
        result.editorLoad.push_back(*load);
        const auto scroll = editorScroll(*editor, double(std::count(text.begin(), text.end(), '\n')) / 2);
        if (!scroll) return std::nullopt;
        result.editorScroll.push_back(*scroll);
        settle();
        // Each exit brings the preview back where the editor was: still halfway.
        const auto before = preview.scrolling().currentScrollMetrics();
        if (before.offset < before.documentHeight / 4) {
            std::fprintf(stderr, "the preview lost its reading position (at %.0f of %.0f)\n", before.offset,
                         before.documentHeight);
            return std::nullopt;
        }
        auto start = Clock::now();
        if (!pressEdit(*window) || !iterateUntil([&] { return split.isEditorVisible(); })) return std::nullopt;
        result.enter.push_back(msSince(start));

        settle();
        start = Clock::now();
        if (!pressEdit(*window) || !iterateUntil([&] { return !split.isEditing(); })) return std::nullopt;
        result.exit.push_back(msSince(start));
        settle();
        const auto update = previewUpdate(preview, text, file);
        if (!update) return std::nullopt;
        result.previewUpdate.push_back(*update);
        const auto locate = previewLocate(preview, double(std::count(text.begin(), text.end(), '\n')) / 2);
        if (!locate) return std::nullopt;
        result.previewLocate.push_back(*locate);
    }
    // Then exits after a character typed at the top: the text crosses from
    // the editor page and the preview renders it.
    for (int i = 0; i < kEditedExitsPerWindow; ++i) {
        settle();
        if (!pressEdit(*window) || !iterateUntil([&] { return split.isEditorVisible(); })) return std::nullopt;
        settle();
        auto* editor = split.cachedEditorViewController();
        bool typed = false;
        editor->evaluate(editor::insertTextAtCall("x", 0, 0), [&typed](std::optional<std::string>) { typed = true; });
        if (!iterateUntil([&] { return typed; })) return std::nullopt;
        const auto start = Clock::now();
        if (!pressEdit(*window) || !iterateUntil([&] { return !split.isEditing(); })) return std::nullopt;
        result.editedExit.push_back(msSince(start));
    }
    // Saved, so the window closes without asking.
    auto& session = window->editing().session();
    bool saved = false;
    session.requestEditorCommit(false, [&saved](bool) { saved = true; });
    if (!iterateUntil([&] { return saved && !session.hasUnsavedEditorChanges(); })) return std::nullopt;
    window->window().close();
    settle();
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

void BM_EditModeSwitch(benchmark::State& state) {
    // The first window of the process also starts the web processes.
    static const bool warmed = measureRound(0).has_value();
    if (!warmed) {
        state.SkipWithError("the warm-up window did not switch (is the bundle built?)");
        return;
    }
    int round = 1;
    for (auto _ : state) {
        const auto measured = measureRound(round++);
        if (!measured) {
            state.SkipWithError("a window did not switch in time");
            return;
        }
        state.SetIterationTime(median(measured->enter) / 1000);
        rounds().push_back(*measured);
    }
    std::vector<double> enter, load, scroll, exit, update, locate, edited;
    for (const auto& r : rounds()) {
        enter.insert(enter.end(), r.enter.begin(), r.enter.end());
        load.insert(load.end(), r.editorLoad.begin(), r.editorLoad.end());
        scroll.insert(scroll.end(), r.editorScroll.begin(), r.editorScroll.end());
        exit.insert(exit.end(), r.exit.begin(), r.exit.end());
        update.insert(update.end(), r.previewUpdate.begin(), r.previewUpdate.end());
        locate.insert(locate.end(), r.previewLocate.begin(), r.previewLocate.end());
        edited.insert(edited.end(), r.editedExit.begin(), r.editedExit.end());
    }
    state.counters["enter_ms"] = median(enter);
    state.counters["editorLoad_ms"] = median(load);
    state.counters["enterOverLoad"] = median(enter) / median(load);
    state.counters["exit_ms"] = median(exit);
    state.counters["previewUpdate_ms"] = median(update);
    state.counters["exitOverUpdate"] = median(exit) / median(update);
    state.counters["editorScroll_ms"] = median(scroll);
    state.counters["enterOverLoadAndScroll"] = median(enter) / (median(load) + median(scroll));
    state.counters["previewLocate_ms"] = median(locate);
    state.counters["exitOverUpdateAndLocate"] = median(exit) / (median(update) + median(locate));
    state.counters["editedExit_ms"] = median(edited);
    state.counters["editedExitOverUpdate"] = median(edited) / median(update);
}

BENCHMARK(BM_EditModeSwitch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!rounds().empty()) {
        std::printf("\nSwitching preview and editor, 200 KiB (medians per window, ms):\n");
        std::printf("  %-7s %-6s %-6s %-6s %-7s %-7s | %-6s %-7s %-7s %-7s %s\n", "window", "enter", "load", "ratio",
                    "+scroll", "ratio", "exit", "update", "ratio", "+locate", "ratio");
        int n = 1;
        for (const auto& r : rounds()) {
            const double enter = median(r.enter), load = median(r.editorLoad), scroll = median(r.editorScroll);
            const double exit = median(r.exit), update = median(r.previewUpdate), locate = median(r.previewLocate);
            std::printf("  %-7d %-6.0f %-6.0f %-6.2f %-7.0f %-7.2f | %-6.0f %-7.0f %-7.2f %-7.0f %.2f\n", n++, enter,
                        load, enter / load, scroll, enter / (load + scroll), exit, update, exit / update, locate,
                        exit / (update + locate));
        }
        std::printf("  after typing, per window: exit, ratio to update:");
        for (const auto& r : rounds()) {
            std::printf("  %.0f %.2f", median(r.editedExit), median(r.editedExit) / median(r.previewUpdate));
        }
        std::printf("\n");
        std::printf("  enter: Edit to editor revealed, beside the page's load to ready (and its scroll\n"
                    "  to a source line); exit: Edit to preview revealed, beside the preview's update\n"
                    "  (and its lookup of a source line)\n");
        std::printf("  goals: enter over load and exit over update each within 1.2\n");
    }
    return 0;
}
