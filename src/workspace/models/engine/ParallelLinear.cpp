#include "workspace/models/engine/ParallelLinear.h"

namespace sorvane::workspace::engine {

namespace {
// Rows per chunk: enough work to outweigh handing a chunk to another thread.
constexpr std::size_t kRowGrain = 16;
}  // namespace

void parallelGemv(ThreadPool& pool, KernelSet set, const Linear& w, const float* x, float* y, std::stop_token stop) {
    pool.parallelFor(
        w.rows(), kRowGrain, [&](std::size_t begin, std::size_t end) { w.gemvRows(set, x, y, begin, end); }, stop);
}

void parallelGemm(ThreadPool& pool, KernelSet set, const Linear& w, const float* x, std::size_t tokens, float* y,
                  std::stop_token stop) {
    if (tokens == 1) {
        parallelGemv(pool, set, w, x, y, stop);
        return;
    }
    pool.parallelFor(
        w.rows(), kRowGrain, [&](std::size_t begin, std::size_t end) { w.gemmRows(set, x, tokens, y, begin, end); }, stop);
}

}  // namespace sorvane::workspace::engine
