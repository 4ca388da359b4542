// The time from setting new text on the preview to the page's next height
// report, for a 200 KiB document: an in-place update of a ready page against
// a full page load. A GUI program: run it under tests/support/with-display.
#include "HostileMarkdown.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/ResourcePaths.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "preview/webview/MarkdownWebView.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/pagescripts/PageScript.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;

std::string vendorText(const char* relative) {
    std::ifstream in(platform::resourcePath("Vendor") / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string scriptElement(const std::string& text) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 8, "</script") == 0) {
            escaped += "<\\/script";
            i += 7;
        } else {
            escaped += text[i];
        }
    }
    return "<script>" + escaped + "</script>\n";
}

// The article is taken as given; the page carries the real page script with
// its sanitiser and morphing libraries.
preview::RenderedPage buildPage(const preview::PageRenderRequest& request) {
    static const std::string head = [] {
        std::string text = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n";
        text += scriptElement(vendorText("DOMPurify/purify.min.js"));
        text += scriptElement(vendorText("Morphdom/morphdom.min.js"));
        text += render::MarkdownHTML::pageScript();
        return text;
    }();
    preview::RenderedPage page;
    page.markdown = request.markdown;
    page.articleHTML = request.markdown;
    page.html = head + "<base href=\"" + request.baseHref + "\">\n<script>window.Velmora.source = " +
                render::jsonStringLiteral(request.markdown) + ";</script>\n</head><body>\n" +
                "<article class=\"markdown-body\"></article>\n<template id=\"md-article-source\">" +
                request.markdown + "</template>\n</body></html>\n";
    return page;
}

// About 200 KiB of paragraphs, lists and tables; `variant` changes one
// paragraph and the number of closing paragraphs, so the height differs.
std::string document(int variant) {
    std::string text = "<h1 data-source-line=\"1\">Document</h1>\n<p>v" + std::to_string(variant) + "</p>\n";
    int line = 3;
    while (text.size() < 200 * 1024) {
        text += "<p data-source-line=\"" + std::to_string(line++) +
                "\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
                "labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.</p>\n";
        if (line % 20 == 0) {
            text += "<ul><li>one</li><li>two</li><li>three</li></ul>\n<table><tr><th>a</th><th>b</th></tr>"
                    "<tr><td>1</td><td>2</td></tr></table>\n";
        }
    }
    for (int i = 0; i < variant % 2 + 1; ++i) text += "<p>end</p>\n";
    return text;
}

// About 200 KiB of Markdown for the application's own page builder.
std::string markdownDocument(int variant) {
    std::string text = "# Document\n\nVersion " + std::to_string(variant) + "\n\n";
    int section = 0;
    while (text.size() < 200 * 1024) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += "Lorem ipsum *dolor* sit amet, **consectetur** adipiscing elit, sed do `eiusmod` tempor incididunt "
                "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.\n\n";
        text += "- one\n- two\n- [x] three\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    }
    for (int i = 0; i < variant % 2 + 1; ++i) text += "The end.\n\n";
    return text;
}

// The same document typed into in one place: a paragraph in the middle
// grows by a few lines in every other variant, so the height changes.
std::string markdownDocumentEditedInOnePlace(int variant) {
    std::string text = "# Document\n\n";
    int section = 0;
    while (text.size() < 200 * 1024) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += "Lorem ipsum *dolor* sit amet, **consectetur** adipiscing elit, sed do `eiusmod` tempor incididunt "
                "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.";
        if (section == 400 && variant % 2 == 1) {
            for (int i = 0; i < 8; ++i) text += " Duis aute irure dolor in reprehenderit in voluptate velit esse.";
        }
        text += "\n\n- one\n- two\n- [x] three\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    }
    return text;
}

// The same document with a line added to its first paragraph in every other
// version, which moves the source lines of every block after it.
std::string markdownDocumentWithLinesMoved(int variant) {
    std::string text = std::string("# Document\n\nVersion\n") + (variant % 2 == 1 ? "and more\n" : "") + "\n";
    int section = 0;
    while (text.size() < 200 * 1024) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += "Lorem ipsum *dolor* sit amet, **consectetur** adipiscing elit, sed do `eiusmod` tempor incididunt "
                "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.\n\n";
        text += "- one\n- two\n- [x] three\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    }
    return text;
}

