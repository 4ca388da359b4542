// Peak heap of one page article over large notes of one shape each, against
// the parse alone: what a user opening a log or a data dump as Markdown
// costs the machine.

#include "HeapHighWater.h"
#include "render/MarkdownParser.h"
#include "render/page/PageLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace {

using namespace sorvane;
using namespace sorvane::render;

enum class Shape { Table, FootnoteReferences, CodeBlock, Paragraph, Headings, Highlights };
constexpr std::array<const char*, 6> shapeNames{"table", "footnoteRefs", "codeBlock", "paragraph", "headings",
                                                "highlights"};

std::string line(Shape shape, std::size_t i)
{
    const std::string n = std::to_string(i);
    switch (shape) {
    case Shape::Table: return "| cell " + n + " | value two | 3 | x |\n";
    case Shape::FootnoteReferences: return i % 10 == 9 ? "word[^1]\n" : "word[^1] ";
    case Shape::CodeBlock: return "int x" + n + " = 42; // a line of code\n";
    case Shape::Paragraph: return i % 12 == 11 ? "lorem ipsum\n" : "lorem ipsum ";
    case Shape::Headings: return "## Heading number " + n + "\n\n";
    case Shape::Highlights: return "Some ==marked== words and more text " + n + ".\n";
    }
    return {};
}

std::string note(Shape shape, std::size_t bytes)
{
    std::string head = shape == Shape::Table       ? "| Name | Value | Note | X |\n|---|---|---|---|\n"
                       : shape == Shape::CodeBlock ? "```cpp\n"
                                                   : "";
    const std::string tail = shape == Shape::FootnoteReferences ? "\n\n[^1]: The note.\n"
                             : shape == Shape::CodeBlock        ? "```\n"
                                                                : "";
    std::string text = std::move(head);
    text.reserve(bytes + 64);
    for (std::size_t i = 0; text.size() + tail.size() < bytes; ++i) text += line(shape, i);
    return text + tail;
}

template <typename Work>
void measurePeak(benchmark::State& state, const std::string& text, Work work)
{
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = bench::heapBytesResettingPeak();
        work();
        peak = std::max(peak, bench::heapPeakBytes() - before);
    }
    state.counters["peakMiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["perNoteByte"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

// One page article (every text pass, the parse, the formatter, the footnotes
// section) over a note of `range(1)` MiB of shape `range(0)`.
void BM_PageArticleMemory(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    const std::string text = note(shape, static_cast<std::size_t>(state.range(1)) << 20);
    state.SetLabel(shapeNames[static_cast<std::size_t>(state.range(0))]);
    measurePeak(state, text, [&] { benchmark::DoNotOptimize(MarkdownHTML::buildPageArticle(text, false)); });
}

// The parse alone over the same note: the part that is the library's tree.
void BM_ParseMemory(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    const std::string text = note(shape, static_cast<std::size_t>(state.range(1)) << 20);
    state.SetLabel(shapeNames[static_cast<std::size_t>(state.range(0))]);
    measurePeak(state, text, [&] { benchmark::DoNotOptimize(parseMarkdown(text)); });
}

void shapesAndSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int shape = 0; shape < static_cast<int>(shapeNames.size()); ++shape) {
        for (const int mebibytes : {1, 8}) benchmark->Args({shape, mebibytes});
    }
    benchmark->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PageArticleMemory)->Apply(shapesAndSizes);
BENCHMARK(BM_ParseMemory)->Apply(shapesAndSizes);

}  // namespace

int main(int argc, char** argv)
{
    // The code highlighter's script, as in a real render.
    if (!std::getenv("SORVANE_RESOURCE_DIR")) setenv("SORVANE_RESOURCE_DIR", SORVANE_RESOURCE_DIR_FOR_BENCH, 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
