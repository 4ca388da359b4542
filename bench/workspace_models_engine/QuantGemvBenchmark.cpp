// The decode step's matrix-vector products: every linear of a random-weight model of
// the summary model's real shape (Qwen3 1.7B, 4-bit), written under the temporary
// folder when the program starts, on 8 threads, against a plain sequential read of as
// many bytes in the same run.

#include "tiny-models/ModelShape.h"
#include "tiny-models/RealShapeModels.h"
#include "workspace/models/engine/ModelWeights.h"
#include "workspace/models/engine/ParallelLinear.h"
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

std::size_t weightBytes(const Linear& linear) {
    const auto& m = std::get<QuantisedMatrix>(linear.matrix());
    return m.rows * m.wordsPerRow * 4 + 2 * m.rows * m.groupsPerRow() * 2;
}

struct Model {
    std::filesystem::path folder;
    std::unique_ptr<ModelWeights> weights;
    std::vector<Linear> linears;  // the embedding last: it is the tied lm_head
    std::size_t bytes = 0;
    std::vector<float> x;
    std::vector<float> y;
    std::vector<std::uint64_t> plain;  // as many bytes, for the sequential read
    ThreadPool pool{kThreads};

    Model() {
        folder = std::filesystem::temp_directory_path() / ("sorvane-real-shapes-" + std::to_string(::getpid()));
        tools::tinymodels::writeRealShapeModel(folder, workspace::LocalModelRole::textSummary, 1);
        weights = std::make_unique<ModelWeights>(folder);
        const auto shape = *tools::tinymodels::realShape(workspace::LocalModelRole::textSummary);
        std::size_t widest = 0, tallest = 0;
        for (const auto& plan : tools::tinymodels::quantisedMatrices(shape)) {
            linears.push_back(weights->linear(plan.module));
            bytes += weightBytes(linears.back());
            widest = std::max(widest, linears.back().columns());
            tallest = std::max(tallest, linears.back().rows());
        }
        std::rotate(linears.begin(), linears.begin() + 1, linears.end());
        x.resize(widest);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = float((i * 37) % 101) / 101.0f - 0.5f;
        y.resize(tallest);
        plain.resize(bytes / sizeof(std::uint64_t));
        std::iota(plain.begin(), plain.end(), std::uint64_t{1});
        gemv(bestKernelSet());  // pages the mapped weights in
    }
    ~Model() {
        weights.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void gemv(KernelSet set, ThreadPool* on = nullptr) {
        for (const auto& linear : linears) parallelGemv(on ? *on : pool, set, linear, x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }

    std::uint64_t sequentialRead() {
        constexpr std::size_t chunk = std::size_t{1} << 17;  // 1 MiB of words
        std::vector<std::uint64_t> sums((plain.size() + chunk - 1) / chunk);
        pool.parallelFor(sums.size(), 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = begin; c < end; ++c) {
                const std::size_t first = c * chunk, last = std::min(plain.size(), first + chunk);
                std::uint64_t sum = 0;
                for (std::size_t i = first; i < last; ++i) sum += plain[i];
                sums[c] = sum;
            }
        });
        return std::accumulate(sums.begin(), sums.end(), std::uint64_t{0});
    }
};

Model& model() {
    static Model instance;
    return instance;
}

void setRate(benchmark::State& state, std::size_t bytes) {
    state.counters["GB/s"] = benchmark::Counter(double(bytes) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["weightsGB"] = double(bytes) / 1e9;
}

void BM_Q4Gemv(benchmark::State& state) {
    auto& m = model();
    for (auto _ : state) m.gemv(bestKernelSet());
    setRate(state, m.bytes);
}
BENCHMARK(BM_Q4Gemv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The products on 1, 2, 4 and 8 threads of their own: how the rate grows towards
// the memory's as threads are added.
void BM_Q4GemvThreads(benchmark::State& state) {
    auto& m = model();
    ThreadPool pool(std::size_t(state.range(0)));
    for (auto _ : state) m.gemv(bestKernelSet(), &pool);
    setRate(state, m.bytes);
}
BENCHMARK(BM_Q4GemvThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Q4GemvScalarReference(benchmark::State& state) {
    auto& m = model();
    for (auto _ : state) m.gemv(KernelSet::Scalar);
    setRate(state, m.bytes);
}
BENCHMARK(BM_Q4GemvScalarReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialRead(benchmark::State& state) {
    auto& m = model();
    for (auto _ : state) benchmark::DoNotOptimize(m.sequentialRead());
    setRate(state, m.bytes);
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in every iteration, so load on the machine falls on both alike; `ofRead` is
// the products' rate over the read's.
void BM_Q4GemvOverRead(benchmark::State& state) {
    auto& m = model();
    Seconds gemvTime{}, readTime{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m.gemv(bestKernelSet());
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(m.sequentialRead());
        const auto end = std::chrono::steady_clock::now();
        gemvTime += middle - start;
        readTime += end - middle;
    }
    state.counters["ofRead"] = readTime.count() / gemvTime.count();
    state.counters["gemvGB/s"] = double(m.bytes) * double(state.iterations()) / gemvTime.count() / 1e9;
    state.counters["readGB/s"] = double(m.bytes) * double(state.iterations()) / readTime.count() / 1e9;
}
BENCHMARK(BM_Q4GemvOverRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