struct Preview {
    explicit Preview(preview::PageRenderer renderer) {
        preview::MarkdownWebView::Dependencies dependencies;
        dependencies.renderer = std::move(renderer);
        dependencies.mainLoop = &loop;
        dependencies.standardDefaults = platform::makeInMemoryDefaults();
        dependencies.themeDefaults = dependencies.standardDefaults;
        dependencies.warmUp = false;
        view = std::make_unique<preview::MarkdownWebView>(std::move(dependencies));
        view->heightDidChange = [this](double) {
            ++heightReports;
            lastHeightReport = Clock::now();
        };
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
        gtk_window_set_child(GTK_WINDOW(window), view->widget());
        gtk_window_present(GTK_WINDOW(window));
    }
    ~Preview() {
        gtk_window_destroy(GTK_WINDOW(window));
        view.reset();
    }

    // Sets the text (after dropping the loaded page, with `fullLoad`) and
    // waits for the next height report; false on timeout.
    bool showAndWait(const std::string& text, bool fullLoad = false) {
        const int before = heightReports;
        if (fullLoad) view->forceFullReload();
        view->loadMarkdown(text, std::nullopt, true);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (heightReports == before || !view->isPageReady()) {
            if (Clock::now() > deadline) return false;
            g_main_context_iteration(nullptr, TRUE);
        }
        return true;
    }

    concurrency::GLibMainLoop loop;
    std::unique_ptr<preview::MarkdownWebView> view;
    GtkWidget* window = nullptr;
    int heightReports = 0;
    Clock::time_point lastHeightReport;
};

void run(benchmark::State& state, preview::PageRenderer renderer, const std::function<std::string(int)>& text,
         bool fullLoad) {
    Preview preview(std::move(renderer));
    // An empty article (no page libraries found) would measure nothing.
    if (!preview.showAndWait(text(0)) || preview.view->lastReportedDocumentHeight() < 1000) {
        state.SkipWithError("the first page never showed its article");
        return;
    }
    int variant = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool reported = preview.showAndWait(text(variant), fullLoad);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!reported) {
            state.SkipWithError("no height report");
            break;
        }
        ++variant;
    }
}

std::string givenArticle(int variant) { return document(variant); }

// The article is given as HTML: the view and the page's own work only.
void BM_InPlaceUpdate(benchmark::State& state) { run(state, buildPage, givenArticle, false); }
void BM_FullLoad(benchmark::State& state) { run(state, buildPage, givenArticle, true); }

// The application's page builder on Markdown, which runs on the main thread
// below 256 KiB: what a user editing a 200 KiB document waits for.
void BM_InPlaceUpdateWithPageBuilder(benchmark::State& state) {
    run(state, preview::markdownPageRenderer(), markdownDocument, false);
}
void BM_FullLoadWithPageBuilder(benchmark::State& state) {
    run(state, preview::markdownPageRenderer(), markdownDocument, true);
}

BENCHMARK(BM_InPlaceUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FullLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_InPlaceUpdateWithPageBuilder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FullLoadWithPageBuilder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- Where an in-place update's time goes ----------------------------------

// Runs `script` in the page and waits for it (no result is read).
void runInPage(WebKitWebView* view, const char* script) {
    bool done = false;
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

double numberInPage(WebKitWebView* view, const char* expression) {
    struct Outcome {
        bool done = false;
        double value = 0;
    } outcome;
    webkit_web_view_evaluate_javascript(
        view, expression, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                outcome->value = jsc_value_to_double(value);
                g_object_unref(value);
            }
            outcome->done = true;
        },
        &outcome);
    while (!outcome.done) g_main_context_iteration(nullptr, TRUE);
    return outcome.value;
}

