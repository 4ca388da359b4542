// In-page find on a long table whose every cell holds a match: taking the
// marks of a search down again (as the next search or closing the find bar
// does) against putting them up. A GUI program: run it under
// tests/support/with-display.
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/scripts/PreviewScripts.h"
#include "preview/webview/MarkdownWebView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

// The article as given, in a page without the page script: the find script
// needs only the article.
preview::RenderedPage buildPage(const preview::PageRenderRequest& request) {
    preview::RenderedPage page;
    page.markdown = request.markdown;
    page.articleHTML = request.markdown;
    page.html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<article class=\"markdown-body\">" +
                request.markdown + "</article>\n</body></html>\n";
    return page;
}

// About 1 MB of table: 25,000 rows of four cells, each with one "e".
std::string bigTable() {
    std::string text = "<table><tr><th>a</th><th>b</th><th>c</th><th>d</th></tr>\n";
    for (int row = 0; row < 25000; ++row) {
        const std::string n = std::to_string(row);
        text += "<tr><td>e" + n + "</td><td>le</td><td>me</td><td>ne" + n + "</td></tr>\n";
    }
    return text + "</table>\n";
}

// The page's own time, in milliseconds, for `script` (an expression
// statement); negative when it failed.
double pageMilliseconds(WebKitWebView* view, const std::string& script) {
    const std::string timed =
        "(function () { var t = performance.now(); " + script + " return performance.now() - t; })()";
    struct Outcome {
        bool done = false;
        double value = -1;
    } outcome;
    webkit_web_view_evaluate_javascript(
        view, timed.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                if (jsc_value_is_number(value)) outcome->value = jsc_value_to_double(value);
                g_object_unref(value);
            }
            outcome->done = true;
        },
        &outcome);
    while (!outcome.done) g_main_context_iteration(nullptr, TRUE);
    return outcome.value;
}

void BM_ClearFindInBigTable(benchmark::State& state) {
    concurrency::GLibMainLoop loop;
    preview::MarkdownWebView::Dependencies dependencies;
    dependencies.renderer = buildPage;
    dependencies.mainLoop = &loop;
    dependencies.standardDefaults = platform::makeInMemoryDefaults();
    dependencies.themeDefaults = dependencies.standardDefaults;
    dependencies.warmUp = false;
    auto view = std::make_unique<preview::MarkdownWebView>(std::move(dependencies));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
    gtk_window_set_child(GTK_WINDOW(window), view->widget());
    gtk_window_present(GTK_WINDOW(window));

    view->loadMarkdown(bigTable(), std::nullopt, false);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!view->isPageReady() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    if (!view->isPageReady()) {
        state.SkipWithError("the page never loaded");
    } else {
        const std::string find = preview::PreviewScripts::findScript("e", false, false);
        const std::string clear = preview::PreviewScripts::findScript("", false, false);
        double found = 0;
        double cleared = 0;
        for (auto _ : state) {
            found += pageMilliseconds(view->webView(), find);
            const double ms = pageMilliseconds(view->webView(), clear);
            cleared += ms;
            state.SetIterationTime(ms / 1000);
        }
        state.counters["ratio"] = found > 0 ? cleared / found : 0;
    }
    gtk_window_destroy(GTK_WINDOW(window));
    view.reset();
}

BENCHMARK(BM_ClearFindInBigTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The page libraries come from the build tree unless told otherwise.
    setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 0);
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
