// Typing into the editor page in a real WebKit web view: per character one
// editor transaction (the host's insertTextAt, which also reports "dirty")
// and a forced layout, timed inside the page. A GUI program: run it under
// tests/support/with-display.
#include "editor/core/EditorHTML.h"
#include "editor/core/EditorPageConfiguration.h"
#include "platform/paths/ResourcePaths.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

// Measures how long the editor page takes per typed character at several document sizes.
// BM_Typing() has typeInto() generate Markdown, load it as an editor page into the one web view
// that host() keeps, and run a script that inserts this many characters and returns their times as
// JSON. evaluate() turns WebKit's asynchronous reply into a plain return value by running the main
// loop until it arrives. The times are kept per document size in results(), from which main()
// prints its summary.
constexpr int kKeystrokes = 400;

// A mixed document of about `bytes`: headings, paragraphs with inline
// styles and links, lists with task boxes, fenced code and tables.
std::string document(std::size_t bytes)
{
    std::string text = "# Benchmark document\n\n";
    // The size is tested once per section, so the text ends on a whole section and passes `bytes`
    // by less than one.
    for (int section = 1; text.size() < bytes; ++section) {
        const std::string n = std::to_string(section);
        text += "## Section " + n + "\n\n";
        text += "Lorem ipsum **dolor sit** amet, consectetur *adipiscing* elit, sed do [eiusmod](https://example.org/" +
                n + ") tempor incididunt ut `labore` et dolore magna aliqua. Ut enim ad minim veniam.\n\n";
        text += "- [ ] first task " + n + "\n- [x] second task\n- plain item with ~~old~~ text\n\n";
        text += "> A quotation of section " + n + ".\n\n";
        // Every fourth section gets a code block and every sixth a table, so section 12 has both.
        if (section % 4 == 0) text += "```js\nconst value = " + n + ";\nconsole.log(value * 2);\n```\n\n";
        if (section % 6 == 0) text += "| Day | Place |\n| --- | --- |\n| " + n + " | Lyon |\n| 2 | Nice |\n\n";
    }
    return text;
}

struct Host {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool ready = false;
};

// Runs the default main context, on which WebKit delivers its replies. It does not tell whether
// the condition was met or the time ran out, so callers judge by the state they waited for.
void iterateUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
}

// Runs a script in the page and waits for its value, converted through JSON. The result is null
// when the script fails, the error going to stderr.
nlohmann::json evaluate(WebKitWebView* view, const std::string& script)
{
    struct Out {
        bool done = false;
        nlohmann::json value;
    } out;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Out*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* json = jsc_value_to_json(value, 0);
                // With exceptions turned off, text that does not parse gives a discarded value. A
                // throw here would have to pass through WebKit's C frames.
                if (json) out->value = nlohmann::json::parse(json, nullptr, false);
                g_free(json);
                g_object_unref(value);
            }
            if (error) {
                std::fprintf(stderr, "script error: %s\n", error->message);
                g_error_free(error);
            }
            out->done = true;
        },
        &out);
    iterateUntil([&] { return out.done; }, 600000);
    return out.value;
}

Host& host()
{
    // GTK is initialized and the window made on the first call; later documents load into the same
    // view.
    static Host host = [] {
        gtk_init();
        Host h;
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        // Gives the page a "mdEditorHost" message handler to post to. No signal is connected, so
        // the messages are received and dropped.
        webkit_user_content_manager_register_script_message_handler(manager, "mdEditorHost", nullptr);
        // The content manager can only be set at construction, hence g_object_new() with the
        // property.
        h.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
        h.window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(h.window), 1000, 800);
        gtk_window_set_child(GTK_WINDOW(h.window), GTK_WIDGET(h.view));
        gtk_window_present(GTK_WINDOW(h.window));
        return h;
    }();
    return host;
}

// Loads the page for `bytes` of Markdown and types into its middle; the
// answer holds the per-keystroke times in milliseconds.
std::vector<double> typeInto(std::size_t bytes)
{
    Host& h = host();
    const std::string markdown = document(bytes);
    const std::string page = editor::EditorHTML::page(markdown, editor::editorBundleScript(), std::nullopt,
                                                      std::nullopt, editor::EditorHTML::Configuration{});
    webkit_web_view_load_html(h.view, page.c_str(), "md-asset:///bench/");
    // The double negation makes the answer a plain boolean rather than the editor object turned
    // into JSON. Until the page has made its editor the answer is false, and the script is sent
    // again.
    iterateUntil([&] { return evaluate(h.view, "!!window.__mdEditor") == true; }, 120000);
    // Steps over "Lorem " (five letters and a space) to land before "ipsum" in the first paragraph
    // past the middle: a match at 5200 gives 5206. The generated text is ASCII, so this byte
    // offset is also the character offset in JavaScript.
    const std::size_t at = markdown.find("Lorem", markdown.size() / 2) + 6;
    // Each character goes in at at + i, right behind the i typed before it, and every seventh is a
    // space, so the text grows as words of six letters. Reading offsetHeight and the bounding box
    // makes the browser finish layout before the clock is read; without that, the times would
    // leave the layout out.
    const auto answer = evaluate(h.view, R"JS(
        (function () {
          var at = )JS" + std::to_string(at) + R"JS(, editor = window.__mdEditor, times = [];
          editor.select(at, at);
          for (var i = 0; i < )JS" + std::to_string(kKeystrokes) + R"JS(; i++) {
            var start = performance.now();
            editor.insertTextAt(i % 7 === 6 ? " " : "x", at + i, at + i);
            document.body.offsetHeight;
            document.querySelector(".cm-content").getBoundingClientRect();
            times.push(performance.now() - start);
          }
          return times;
        })())JS");
    std::vector<double> times;
    // A failed script gives no array, so the list stays empty, which BM_Typing() reports as an
    // error.
    if (answer.is_array())
        for (const auto& t : answer) times.push_back(t.get<double>());
    return times;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: for 400 values, 0.95 gives 379.55 and so index 379, and 1.0
    // gives index 399, the maximum.
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The first page of a web process pays for starting it, compiling the
// bundle and loading fonts; one untimed round keeps that out of the figures.
void warmUp()
{
    static const bool done = [] {
        typeInto(10 * 1024);
        return true;
    }();
    (void)done;
}

std::map<std::size_t, std::vector<double>>& results()
{
    // Ordered by size, so the summary runs from the smallest document to the largest. A repeated
    // run of a size replaces its earlier times.
    static std::map<std::size_t, std::vector<double>> r;
    return r;
}

void BM_Typing(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    warmUp();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        times = typeInto(bytes);
        // This covers generating, loading and typing together, in seconds; the cost per character
        // is in the counters below.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (times.empty()) {
        state.SkipWithError("the page gave no times (is the bundle built?)");
        return;
    }
    results()[bytes] = times;
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["max_ms"] = percentile(times, 1.0);
}

// One iteration is enough for percentiles, as each already yields 400 samples.
BENCHMARK(BM_Typing)->Arg(10 * 1024)->Arg(1024 * 1024)->Arg(20 * 1024 * 1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!results().empty()) {
        std::printf("\nTyping, p95 per character (dispatch + forced layout, %d keystrokes):\n", kKeystrokes);
        for (const auto& [bytes, times] : results())
            std::printf("  %zu KiB: %.2f ms\n", bytes / 1024, percentile(times, 0.95));
        std::printf("  goal: under 16 ms for 1 MiB and for 20 MiB\n");
    }
    return 0;
}
