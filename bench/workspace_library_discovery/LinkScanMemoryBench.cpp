// Peak heap of one note's link scan (the parse, the walk for Markdown
// links and the wiki-link search) over large notes of one shape each.
#include "HeapHighWater.h"
#include "workspace/library/discovery/NoteLinkParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

using namespace sorvane;

// Builds a synthetic note by repeating one shape's line until the wanted size is reached, then
// records how far the heap rises above its starting level while the links are read from it. The
// shape travels as an integer benchmark argument that is both cast to this enum and used as an
// index into the name table, so the two must keep the same order.
enum class Shape { WikiLinks, MarkdownLinks, FootnoteReferences, Table, Log };
// Its size also sets how many shapes are registered, so a new shape needs an entry here before it
// is run.
constexpr std::array<const char*, 5> shapeNames{"wikiLinks", "markdownLinks", "footnoteRefs", "table", "log"};

std::string line(Shape shape, std::size_t i)
{
    const std::string n = std::to_string(i);
    switch (shape) {
    case Shape::WikiLinks: return "See [[Note " + n + "]] and [[Other|label]] here.\n";
    case Shape::MarkdownLinks: return "See [a link](notes/n" + n + ".md) here.\n";
    // Ten references share a line: i = 0 to 8 end in a space and i = 9 ends the line.
    case Shape::FootnoteReferences: return i % 10 == 9 ? "word[^1]\n" : "word[^1] ";
    case Shape::Table: return "| cell " + n + " | value two | 3 | x |\n";
    case Shape::Log:
        return "2026-12-28T08:00:00Z INFO [worker-" + std::to_string(i % 16) + "] request id=" + n + " done\n";
    }
    return {};
}

std::string note(Shape shape, std::size_t bytes)
{
    std::string text = shape == Shape::Table ? "| Name | Value | Note | X |\n|---|---|---|---|\n" : "";
    // The loop below stops at the first line that reaches `bytes`, so the text can overshoot by
    // part of a line; the spare 64 bytes leave room for that without another allocation.
    text.reserve(bytes + 64);
    for (std::size_t i = 0; text.size() < bytes; ++i) text += line(shape, i);
    return text;
}

// One scan of a note of `range(1)` MiB of shape `range(0)`.
void BM_LinkScanMemory(benchmark::State& state)
{
    const std::string text = note(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)) << 20);
    state.SetLabel(shapeNames[static_cast<std::size_t>(state.range(0))]);
    std::size_t peak = 0;
    for (auto _ : state) {
        // Read after the note is built, so the note's own memory belongs to the baseline and not
        // to the peak.
        const std::size_t before = bench::heapBytesResettingPeak();
        benchmark::DoNotOptimize(workspace::NoteLinkParser::links(text));
        // The returned links are already freed here, so the current heap size would miss them; the
        // high-water mark still holds them.
        peak = std::max(peak, bench::heapPeakBytes() - before);
    }
    state.counters["peakMiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["perNoteByte"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void shapesAndSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int shape = 0; shape < static_cast<int>(shapeNames.size()); ++shape) {
        for (const int mebibytes : {1, 8}) benchmark->Args({shape, mebibytes});
    }
    benchmark->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LinkScanMemory)->Apply(shapesAndSizes);

}  // namespace

BENCHMARK_MAIN();
