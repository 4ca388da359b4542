#include "workspace/models/engine/ParallelLinear.h"

#include <algorithm>

namespace sorvane::workspace::engine {

namespace {
// Rows per chunk: enough work to outweigh handing a chunk to another thread.
constexpr std::size_t kRowGrain = 16;
// A long prompt is split by tokens instead: split by rows, every chunk would read
// all of X again from memory (2,500 tokens of 2,048 floats are 20 MB). A tile of
// tokens stays in the cache while the whole matrix passes it once; the rows are
// dequantised again for each tile, a small share of the products' work.
constexpr std::size_t kTokenSplitFrom = 256;
constexpr std::size_t kTileBytes = 256 * 1024;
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
    if (tokens >= kTokenSplitFrom) {
        const std::size_t tile = std::max<std::size_t>(8, kTileBytes / (w.columns() * sizeof(float)));
        const std::size_t tiles = (tokens + tile - 1) / tile;
        pool.parallelFor(
            tiles, 1,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t t = begin; t < end; ++t) {
                    const std::size_t first = t * tile;
                    const std::size_t count = std::min(tile, tokens - first);
                    w.gemmRows(set, x + first * w.columns(), count, y + first * w.rows(), 0, w.rows());
                }
            },
            stop);
        return;
    }
    pool.parallelFor(
        w.rows(), kRowGrain, [&](std::size_t begin, std::size_t end) { w.gemmRows(set, x, tokens, y, begin, end); }, stop);
}

}  // namespace sorvane::workspace::engine
