// The diagram panel's work on the main thread per diagram and per wheel turn.
#include "document/popups/core/DiagramPage.h"
#include "document/popups/core/WheelZoomBatch.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace sorvane::document::popups;

/// A flowchart's svg of about `bytes`: nodes with labels and edges, the shape
/// of what the diagram renderer draws.
std::string largeDiagram(std::size_t bytes) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4000 3000" width="4000" height="3000">)";
    // The size is tested before each node, so the result passes `bytes` by less than one node plus
    // the closing tag.
    for (int node = 0; svg.size() < bytes; ++node) {
        svg += "<g class=\"node\" id=\"flowchart-N" + std::to_string(node) + "\" transform=\"translate(" +
               std::to_string(node % 40 * 100) + "," + std::to_string(node / 40 * 60) +
               ")\"><rect class=\"basic label-container\" x=\"-40\" y=\"-20\" width=\"80\" height=\"40\"/>"
               "<foreignObject width=\"70\" height=\"24\"><div style=\"display: inline-block\"><span "
               "class=\"nodeLabel\">Step " +
               std::to_string(node) + "</span></div></foreignObject></g><path class=\"flowchart-link\" d=\"M0,0L100,60\"/>";
    }
    return svg + "</svg>";
}

void BM_DiagramPage(benchmark::State& state) {
    // Built once outside the loop, so only diagramPageHTML() is timed.
    const auto svg = largeDiagram(std::size_t(state.range(0)));
    const std::string nonce = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    for (auto _ : state) benchmark::DoNotOptimize(diagramPageHTML(svg, nonce));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(svg.size()));
}
// 64 KiB and 2 MiB of svg.
BENCHMARK(BM_DiagramPage)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

void BM_WheelTurn(benchmark::State& state) {
    WheelZoomBatch batch;
    for (auto _ : state) {
        // Each event moves the pointer by one, from x 400 to 449 for a turn of 50, so the batch
        // gets differing positions.
        for (int i = 0; i < state.range(0); ++i) batch.add(1.25, ScrollDistanceUnit::surface, 400 + i, 300.5);
        benchmark::DoNotOptimize(batch.flush());
    }
}
// One event per flush against 50, which shows what each further event adds to a turn.
BENCHMARK(BM_WheelTurn)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