// Page-side timers around the update, the two libraries it calls and the
// parse of the incoming article. The update ends by reading the height, so
// its rest holds the style and layout of the changed article too.
constexpr const char* kPageTimers = R"JS(
(function () {
  var t = window.__mdTimes = { update: 0, purify: 0, morph: 0, parse: 0, count: 0,
    updateStart: 0, updateEnd: 0, frameStart: 0, frameEnd: 0, waiting: false };
  function wrap(owner, name, slot) {
    var original = owner[name];
    owner[name] = function () {
      var start = performance.now();
      try { return original.apply(this, arguments); } finally { t[slot] += performance.now() - start; }
    };
  }
  wrap(window.DOMPurify, 'sanitize', 'purify');
  wrap(window, 'morphdom', 'morph');
  wrap(DOMParser.prototype, 'parseFromString', 'parse');
  var update = window.Velmora.update;
  window.Velmora.update = function () {
    var start = performance.now();
    t.updateStart = Date.now();
    try { return update.apply(this, arguments); } finally {
      t.update += performance.now() - start;
      t.count += 1;
      t.updateEnd = Date.now();
      t.waiting = true;
    }
  };
  // Wall-clock times of the first frame after an update, in which the page
  // lays the article out and reads its height.
  var frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function (callback) {
    return frame(function (time) {
      var first = t.waiting;
      t.waiting = false;
      var start = Date.now();
      try { callback(time); } finally {
        if (first) {
          t.frameStart = start;
          t.frameEnd = Date.now();
        }
      }
    });
  };
})();
)JS";

void printUpdateBreakdown(const char* what, const std::function<std::string(int)>& text) {
    using Millis = std::chrono::duration<double, std::milli>;
    double renderTotal = 0;
    int renders = 0;
    const preview::PageRenderer builder = preview::markdownPageRenderer();
    auto timed = [&](const preview::PageRenderRequest& request) {
        const auto start = Clock::now();
        preview::RenderedPage page = builder(request);
        renderTotal += Millis(Clock::now() - start).count();
        ++renders;
        return page;
    };
    const auto epochMillis = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    Preview preview(timed);
    if (!preview.showAndWait(text(0))) return;
    WebKitWebView* web = preview.view->webView();
    runInPage(web, kPageTimers);
    // The first update after a load compares the new article with the one
    // the page read back from its template, whose markup is the parser's
    // own; it is timed on its own. It comes right after the first height
    // report, while the rest of the long article still waits, so the page
    // paints the new first screens first and appends the rest after them:
    // it is timed to the last height report before the page keeps quiet
    // (the whole new article), and to the end of its first frame.
    const double firstStartedAt = epochMillis();
    auto first = Clock::now();
    if (!preview.showAndWait(text(1))) return;
    while (Clock::now() - preview.lastHeightReport < std::chrono::seconds(3)) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    const double firstUpdate = Millis(preview.lastHeightReport - first).count();
    const double firstScreens = numberInPage(web, "window.__mdTimes.frameEnd") - firstStartedAt;
    runInPage(web, "Object.assign(window.__mdTimes, { update: 0, purify: 0, morph: 0, parse: 0, count: 0 })");
    renderTotal = 0;
    renders = 0;
    constexpr int updates = 10;
    double wall = 0;
    // Wall-clock steps of each update, summed: into the page, to its next
    // frame, the frame, back to the host.
    double intoPage = 0, toFrame = 0, inFrame = 0, back = 0;
    int framed = 0;
    for (int i = 2; i < 2 + updates; ++i) {
        const double renderedBefore = renderTotal;
        const double startedAt = epochMillis();
        const auto start = Clock::now();
        if (!preview.showAndWait(text(i))) return;
        wall += Millis(Clock::now() - start).count();
        const double reportedAt = epochMillis();
        const double updateStart = numberInPage(web, "window.__mdTimes.updateStart");
        const double updateEnd = numberInPage(web, "window.__mdTimes.updateEnd");
        const double frameStart = numberInPage(web, "window.__mdTimes.frameStart");
        const double frameEnd = numberInPage(web, "window.__mdTimes.frameEnd");
        intoPage += updateStart - (startedAt + renderTotal - renderedBefore);
        // A height asked for before the timers were in place comes in a
        // frame they do not see.
        if (frameStart < updateEnd) continue;
        toFrame += frameStart - updateEnd;
        inFrame += frameEnd - frameStart;
        back += reportedAt - frameEnd;
        ++framed;
    }
    const auto perUpdate = [&](const char* slot) {
        const std::string expression = std::string("window.__mdTimes.") + slot + " / " + std::to_string(updates);
        return numberInPage(web, expression.c_str());
    };
    const double update = perUpdate("update"), purify = perUpdate("purify"), morph = perUpdate("morph");
    const double parse = perUpdate("parse");
    const double render = renderTotal / std::max(renders, 1);
    const double total = wall / updates;
    std::printf("in-place update of a 200 KiB Markdown document %s, mean of %d after the first (goal: at most "
                "100 ms in all)\n",
                what, updates);
    std::printf("  text change to height report %.1f ms (the first update after the load %.1f ms, its first "
                "screens painted after %.1f ms)\n",
                total, firstUpdate, firstScreens);
    std::printf("    renderPage (main thread)             %6.1f ms\n", render);
    std::printf("    page update                          %6.1f ms\n", update);
    std::printf("      parsing the article (DOMParser)    %6.1f ms\n", parse);
    std::printf("      DOMPurify                          %6.1f ms\n", purify);
    std::printf("      morphdom                           %6.1f ms\n", morph);
    std::printf("      blocks, keys, style and layout     %6.1f ms\n", update - parse - purify - morph);
    std::printf("    hand-over, messages, height report   %6.1f ms\n", total - render - update);
    std::printf("      the text into the page call        %6.1f ms\n", intoPage / updates);
    if (framed > 0) {
        std::printf("      waiting for the next frame         %6.1f ms\n", toFrame / framed);
        std::printf("      the frame: style, layout, height   %6.1f ms\n", inFrame / framed);
        std::printf("      the height report to the host      %6.1f ms\n", back / framed);
    }
}

