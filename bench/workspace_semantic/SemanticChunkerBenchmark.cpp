// Chunking and hashing the largest body a record may hold (2,000,000
// characters of Markdown: headings, paragraphs of sentences, code fences,
// some Chinese text), and the similarity scan over a store of 50,000 chunks
// of 1024 dimensions.

#include "workspace/semantic/SemanticChunker.h"
#include "workspace/semantic/SemanticVectorStore.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace sorvane::workspace;

namespace {

// Appends whole sections until the running count reaches the target, so the text may pass it by up
// to one section. The fixed seed gives the same text on each run, which keeps timings comparable.
std::string largeBody(std::size_t characters)
{
    std::string body;
    std::mt19937 random(7);
    int section = 0;
    std::size_t count = 0;
    // Units are counted in characters and passed in by hand, since body.size() would count bytes:
    // the Chinese sentence counts as 7 but takes 21 bytes in UTF-8. A section adds 14 + 6 * (5 *
    // 56 + 2) + 7 + 24 = 1737, so 2,000,000 takes 1,152 sections.
    auto add = [&](std::string_view text, std::size_t units) {
        body += text;
        count += units;
    };
    while (count < characters) {
        add("## Section " + std::to_string(++section) + "\n\n", 14);
        for (int paragraph = 0; paragraph < 6; ++paragraph) {
            for (int sentence = 0; sentence < 5; ++sentence)
                add("The quick brown fox jumps over the lazy dog number " + std::to_string(random() % 1000) + ". ", 56);
            if (paragraph == 3) add("\u8fd9\u662f\u4e2d\u6587\u53e5\u5b50\u3002", 7);
            add("\n\n", 2);
        }
        add("```\nlet x = 3.14;\n```\n\n", 24);
    }
    return body;
}

void BM_ChunkAndHashLargeBody(benchmark::State& state)
{
    SearchRecord record;
    record.id = "big";
    record.relativePath = "big.md";
    record.contentHash = "h";
    record.body = largeBody(2'000'000);
    SemanticIndexConfiguration configuration;
    // A body this size yields more than the default limit of chunks; the
    // limit is checked after chunking, so lifting it measures the same work.
    configuration.maxChunksPerRecord = 1'000'000;
    for (auto _ : state) {
        auto chunks = SemanticChunker::chunks(record, configuration, std::nullopt);
        // Chunking and hashing are timed together, as one iteration covers both calls.
        auto hash = SemanticChunker::semanticHash(record, configuration.strategyVersion);
        benchmark::DoNotOptimize(chunks);
        benchmark::DoNotOptimize(hash);
        // A count of -1 marks a run in which chunking failed, so its time is not mistaken for a
        // real one.
        state.counters["chunks"] = chunks ? static_cast<double>(chunks->size()) : -1.0;
    }
}
BENCHMARK(BM_ChunkAndHashLargeBody)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScanFiftyThousandChunks(benchmark::State& state)
{
    constexpr int kDimension = 1024;
    constexpr int kDocuments = 5000;
    constexpr int kChunksPerDocument = 10;
    const auto folder = std::filesystem::temp_directory_path() / ("sorvane-bench-semantic-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    // The dimension given here must match the length of the vectors made below, hence the shared
    // constant.
    auto opened = SemanticVectorStore::open(folder, "bench", {"model", "rev", kDimension}, 1);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().description().c_str());
        std::abort();
    }
    auto& store = *opened;
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    // Draws from one generator shared by all calls, so each chunk and the query get different
    // vectors, while the fixed seed repeats the same set on the next run.
    auto unitVector = [&] {
        std::vector<float> v(kDimension);
        float sum = 0;
        for (auto& x : v) sum += (x = normal(random)) * x;
        // Dividing by the length makes it a unit vector: components 3 and 4 have the sum 25 and
        // become 0.6 and 0.8.
        for (auto& x : v) x /= std::sqrt(sum);
        return v;
    };
    for (int d = 0; d < kDocuments; ++d) {
        std::vector<SemanticPreparedChunk> chunks(kChunksPerDocument);
        for (auto& chunk : chunks) {
            // The chunks share one short text because the scan is given a query vector and no
            // words; just the vectors need to differ.
            chunk.chunk.sourceText = "chunk text";
            chunk.vector = unitVector();
        }
        (void)store->replaceDocument("doc" + std::to_string(d), "d.md", "t", "document", {}, "h", chunks);
    }
    const auto query = unitVector();
    for (auto _ : state) {
        auto result = store->scanChunks(query, std::nullopt, 400, false, 0.0f);
        benchmark::DoNotOptimize(result);
        // Shows how many chunks the scan reports as evaluated, to set beside the 5,000 * 10 =
        // 50,000 stored; -1 marks a failed scan.
        state.counters["evaluated"] = result ? static_cast<double>(result->evaluated) : -1.0;
    }
    // The store is closed before its files are removed.
    store->close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScanFiftyThousandChunks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
