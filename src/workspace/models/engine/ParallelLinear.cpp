#include "workspace/models/engine/ParallelLinear.h"

#include "workspace/models/engine/TensorOps.h"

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
// Tiles one chunk takes, so each block of rows is dequantised once for all of
// them; their inputs (about 1 MiB) stay in the second-level cache.
constexpr std::size_t kTilesPerChunk = 4;
// The products' blocks of rows: a chunk's rows start on a block, so every block
// holds the rows it held when a chunk took all the rows.
constexpr std::size_t kRowBlock = 12;
}  // namespace

void parallelGemv(ThreadPool& pool, KernelSet set, const Linear& w, const float* x, float* y, std::stop_token stop) {
    pool.parallelFor(
        w.rows(), kRowGrain, [&](std::size_t begin, std::size_t end) { w.gemvRows(set, x, y, begin, end); }, stop);
}

void parallelGemvs(ThreadPool& pool, KernelSet set, std::span<const Linear* const> w, const float* x,
                   std::span<float* const> y, std::stop_token stop) {
    std::size_t total = 0;
    for (const Linear* linear : w) total += linear->rows();
    pool.parallelFor(
        total, kRowGrain,
        [&](std::size_t begin, std::size_t end) {
            // Rows [begin, end) of the linears laid end to end.
            std::size_t offset = 0;
            for (std::size_t i = 0; i < w.size() && begin < end; ++i) {
                const std::size_t rows = w[i]->rows();
                if (begin < offset + rows) {
                    const std::size_t last = std::min(end, offset + rows);
                    w[i]->gemvRows(set, x, y[i], begin - offset, last - offset);
                    begin = last;
                }
                offset += rows;
            }
        },
        stop);
}

void parallelGatedGemv(ThreadPool& pool, KernelSet set, const Linear& g, const Linear& u, const float* x, float* gate,
                       float* up, std::stop_token stop) {
    pool.parallelFor(
        g.rows(), kRowGrain,
        [&](std::size_t begin, std::size_t end) {
            g.gemvRows(set, x, gate, begin, end);
            u.gemvRows(set, x, up, begin, end);
            swiglu(gate + begin, up + begin, end - begin);
        },
        stop);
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
        const std::size_t groups = (tiles + kTilesPerChunk - 1) / kTilesPerChunk;
        // Rows are split too when there are few groups, so every thread has work.
        const std::size_t wanted = pool.threadCount() * 4;
        const std::size_t pieces = groups >= wanted ? 1 : (wanted + groups - 1) / groups;
        const std::size_t blocks = (w.rows() + kRowBlock - 1) / kRowBlock;
        const std::size_t pieceRows = std::max<std::size_t>(1, blocks / pieces) * kRowBlock;
        const std::size_t rowPieces = (w.rows() + pieceRows - 1) / pieceRows;
        pool.parallelFor(
            groups * rowPieces, 1,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t unit = begin; unit < end; ++unit) {
                    const std::size_t first = (unit / rowPieces) * kTilesPerChunk * tile;
                    const std::size_t count = std::min(kTilesPerChunk * tile, tokens - first);
                    const std::size_t rowBegin = (unit % rowPieces) * pieceRows;
                    const std::size_t rowEnd = std::min(w.rows(), rowBegin + pieceRows);
                    w.gemmTiles(set, x + first * w.columns(), count, tile, y + first * w.rows(), rowBegin, rowEnd);
                }
            },
            stop);
        return;
    }
    pool.parallelFor(
        w.rows(), kRowGrain, [&](std::size_t begin, std::size_t end) { w.gemmRows(set, x, tokens, y, begin, end); }, stop);
}

}  // namespace sorvane::workspace::engine