// ---- The main loop while a slow-shaped document loads ----------------------

std::string footnotesMarkdown(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "Claim " + std::to_string(i) + ".[^n" + std::to_string(i) + "]\n\n";
    for (int i = 0; i < count; ++i) text += "[^n" + std::to_string(i) + "]: Note.\n";
    return text;
}

void printLoadGaps() {
    using Millis = std::chrono::duration<double, std::milli>;
    struct Shape {
        const char* name;
        std::string markdown;
    };
    std::string imageOpenersThenLinks;
    for (int i = 0; i < 4000; ++i) imageOpenersThenLinks += "![";
    for (int i = 0; i < 4000; ++i) imageOpenersThenLinks += "[]()";
    const Shape shapes[] = {{"table of 10,000 columns", bench::wideTableMarkdown(10000)},
                            {"20,000 footnotes", footnotesMarkdown(20000)},
                            {"4,000 \"![\", 4,000 links", imageOpenersThenLinks}};
    std::printf("longest main-loop gap while a slow-shaped document loads (goal: at most 50 ms)\n");
    for (const Shape& shape : shapes) {
        Preview preview(preview::markdownPageRenderer());
        if (!preview.showAndWait("# Before\n")) return;
        struct Ticks {
            Clock::time_point last = Clock::now();
            double longest = 0;
        } ticks;
        const guint timer = g_timeout_add(
            2,
            [](gpointer data) -> gboolean {
                auto* ticks = static_cast<Ticks*>(data);
                const auto now = Clock::now();
                ticks->longest = std::max(ticks->longest, Millis(now - ticks->last).count());
                ticks->last = now;
                return G_SOURCE_CONTINUE;
            },
            &ticks);
        const auto start = Clock::now();
        ticks.last = start;
        const bool shown = preview.showAndWait(shape.markdown);
        const double total = Millis(Clock::now() - start).count();
        g_source_remove(timer);
        std::printf("  %-24s %s in %.0f ms, longest gap %.1f ms\n", shape.name, shown ? "shown" : "NOT shown", total,
                    ticks.longest);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The page libraries come from the build tree unless told otherwise.
    setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 0);
    gtk_init();
    printUpdateBreakdown("changed at its start and its end", markdownDocument);
    printUpdateBreakdown("changed in one place", markdownDocumentEditedInOnePlace);
    printUpdateBreakdown("with the lines of every block moved", markdownDocumentWithLinesMoved);
    printLoadGaps();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
