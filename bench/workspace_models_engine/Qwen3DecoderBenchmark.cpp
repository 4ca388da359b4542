// The decoder on random-weight models of the catalog's real shapes (written under the
// temporary folder when the program starts), on 8 threads: decode steps of the
// summary model beside the bandwidth roof measured in the same run, the longest
// summary job (a 2,500-token prompt and 220 new tokens) against its 60 s limit, and
// one 40-token search query on the embedding model.

#include "tiny-models/RealShapeModels.h"
#include "workspace/models/engine/Qwen3Model.h"
#include "workspace/models/engine/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {

using namespace sorvane;
using namespace sorvane::workspace::engine;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kThreads = 8;

struct RealShape {
    std::filesystem::path folder;
    std::shared_ptr<const Qwen3Model> model;

    explicit RealShape(workspace::LocalModelRole role) {
        folder = std::filesystem::temp_directory_path() /
                 ("sorvane-decoder-" + std::to_string(int(role)) + "-" + std::to_string(::getpid()));
        tools::tinymodels::writeRealShapeModel(folder, role, 1);
        model = Qwen3Model::load(folder);
    }
    ~RealShape() {
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

ThreadPool& pool() {
    static ThreadPool instance(kThreads);
    return instance;
}

RealShape& summaryModel() {
    static RealShape instance(workspace::LocalModelRole::textSummary);
    return instance;
}

RealShape& embeddingModel() {
    static RealShape instance(workspace::LocalModelRole::textEmbedding);
    return instance;
}

std::vector<std::int32_t> tokens(std::size_t count, std::size_t vocabulary) {
    std::vector<std::int32_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) ids[i] = std::int32_t((i * 7919 + 13) % vocabulary);
    return ids;
}

// A parallel sum over as many bytes as one decode step reads: the memory's rate.
struct PlainRead {
    std::vector<std::uint64_t> words;
    explicit PlainRead(std::uint64_t bytes) : words(bytes / sizeof(std::uint64_t)) {
        std::iota(words.begin(), words.end(), std::uint64_t{1});
    }
    std::uint64_t run() {
        constexpr std::size_t chunk = std::size_t{1} << 17;
        std::vector<std::uint64_t> sums((words.size() + chunk - 1) / chunk);
        pool().parallelFor(sums.size(), 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = begin; c < end; ++c) {
                const std::size_t first = c * chunk, last = std::min(words.size(), first + chunk);
                std::uint64_t sum = 0;
                for (std::size_t i = first; i < last; ++i) sum += words[i];
                sums[c] = sum;
            }
        });
        return std::accumulate(sums.begin(), sums.end(), std::uint64_t{0});
    }
};

// One decode step after a 64-token prompt, and the read of the step's weight bytes,
// in every iteration so load on the machine falls on both alike. `ofRoof` is the
// decode rate over the roof (read rate ÷ weight bytes per token).
void BM_SummaryDecodeStep(benchmark::State& state) {
    auto& m = summaryModel();
    const std::uint64_t bytes = m.model->weightBytesPerToken();
    PlainRead read(bytes);
    const auto prompt = tokens(64, m.model->config().vocabularySize);
    KeyValueCache cache;
    m.model->forward(pool(), prompt, cache, false, true);
    std::int32_t next = 1;
    Seconds decodeTime{}, readTime{};
    for (auto _ : state) {
        if (cache.length > 512) {
            state.PauseTiming();
            cache = {};
            m.model->forward(pool(), prompt, cache, false, true);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        auto out = m.model->forward(pool(), std::span(&next, 1), cache, false, true);
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read.run());
        const auto end = std::chrono::steady_clock::now();
        next = std::int32_t(std::max_element(out.logits.begin(), out.logits.end()) - out.logits.begin());
        decodeTime += middle - start;
        readTime += end - middle;
    }
    const double tokensPerSecond = double(state.iterations()) / decodeTime.count();
    const double readRate = double(bytes) * double(state.iterations()) / readTime.count();
    state.counters["tok/s"] = tokensPerSecond;
    state.counters["readGB/s"] = readRate / 1e9;
    state.counters["roofTok/s"] = readRate / double(bytes);
    state.counters["ofRoof"] = tokensPerSecond / (readRate / double(bytes));
    state.counters["weightsGB"] = double(bytes) / 1e9;
}
BENCHMARK(BM_SummaryDecodeStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest summary: a 2,500-token prompt (4,000 Chinese characters) and 220 new tokens.
void BM_SummaryLongestJob(benchmark::State& state) {
    auto& m = summaryModel();
    const auto prompt = tokens(2500, m.model->config().vocabularySize);
    Seconds prefillTime{};
    for (auto _ : state) {
        KeyValueCache cache;
        const auto start = std::chrono::steady_clock::now();
        auto out = m.model->forward(pool(), prompt, cache, false, true);
        prefillTime += std::chrono::steady_clock::now() - start;
        for (int step = 0; step < 220; ++step) {
            std::int32_t next = std::int32_t(std::max_element(out.logits.begin(), out.logits.end()) - out.logits.begin());
            out = m.model->forward(pool(), std::span(&next, 1), cache, false, true);
        }
    }
    state.counters["prefillTok/s"] = 2500.0 * double(state.iterations()) / prefillTime.count();
}
BENCHMARK(BM_SummaryLongestJob)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A 40-token search query on the embedding model: its pooled state, as a query job runs it.
void BM_EmbeddingQuery(benchmark::State& state) {
    auto& m = embeddingModel();
    const std::vector<std::vector<std::int32_t>> query{tokens(40, m.model->config().vocabularySize)};
    for (auto _ : state) benchmark::DoNotOptimize(m.model->lastHiddenStates(pool(), query));
}
BENCHMARK(BM_EmbeddingQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
