// The page builder against cmark-gfm's own HTML renderer on the same text,
// and the code highlighter's cache on a document of many code blocks.
#include "render/page/MarkdownHTMLPage.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace sorvane::render;

// Prose, lists, a table, quotes, inline code and one fenced block per
// section, repeated with a counter so no two sections are the same.
std::string mixedDocument(std::size_t bytes)
{
    std::string text;
    for (int section = 0; text.size() < bytes; ++section) {
        const std::string n = std::to_string(section);
        text += "## Section " + n + "\n\n";
        text += "Some *emphasis*, **strong** text, a [link](https://example.com/" + n +
                ") and `inline " + n + "` code. Quotes \"curly\" -- dashes... and more words to read.\n\n";
        text += "- item one " + n + "\n- item two\n  - nested item\n- [x] done task\n\n";
        text += "| name | value |\n|:-----|------:|\n| a" + n + " | 1 |\n| b | 2 |\n\n";
        text += "> A quoted line " + n + "\n> continues here.\n\n";
        text += "```python\ndef f" + n + "(x):\n    return x * " + n + "  # comment\n```\n\n";
    }
    return text;
}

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
    if (text.empty()) text = mixedDocument(bytes);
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

// Mean wall time of `runs` calls, after one call that is not counted.
double meanOf(int runs, const std::function<void()>& work)
{
    work();
    double total = 0;
    for (int i = 0; i < runs; ++i) total += secondsOf(work);
    return total / runs;
}

void printComparison()
{
    for (std::size_t kib : {256, 1024}) {
        const std::string& markdown = document(kib * 1024);
        const double ours = meanOf(5, [&] { render(markdown); });
        const double theirs = meanOf(5, [&] { cmarkHTML(markdown); });
        std::printf("renderPage / cmark-gfm HTML at %zu KiB: %.1f ms / %.1f ms = %.2fx (goal: at most 3x)\n", kib,
                    ours * 1e3, theirs * 1e3, ours / theirs);
    }
    const std::string blocks = codeBlockDocument(200);
    const double first = secondsOf([&] { render(blocks); });
    const double second = secondsOf([&] { render(blocks); });
    std::printf("200 code blocks: first render %.1f ms, second render (highlighter cache) %.1f ms\n", first * 1e3,
                second * 1e3);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    // The cache comparison needs a cold highlighter, so it runs first.
    printComparison();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
