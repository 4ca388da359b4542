// Opening a 200 KiB library note in the workspace reader, from the
// selection to the page standing at the note's remembered position, beside
// MarkdownWebView::loadMarkdown of the same text to its contentDidReplace in
// the same run. A GUI program: run it under tests/support/with-display.
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "preview/webview/MarkdownWebView.h"
#include "render/MarkdownParser.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/library/discovery/WikiLinkRewriting.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/reader/WorkspaceNativeReader.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <gtkmm/init.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// About 200 KiB of Markdown with headings, lists, tables and wiki links.
std::string note(int variant)
{
    std::string text = "# Note " + std::to_string(variant) + "\n\n";
    int section = 0;
    while (text.size() < 200 * 1024) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += "Lorem ipsum *dolor* sit amet, **consectetur** adipiscing elit, see [[note-" +
                std::to_string(section % 7) + "]] and [the next](next.md#section-" + std::to_string(section + 1) +
                ").\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    }
    return text;
}

// The steps of one open, each marked the first time it is reached, with the
// main-loop turn it was reached in.
enum Step : std::size_t {
    selected,     // selectLibraryFile returned (the state's own work)
    read,         // the document's text arrived (isLoadingDocument false)
    updated,      // the reader's update() returned
    renderBegan,  // the page renderer was called (after the wiki-link rewriting)
    renderEnded,  // the page renderer returned
    sent,         // the in-place update went to the page (contentUpdateSent)
    replaced,     // the page answered the update (contentDidReplace)
    placed,       // the remembered position was taken as restored (pending cleared)
    reported,     // the page reported the restored position
    stepCount
};
constexpr std::array<const char*, stepCount> kStepNames = {"state",  "read",     "update", "rewrite", "render",
                                                           "handOver", "pageUpdate", "place", "report"};

struct Marks {
    Clock::time_point start;
    std::array<std::optional<Clock::time_point>, stepCount> at;
    std::array<int, stepCount> turnAt{};
    int turns = 0;
    bool renderedOffMain = false;
};

struct Timeline : Marks {
    std::mutex lock;
    void begin()
    {
        std::lock_guard guard(lock);
        static_cast<Marks&>(*this) = Marks{};
        start = Clock::now();
    }
    void mark(Step step)
    {
        std::lock_guard guard(lock);
        if (at[step]) return;
        at[step] = Clock::now();
        turnAt[step] = turns;
    }
    Marks taken()
    {
        std::lock_guard guard(lock);
        return *this;
    }
};
Timeline* timeline = nullptr;
std::thread::id mainThread;

void mark(Step step)
{
    if (timeline) timeline->mark(step);
}

bool turnUntil(const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
        if (timeline) ++timeline->turns;
    }
    return true;
}

// Times inside the reader's page (performance.now(), ms), gathered after each
// open: the page's update of the article, the placing script's layout, and
// the frame that carries the scroll report.
constexpr const char* kPageTimingScript = R"(
(function () {
  var log = window.__benchTimes = [];
  function now() { return performance.now(); }
  var velmora = window.Velmora, host = window.VelmoraHost;
  if (velmora && typeof velmora.update === 'function') {
    var update = velmora.update;
    velmora.update = function () {
      var start = now(); var answer = update.apply(this, arguments); log.push(['update', start, now()]); return answer;
    };
  }
  if (host && typeof host.measureHeight === 'function') {
    var measure = host.measureHeight;
    host.measureHeight = function () {
      var start = now(); var answer = measure.apply(this, arguments); log.push(['layout', start, now()]); return answer;
    };
  }
  window.addEventListener('scroll', function () {
    var at = now(); log.push(['scroll', at, at]);
    requestAnimationFrame(function () {
      var frame = now(); log.push(['frame', frame, frame]);
      setTimeout(function () { var painted = now(); log.push(['painted', painted, painted]); }, 0);
    });
  }, { passive: true });
})();
)";

