// The page builder against cmark-gfm's own HTML renderer on the same text,
// and the code highlighter's cache on a document of many code blocks.
#include "BenchDocuments.h"
#include "HostileMarkdown.h"
#include "render/RenderCostEstimate.h"
#include "render/highlighter/CodeHighlighter.h"
#include "render/page/MarkdownHTMLPage.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace sorvane::render;

std::string codeBlockDocument(int blocks)
{
    std::string text = "# Code\n\n";
    for (int i = 0; i < blocks; ++i) {
        const std::string n = std::to_string(i);
        text += "```javascript\nfunction block" + n + "(a, b) {\n  const sum = a + b + " + n +
                ";\n  console.log(`sum ${sum}`);\n  return sum;\n}\n```\n\n";
    }
    return text;
}

const std::string& document(std::size_t bytes)
{
    static std::map<std::size_t, std::string> documents;
    auto& text = documents[bytes];
    if (text.empty()) text = sorvane::bench::mixedSectionsDocument(bytes);
    return text;
}

MarkdownHTML::RenderedHTML render(const std::string& markdown)
{
    return MarkdownHTML::renderPage("bench", markdown, "md-asset:///bench/", MarkdownHTML::ContentWidth::centered,
                                    std::nullopt, false, nullptr);
}

std::string cmarkHTML(const std::string& markdown)
{
    cmark_gfm_core_extensions_ensure_registered();
    const int options = CMARK_OPT_SMART | CMARK_OPT_SOURCEPOS | CMARK_OPT_UNSAFE;
    cmark_parser* parser = cmark_parser_new(options);
    for (const char* name : {"table", "strikethrough", "tasklist"})
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    std::string out(html);
    free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return out;
}


void BM_RenderPage(benchmark::State& state)
{
    const std::string& markdown = document(static_cast<std::size_t>(state.range(0)));
    render(markdown);  // warms the highlighter's cache and the constant texts
    for (auto _ : state) benchmark::DoNotOptimize(render(markdown));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}

void BM_CmarkHTML(benchmark::State& state)
{
    const std::string& markdown = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(cmarkHTML(markdown));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}

BENCHMARK(BM_RenderPage)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmarkHTML)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The machine's speed drifts by up to half over a few seconds (both sides
// slow down and speed up together), so the two sides are timed in turn
// within every round, the first of the pair alternating, after the same
// warm-up; the ratio is the median of the rounds' ratios.
void printComparison()
{
    for (std::size_t kib : {256, 1024}) {
        const std::string& markdown = document(kib * 1024);
        // The first render colours the code; the helper engines it starts
        // must not be made while the rounds run.
        for (int i = 0; i < 2; ++i) {
            render(markdown);
            cmarkHTML(markdown);
        }
        CodeHighlighter::awaitHelperEngines();
        const int rounds = kib == 256 ? 21 : 11;
        std::vector<double> ours, theirs, ratios;
        for (int round = 0; round < rounds; ++round) {
            double page = 0, cmark = 0;
            if (round % 2 == 0) {
                page = secondsOf([&] { render(markdown); });
                cmark = secondsOf([&] { cmarkHTML(markdown); });
            } else {
                cmark = secondsOf([&] { cmarkHTML(markdown); });
                page = secondsOf([&] { render(markdown); });
            }
            ours.push_back(page);
            theirs.push_back(cmark);
            ratios.push_back(page / cmark);
        }
        std::printf("renderPage / cmark-gfm HTML at %zu KiB, median of %d rounds: %.1f ms / %.1f ms, ratio %.2fx "
                    "(rounds %.2f-%.2fx; goal: at most 2x)\n",
                    kib, rounds, medianOf(ours) * 1e3, medianOf(theirs) * 1e3, medianOf(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    }
    // Helper engines are made in the background once a render wants them.
    CodeHighlighter::awaitHelperEngines();
    const std::string blocks = codeBlockDocument(200);
    const double first = secondsOf([&] { render(blocks); });
    const double second = secondsOf([&] { render(blocks); });
    std::printf("200 code blocks: first render %.1f ms, second render (highlighter cache) %.1f ms\n", first * 1e3,
                second * 1e3);
}

// ---- Hostile shapes: time at twice the size over time at the size --------

std::string manyFootnotes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "Claim " + std::to_string(i) + ".[^n" + std::to_string(i) + "]\n\n";
    for (int i = 0; i < count; ++i) text += "[^n" + std::to_string(i) + "]: Note " + std::to_string(i) + ".\n";
    return text;
}

std::string equalsRuns(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) text += "a ==b== c === d ==== e == f ==g " + std::to_string(i) + "==\n";
    return text;
}

// New code on every call, so every render colours it for the first time.
std::string manyFences(int blocks)
{
    static int salt = 0;
    const std::string prefix = "plain " + std::to_string(++salt) + " ";
    std::string text;
    for (int i = 0; i < blocks; ++i) text += "```\n" + prefix + std::to_string(i) + "\n```\n\n";
    return text;
}

std::string changelogLines(int lines)
{
    std::string text = "# Changes\n\nOne ==mark== here.\n\n";
    for (int i = 0; i < lines; ++i) text += "\\[" + std::to_string(i) + "\\] fixed item " + std::to_string(i) + "\n";
    return text;
}

// One paragraph of header-like lines, each followed by a delimiter row of
// another width: every delimiter row asks whether the paragraph above ends
// in a header.
std::string unmatchedDelimiterRows(int pairs)
{
    std::string text = "# Rows\n\n";
    for (int i = 0; i < pairs; ++i) text += "a | b\n-|-|-\n";
    return text;
}

void printHostileGrowth()
{
    struct Shape {
        const char* name;
        std::function<std::string(int)> make;
        int size;
    };
    const Shape shapes[] = {
        {"wide table, columns", sorvane::bench::wideTableMarkdown, 5000},
        {"wide table, columns", sorvane::bench::wideTableMarkdown, 20000},
        {"footnotes", manyFootnotes, 20000},         {"== runs, lines", equalsRuns, 8000},
        {"fences without language", manyFences, 2000}, {"\\[n\\] lines", changelogLines, 20000},
        {"unmatched delimiter rows", unmatchedDelimiterRows, 16000},
    };
    std::printf("hostile inputs through renderPage, time at 2x over time at 1x (goal: at most 2.3)\n");
    for (const Shape& shape : shapes) {
        render(shape.make(shape.size));  // constant texts, the highlighter's engine
        const std::string one = shape.make(shape.size);
        const std::string two = shape.make(shape.size * 2);
        const double first = secondsOf([&] { render(one); });
        const double second = secondsOf([&] { render(two); });
        const double scan = secondsOf([&] { benchmark::DoNotOptimize(mayRenderSlowly(two)); });
        std::printf("  %-26s %6d: %8.1f ms, %6d: %8.1f ms, ratio %.2f; pre-scan %.2f ms, background: %s\n",
                    shape.name, shape.size, first * 1e3, shape.size * 2, second * 1e3, second / first, scan * 1e3,
                    mayRenderSlowly(two) ? "yes" : "no");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    // The cache comparison needs a cold highlighter, so it runs first.
    printComparison();
    if (!std::getenv("SORVANE_BENCH_SKIP_HOSTILE")) printHostileGrowth();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
