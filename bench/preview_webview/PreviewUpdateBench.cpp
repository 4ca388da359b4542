// The time from setting new text on the preview to the page's next height
// report, for a 200 KiB document: an in-place update of a ready page against
// a full page load. A GUI program: run it under tests/support/with-display.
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

#include <chrono>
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

struct Preview {
    explicit Preview(preview::PageRenderer renderer) {
        preview::MarkdownWebView::Dependencies dependencies;
        dependencies.renderer = std::move(renderer);
        dependencies.mainLoop = &loop;
        dependencies.standardDefaults = platform::makeInMemoryDefaults();
        dependencies.themeDefaults = dependencies.standardDefaults;
        dependencies.warmUp = false;
        view = std::make_unique<preview::MarkdownWebView>(std::move(dependencies));
        view->heightDidChange = [this](double) { ++heightReports; };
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