void installPageTiming(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* script = webkit_user_script_new(kPageTimingScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// The page's times since the last call, as [name, start, end] entries.
nlohmann::json takePageTimes(WebKitWebView* view)
{
    std::optional<nlohmann::json> answer;
    webkit_web_view_evaluate_javascript(
        view, "JSON.stringify((window.__benchTimes || []).splice(0))", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<std::optional<nlohmann::json>*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                *out = nlohmann::json::parse(text, nullptr, false);
                g_free(text);
            } else {
                *out = nlohmann::json::array();
            }
            if (value) g_object_unref(value);
        },
        &answer);
    turnUntil([&] { return answer.has_value(); });
    return answer->is_array() ? *answer : nlohmann::json::array();
}

// The page's times of several opens, cut where each update begins.
std::vector<nlohmann::json> pageTimesByUpdate(const nlohmann::json& log)
{
    std::vector<nlohmann::json> opens;
    for (const auto& entry : log) {
        const bool update = entry.is_array() && !entry.empty() && entry[0] == "update";
        if (update) opens.push_back(nlohmann::json::array());
        if (!opens.empty()) opens.back().push_back(entry);
    }
    return opens;
}

// Waits until the page has drawn two frames since the call, so that the
// layout and paint of what it was last given are behind it.
bool settlePage(WebKitWebView* view)
{
    bool done = false;
    webkit_web_view_call_async_javascript_function(
        view,
        "await new Promise(function (resolve) { requestAnimationFrame(function () { requestAnimationFrame(resolve); }); });"
        " return 1;",
        -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) g_object_unref(value);
            *static_cast<bool*>(data) = true;
        },
        &done);
    return turnUntil([&] { return done; });
}

// Sums of the step times over the timed opens, printed as counters.
struct Breakdown {
    std::array<double, stepCount> milliseconds{};
    std::array<double, stepCount> turns{};
    double pageUpdate = 0, placeQueued = 0, layout = 0, frameWait = 0, paint = 0;
    int opens = 0;
    int renderedOffMain = 0;

    void add(const Marks& timeline, const nlohmann::json& page)
    {
        ++opens;
        if (timeline.renderedOffMain) ++renderedOffMain;
        auto previous = timeline.start;
        int previousTurn = 0;
        for (std::size_t step = 0; step < stepCount; ++step) {
            if (!timeline.at[step]) continue;
            milliseconds[step] += std::chrono::duration<double, std::milli>(*timeline.at[step] - previous).count();
            turns[step] += timeline.turnAt[step] - previousTurn;
            previous = *timeline.at[step];
            previousTurn = timeline.turnAt[step];
        }
        // The page's own times: the first update, the layout after it, and
        // the first frame after the scroll that layout led to.
        double updateStart = -1, updateEnd = -1, layoutStart = -1, layoutEnd = -1, frame = -1, painted = -1;
        for (const auto& entry : page) {
            if (!entry.is_array() || entry.size() != 3 || !entry[1].is_number() || !entry[2].is_number()) continue;
            const std::string name = entry[0].is_string() ? entry[0].get<std::string>() : "";
            const double begin = entry[1].get<double>(), end = entry[2].get<double>();
            if (name == "update" && updateStart < 0) updateStart = begin, updateEnd = end;
            else if (name == "layout" && updateEnd >= 0 && layoutStart < 0) layoutStart = begin, layoutEnd = end;
            else if (name == "frame" && layoutEnd >= 0 && frame < 0) frame = begin;
            else if (name == "painted" && frame >= 0 && painted < 0) painted = begin;
        }
        if (updateStart >= 0) pageUpdate += updateEnd - updateStart;
        if (layoutStart >= 0) placeQueued += layoutStart - updateEnd, layout += layoutEnd - layoutStart;
        if (frame >= 0) frameWait += frame - layoutEnd;
        if (painted >= 0) paint += painted - frame;
    }
    void report(benchmark::State& bench) const
    {
        if (opens == 0) return;
        double allTurns = 0;
        for (std::size_t step = 0; step < stepCount; ++step) {
            bench.counters[std::string(kStepNames[step]) + "_ms"] = milliseconds[step] / opens;
            allTurns += turns[step];
        }
        bench.counters["turns"] = allTurns / opens;
        bench.counters["js_update_ms"] = pageUpdate / opens;
        bench.counters["js_queued_ms"] = placeQueued / opens;
        bench.counters["js_layout_ms"] = layout / opens;
        bench.counters["js_frame_ms"] = frameWait / opens;
        bench.counters["js_paint_ms"] = paint / opens;
    }
    void print(double open, double load) const
    {
        if (opens == 0) return;
        if (load > 0)
            std::fprintf(stderr, "\nopen %.1f ms, plain load %.1f ms, ratio %.2f; per open (ms, main-loop turns):\n",
                         open, load, open / load);
        else
            std::fprintf(stderr, "\nopen %.1f ms; per open (ms, main-loop turns):\n", open);
        for (std::size_t step = 0; step < stepCount; ++step)
            std::fprintf(stderr, "  %-10s %7.1f  %5.1f\n", kStepNames[step], milliseconds[step] / opens,
                         turns[step] / opens);
        std::fprintf(stderr,
                     "  in the page: update %.1f, place queued %.1f, layout %.1f, to the frame %.1f, frame %.1f\n"
                     "  renders off the main thread: %d of %d\n",
                     pageUpdate / opens, placeQueued / opens, layout / opens, frameWait / opens, paint / opens,
                     renderedOffMain, opens);
    }
};

