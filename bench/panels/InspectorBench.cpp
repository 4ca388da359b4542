// What one inspector update costs on the main thread: the rows of a saved
// document's facts (six grouped counts, the size and the date, all through
// ICU), and beside it the facts themselves of a 1 MiB document, which the
// live refresh computes on its worker.

#include "panels/core/DocumentMetadata.h"
#include "panels/core/InspectorContent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace sorvane::panels;

std::string largeDocument() {
    constexpr std::size_t bytes = 1024 * 1024;
    std::string out = "---\ntitle: Field notes\ntags: [travel, birds]\n---\n";
    for (int i = 0; out.size() < bytes; ++i) {
        out += "## Day " + std::to_string(i) + "\n\nA paragraph with a [link](https://example.com/" + std::to_string(i) +
               ") and ![a picture](p" + std::to_string(i) + ".png), and words that fill a line of text.\n\n";
    }
    return out;
}

DocumentMetadata savedMetadata() {
    DocumentMetadata metadata;
    metadata.fileName = "Field notes.md";
    metadata.fileURL = "/home/ana/Notes/Field notes.md";
    metadata.wordCount = 123'456;
    metadata.characterCount = 1'048'576;
    metadata.lineCount = 20'000;
    metadata.headingCount = 5'000;
    metadata.linkCount = 5'000;
    metadata.imageCount = 5'000;
    metadata.fileSize = 1'048'576;
    metadata.modifiedDate = std::chrono::system_clock::now();
    return metadata;
}

void BM_InspectorRows(benchmark::State& state) {
    const auto metadata = savedMetadata();
    const InspectorFormat format{"/home/ana", "en_US", "UTC"};
    for (auto _ : state) benchmark::DoNotOptimize(inspectorDocumentSections(metadata, format));
}
BENCHMARK(BM_InspectorRows)->Unit(benchmark::kMicrosecond);

void BM_MetadataOfLargeDocument(benchmark::State& state) {
    const auto text = largeDocument();
    for (auto _ : state) benchmark::DoNotOptimize(makeDocumentMetadata(std::nullopt, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MetadataOfLargeDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
