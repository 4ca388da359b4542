// What exporting a long document costs: a generated document of about 50
// printed pages shown in a web view, then one export session writing it as
// PDF, PNG and EPUB; and fitting a table of 20,000 rows to an export page. A
// GUI program: run it under tests/support/with-display.
#include "export/scripts/ExportScripts.h"
#include "export/ui/DocumentExportSession.h"
#include "export/ui/PageScriptCall.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "render/page/MarkdownHTMLPage.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace sorvane;
using Format = exporting::DocumentExportSession::Format;

// About 50 A4 pages: sections of prose, a list, a task list and a table.
std::string fiftyPages()
{
    std::string text = "# Long document\n\n";
    for (int section = 1; section <= 120; ++section) {
        text += "## Section " + std::to_string(section) + "\n\n";
        for (int paragraph = 0; paragraph < 3; ++paragraph)
            text += "Lorem ipsum *dolor* sit amet, **consectetur** adipiscing elit, sed do `eiusmod` tempor "
                    "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
                    "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.\n\n";
        text += "- one\n- two\n- [x] three\n\n| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n\n";
    }
    return text;
}

void spinUntil(const bool& done)
{
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

// The page of a note as the document window shows it.
std::string pageHTML(const std::string& markdown)
{
    return render::MarkdownHTML::renderPage("bench", markdown, "about:blank",
                                            render::MarkdownHTML::ContentWidth::centered, std::nullopt, false, nullptr)
        .html;
}

// A shown window of one web view, as a document window's preview.
struct PageWindow {
    GtkWidget* window = gtk_window_new();
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    bool loaded = false;

    PageWindow()
    {
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &loaded);
    }
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    // Loads `html` and waits until it has loaded.
    void load(const std::string& html)
    {
        loaded = false;
        webkit_web_view_load_html(view, html.c_str(), "about:blank");
        spinUntil(loaded);
    }
};

void BM_ExportFiftyPages(benchmark::State& state)
{
    concurrency::GLibMainLoop mainLoop;
    const auto folder = std::filesystem::temp_directory_path() / "sorvane-export-bench";
    std::filesystem::create_directories(folder);
    PageWindow page;
    const std::string markdown = fiftyPages();
    page.load(pageHTML(markdown));
    double pdfSeconds = 0, pngSeconds = 0, epubSeconds = 0;
    int failures = 0;
    for (auto _ : state) {
        std::optional<std::shared_ptr<exporting::DocumentExportSession>> session;
        bool made = false;
        exporting::DocumentExportSession::make(page.view, {&mainLoop, {}, GTK_WINDOW(page.window)}, [&](auto result) {
            if (auto* value = std::get_if<std::shared_ptr<exporting::DocumentExportSession>>(&result)) session = *value;
            made = true;
        });
        spinUntil(made);
        if (!session) {
            state.SkipWithError("no session");
            break;
        }
        bool failed = false;
        auto timed = [&](auto write, double& seconds) {
            bool done = false;
            const auto start = std::chrono::steady_clock::now();
            write([&](std::optional<exporting::ExportError> error) {
                if (error) std::fprintf(stderr, "export failed: %s\n", error->message.c_str());
                failed = failed || error.has_value();
                done = true;
            });
            spinUntil(done);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        const auto start = std::chrono::steady_clock::now();
        timed([&](auto done) { (*session)->writePDF(folder / "bench.pdf", nullptr, done); }, pdfSeconds);
        timed([&](auto done) { (*session)->writePNG(folder / "bench.png", done); }, pngSeconds);
        timed([&](auto done) { (*session)->writeEPUB(folder / "bench.epub", markdown, "Bench", done); }, epubSeconds);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        (*session)->close();
        // A failure is printed and counted, not fatal: the PNG of a long
        // document may exceed the bitmap limit.
        failures += failed ? 1 : 0;
    }
    state.counters["pdf_s"] = benchmark::Counter(pdfSeconds, benchmark::Counter::kAvgIterations);
    state.counters["png_s"] = benchmark::Counter(pngSeconds, benchmark::Counter::kAvgIterations);
    state.counters["epub_s"] = benchmark::Counter(epubSeconds, benchmark::Counter::kAvgIterations);
    state.counters["failures"] = failures;
    // The printed length, to keep the document near its intended size.
    if (FILE* info = ::popen(("pdfinfo '" + (folder / "bench.pdf").string() + "' 2>/dev/null").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, info))
            if (std::string(line).rfind("Pages:", 0) == 0) state.counters["pdf_pages"] = std::atoi(line + 6);
        ::pclose(info);
    }
    gtk_window_destroy(GTK_WINDOW(page.window));
    std::filesystem::remove_all(folder);
}

// Goal: each format under 10 s.
BENCHMARK(BM_ExportFiftyPages)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A data table of 20,000 rows and three columns.
std::string longTable()
{
    std::string text = "# Measurements\n\n| n | name | value |\n|---|---|---|\n";
    for (int row = 0; row < 20'000; ++row)
        text += "| " + std::to_string(row) + " | sample " + std::to_string(row) + " | 0." + std::to_string(row * 7 % 1000) +
                " |\n";
    return text;
}

// The table fitting every PDF and PNG page runs before the export can go on.
// The page is loaded again for each iteration, so each fits a fresh table.
void BM_FitLongTable(benchmark::State& state)
{
    PageWindow page;
    const std::string html = pageHTML(longTable());
    for (auto _ : state) {
        page.load(html);
        bool done = false;
        bool failed = false;
        const auto start = std::chrono::steady_clock::now();
        exporting::callPageScript(page.view, exporting::ExportScripts::tableFitScript(), nlohmann::json::object(), nullptr,
                                  [&](exporting::PageScriptResult result) {
                                      failed = std::holds_alternative<exporting::ExportError>(result);
                                      done = true;
                                  });
        spinUntil(done);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (failed) {
            state.SkipWithError("the script failed");
            break;
        }
    }
    gtk_window_destroy(GTK_WINDOW(page.window));
}

// Goal: under 10 s, well inside the 30 s a page may take to be prepared.
BENCHMARK(BM_FitLongTable)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