preview::MarkdownWebView::Dependencies viewDependencies(concurrency::MainLoop& loop, bool marked = false)
{
    preview::MarkdownWebView::Dependencies dependencies;
    dependencies.renderer = preview::markdownPageRenderer();
    if (marked) {
        dependencies.renderer = [inner = dependencies.renderer](const preview::PageRenderRequest& request) {
            const bool offMain = std::this_thread::get_id() != mainThread;
            mark(renderBegan);
            auto page = inner(request);
            mark(renderEnded);
            if (offMain && timeline) timeline->renderedOffMain = true;
            return page;
        };
    }
    dependencies.mainLoop = &loop;
    dependencies.standardDefaults = platform::makeInMemoryDefaults();
    dependencies.themeDefaults = dependencies.standardDefaults;
    dependencies.warmUp = false;
    return dependencies;
}

GtkWidget* windowWith(GtkWidget* child)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    return window;
}

// A library of notes in a private folder, opened in a workspace state on
// the real main loop, with a reader showing its open document.
struct Workspace {
    Workspace()
    {
        root = fs::temp_directory_path() / ("sorvane-reader-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        ::setenv("XDG_DATA_HOME", (root / ".data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
        for (int i = 0; i < 8; ++i) std::ofstream(root / ("note-" + std::to_string(i) + ".md")) << note(i);
        state = workspace::WorkspaceState::create(
            loop, workspace::SettingsStore(platform::makeInMemoryDefaults()),
            std::make_shared<workspace::FolderAccess>([] { return false; }),
            workspace::WorkspaceLibrary::Configuration::standard({}),
            std::make_shared<workspace::InMemoryCredentialStore>(), {}, root / ".models", {}, nullptr);
        state->library->openFolder(root);
        ready = turnUntil([&] { return state->libraryTree.get() && state->libraryTree.get()->filesByID.size() == 8; });
        state->libraryIdentity->set(root);
        state->usingSample.set(false);
        reader = workspace::ui::WorkspaceNativeReader::create(viewDependencies(loop, true), true);
        installPageTiming(reader->view().webView());
        auto& view = reader->view();
        view.contentUpdateSent = [inner = view.contentUpdateSent] {
            mark(sent);
            if (inner) inner();
        };
        view.contentDidReplace = [inner = view.contentDidReplace] {
            mark(replaced);
            if (inner) inner();
        };
        state->pendingReadingPosition.changed().connect([this] {
            if (!state->pendingReadingPosition.get()) mark(placed);
        });
        window = windowWith(reader->widget());
    }
    ~Workspace()
    {
        reader->dismantle();
        gtk_window_destroy(GTK_WINDOW(window));
        reader.reset();
        turnUntil([&] { return !state->hasRunningTask(); });
        state.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void update()
    {
        const auto& document = state->openDocument.get();
        workspace::ui::WorkspaceNativeReader::Content content;
        content.markdown = document ? document->markdown : "";
        content.assetBaseURL = root;
        content.workspace = state;
        content.documentID = document ? document->id : "";
        reader->update(content);
    }
    // Selects `id` and waits until the reader has rendered it and stands at
    // its remembered position.
    bool open(const std::string& id)
    {
        state->selectLibraryFile(state->libraryTree.get()->filesByID.at(id), false);
        mark(selected);
        const auto remembered = state->pendingReadingPosition.get();
        if (!turnUntil([&] { return !state->isLoadingDocument.get(); })) return false;
        mark(read);
        update();
        mark(updated);
        const bool reached = turnUntil([&] {
            if (state->pendingReadingPosition.get()) return false;
            if (!remembered) return true;
            const auto metrics = reader->scrolling().currentScrollMetrics();
            const double maximum = std::max(0.0, metrics.documentHeight - metrics.visibleHeight);
            return std::abs(metrics.offset - remembered->restoredOffset(maximum)) < 2;
        });
        mark(reported);
        return reached;
    }

    concurrency::GLibMainLoop loop;
    fs::path root;
    std::shared_ptr<workspace::WorkspaceState> state;
    std::shared_ptr<workspace::ui::WorkspaceNativeReader> reader;
    GtkWidget* window = nullptr;
    bool ready = false;
};

// Every note remembers its own place, a fifth to a half of the way down, so
// that each open has to move the page. The web process starts on the first
// page, and the first note given to it in place is laid out with cold
// caches (close to a second): neither is what is measured, and both are let
// finish before the first timed open.
bool prepare(Workspace& workspace, benchmark::State& bench)
{
    if (!workspace.ready) {
        bench.SkipWithError("the library never loaded");
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        const std::string id = "note-" + std::to_string(i) + ".md";
        workspace.state->selectLibraryFile(workspace.state->libraryTree.get()->filesByID.at(id), false);
        workspace.state->recordReadingPosition(id, *workspace.state->currentLibraryRootPath(), 3600 + 720 * i, 18000);
    }
    if (!workspace.open("note-7.md") || !workspace.open("note-6.md") ||
        !settlePage(workspace.reader->view().webView())) {
        bench.SkipWithError("the first notes never showed");
        return false;
    }
    return true;
}

// The mean open of the last run of the benchmark below, for the plain
// load's ratio.
double meanOpenSeconds = 0;

void BM_OpenLibraryNoteToItsPosition(benchmark::State& bench)
{
    Workspace workspace;
    if (!prepare(workspace, bench)) return;
    takePageTimes(workspace.reader->view().webView());
    Timeline marks;
    std::vector<Marks> opens;
    double total = 0;
    int index = 0;
    for (auto _ : bench) {
        const std::string id = "note-" + std::to_string(index++ % 8) + ".md";
        marks.begin();
        timeline = &marks;
        const bool shown = workspace.open(id);
        timeline = nullptr;
        const double seconds = std::chrono::duration<double>(Clock::now() - marks.start).count();
        bench.SetIterationTime(seconds);
        if (!shown) {
            bench.SkipWithError("the note never reached its position");
            break;
        }
        total += seconds;
        opens.push_back(marks.taken());
    }
    if (opens.empty()) return;
    meanOpenSeconds = total / static_cast<double>(opens.size());
    // The page's times are taken after the last open, so that no call between
    // the opens gives the page time of its own.
    const auto page = pageTimesByUpdate(takePageTimes(workspace.reader->view().webView()));
    Breakdown breakdown;
    for (std::size_t i = 0; i < opens.size(); ++i) breakdown.add(opens[i], i < page.size() ? page[i] : nlohmann::json());
    breakdown.report(bench);
    breakdown.print(1000 * meanOpenSeconds, 0);
}

// The first page and the first update in place, done before any timed
// load: the first note laid out into a page meets cold caches.
void warmUp(preview::MarkdownWebView& view, const int& replaced)
{
    view.loadMarkdown(note(7), std::nullopt, true);
    turnUntil([&] { return replaced > 0; });
    view.loadMarkdown(note(6), std::nullopt, true);
    turnUntil([&] { return replaced > 1; });
    settlePage(view.webView());
}

void BM_LoadMarkdownToContentReplaced(benchmark::State& bench)
{
    concurrency::GLibMainLoop loop;
    preview::MarkdownWebView view(viewDependencies(loop));
    int replaced = 0;
    view.contentDidReplace = [&] { ++replaced; };
    GtkWidget* window = windowWith(view.widget());
    // As for the opens: the first page and the first update in place are
    // done before the timed loads.
    warmUp(view, replaced);
    int variant = 0;
    double total = 0;
    int loads = 0;
    for (auto _ : bench) {
        const int before = replaced;
        const auto start = Clock::now();
        view.loadMarkdown(note(variant++ % 8), std::nullopt, true);
        const bool shown = turnUntil([&] { return replaced > before; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        bench.SetIterationTime(seconds);
        if (!shown) {
            bench.SkipWithError("no content replaced");
            break;
        }
        total += seconds;
        ++loads;
    }
    gtk_window_destroy(GTK_WINDOW(window));
    // The goal's ratio: the open benchmark's mean over this one's.
    if (loads > 0 && meanOpenSeconds > 0) {
        const double load = total / loads;
        bench.counters["ratio"] = meanOpenSeconds / load;
        std::fprintf(stderr, "\nopen %.1f ms over plain load %.1f ms: ratio %.2f\n", 1000 * meanOpenSeconds,
                     1000 * load, meanOpenSeconds / load);
    }
}

// Both in turn within every iteration, so load on the machine falls on both
// alike: the open of note i, then the plain load of the same text in a view
// of its own. `ratio` is the opens' time over the loads'; the other counters
// break an open down into its steps (means in ms, main-loop turns).
void BM_OpenBesideLoad(benchmark::State& bench)
{
    Workspace workspace;
    if (!prepare(workspace, bench)) return;
    concurrency::GLibMainLoop loop;
    preview::MarkdownWebView view(viewDependencies(loop));
    int replaced = 0;
    view.contentDidReplace = [&] { ++replaced; };
    GtkWidget* window = windowWith(view.widget());
    warmUp(view, replaced);
    takePageTimes(workspace.reader->view().webView());

    // The main thread's parts of an open, each alone on one note.
    {
        const std::string text = note(3);
        auto time = [](const std::function<void()>& work) {
            const auto start = Clock::now();
            for (int i = 0; i < 5; ++i) work();
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 5;
        };
        std::string rewritten;
        const double rewrite = time([&] { rewritten = workspace::rewritingWikiLinks(text); });
        const double parse = time([&] { render::parseMarkdown(rewritten); });
        const auto renderer = preview::markdownPageRenderer();
        preview::PageRenderRequest request;
        request.label = "display";
        request.markdown = rewritten;
        const double render = time([&] { renderer(request); });
        bench.counters["alone_rewrite_ms"] = rewrite;
        bench.counters["alone_parse_ms"] = parse;
        bench.counters["alone_render_ms"] = render;
        std::fprintf(stderr, "\nalone: rewrite %.1f ms, its parse %.1f ms, render %.1f ms\n", rewrite, parse, render);
    }

    Timeline marks;
    Breakdown breakdown;
    double opens = 0, loads = 0;
    int index = 0;
    for (auto _ : bench) {
        const int variant = index++ % 8;
        marks.begin();
        timeline = &marks;
        const bool shown = workspace.open("note-" + std::to_string(variant) + ".md");
        timeline = nullptr;
        const double open = std::chrono::duration<double>(Clock::now() - marks.start).count();
        const int before = replaced;
        const auto start = Clock::now();
        view.loadMarkdown(note(variant), std::nullopt, true);
        const bool loaded = turnUntil([&] { return replaced > before; });
        const double load = std::chrono::duration<double>(Clock::now() - start).count();
        bench.SetIterationTime(open + load);
        if (!shown || !loaded) {
            bench.SkipWithError("a note never showed");
            break;
        }
        opens += open;
        loads += load;
        bench.PauseTiming();
        breakdown.add(marks.taken(), takePageTimes(workspace.reader->view().webView()));
        bench.ResumeTiming();
    }
    gtk_window_destroy(GTK_WINDOW(window));
    if (loads <= 0) return;
    bench.counters["open_ms"] = 1000 * opens / breakdown.opens;
    bench.counters["load_ms"] = 1000 * loads / breakdown.opens;
    bench.counters["ratio"] = opens / loads;
    breakdown.report(bench);
    breakdown.print(1000 * opens / breakdown.opens, 1000 * loads / breakdown.opens);
}

BENCHMARK(BM_OpenLibraryNoteToItsPosition)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_LoadMarkdownToContentReplaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_OpenBesideLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

}  // namespace

int main(int argc, char** argv)
{
    mainThread = std::this_thread::get_id();
    gtk_init();
    Gtk::init_gtkmm_internals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
