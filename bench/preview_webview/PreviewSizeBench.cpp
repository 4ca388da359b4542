// What one Markdown document of a given size costs the preview with no size
// limit: the page builder's time, the time until WebKit shows the article,
// and how large the web process grows. The preview's size limit is chosen
// from these figures. A GUI program: run it under tests/support/with-display.
#include "render/page/MarkdownHTMLPage.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

// Notes as people write them: headings, paragraphs with inline markup,
// lists, task items and small tables, repeated to `bytes`.
std::string markdownOfSize(std::size_t bytes) {
    std::string text = "# Document\n\n";
    int section = 0;
    while (text.size() < bytes) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += "Lorem ipsum *dolor* sit amet, **consectetur** adipiscing elit, sed do `eiusmod` tempor incididunt "
                "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.\n\n";
        text += "- one\n- two\n- [x] three\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    }
    return text;
}

// The resident size of this process's web content processes, in MiB.
double webProcessMiB() {
    double total = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    const pid_t self = getpid();
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line, name;
        long parent = -1, rssKiB = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) name = line.substr(5);
            if (line.rfind("PPid:", 0) == 0) parent = std::atol(line.c_str() + 5);
            if (line.rfind("VmRSS:", 0) == 0) rssKiB = std::atol(line.c_str() + 6);
        }
        if (parent == self && name.find("WebKitWeb") != std::string::npos) total += rssKiB / 1024.0;
    }
    closedir(proc);
    return total;
}

// Polls `expression` until it is true; `peakMiB` keeps the largest web
// process size seen meanwhile.
bool waitFor(WebKitWebView* view, const char* expression, std::chrono::seconds limit, double& peakMiB) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        peakMiB = std::max(peakMiB, webProcessMiB());
        struct Outcome {
            bool done = false;
            bool value = false;
        } outcome;
        webkit_web_view_evaluate_javascript(
            view, expression, -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                outcome->value = value && jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                outcome->done = true;
            },
            &outcome);
        while (!outcome.done) g_main_context_iteration(nullptr, TRUE);
        if (outcome.value) return true;
        g_usleep(100'000);
    }
    return false;
}

void BM_UnlimitedPreview(benchmark::State& state) {
    const std::string markdown = markdownOfSize(static_cast<std::size_t>(state.range(0)) << 10);
    double renderSeconds = 0, pageSeconds = 0, peakMiB = 0;
    for (auto _ : state) {
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
        auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));

        const auto start = Clock::now();
        const auto page = render::MarkdownHTML::renderPage("bench", markdown, "about:blank",
                                                           render::MarkdownHTML::ContentWidth::centered,
                                                           std::nullopt, false, nullptr);
        const auto rendered = Clock::now();
        webkit_web_view_load_html(view, page.html.c_str(), "about:blank");
        const bool shown =
            waitFor(view, "document.querySelectorAll('article h2').length > 10", std::chrono::seconds(600), peakMiB);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        renderSeconds += std::chrono::duration<double>(rendered - start).count();
        pageSeconds += std::chrono::duration<double>(end - rendered).count();
        gtk_window_destroy(GTK_WINDOW(window));
        if (!shown) {
            state.SkipWithError("the article never showed");
            break;
        }
    }
    state.counters["render_s"] = benchmark::Counter(renderSeconds, benchmark::Counter::kAvgIterations);
    state.counters["page_s"] = benchmark::Counter(pageSeconds, benchmark::Counter::kAvgIterations);
    state.counters["webProcessMiB"] = peakMiB;
}

// In KiB. Larger sizes take minutes and many gigabytes (8 MiB: 44 s on the
// development machine); do not run them on a shared machine.
BENCHMARK(BM_UnlimitedPreview)->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096)->UseManualTime()->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 0);
    // Unsandboxed, the web process is this program's child and can be
    // measured; the pages are generated here, nothing is fetched.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
