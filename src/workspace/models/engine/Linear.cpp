/*
 * Gives callers one weight interface over two storage forms, choosing the path by which
 * alternative the variant holds. Quantised products go to the free kernel functions with the
 * caller's KernelSet, while dense ones use DenseMatrix's own routine, which takes no such choice.
 * The dense tiled product falls back through gemmRows to one gemvRows per token.
 */
#include "workspace/models/engine/Linear.h"

#include <algorithm>
#include <vector>

namespace sorvane::workspace::engine {

std::size_t Linear::rows() const {
    return std::visit([](const auto& m) { return m.rows; }, matrix_);
}

std::size_t Linear::columns() const {
    return std::visit([](const auto& m) { return m.columns; }, matrix_);
}

void Linear::readRow(std::size_t row, float* out) const {
    if (const auto* q = std::get_if<QuantisedMatrix>(&matrix_)) {
        q->dequantiseRow(row, out);
    } else {
        std::get<DenseMatrix>(matrix_).readRow(row, out);
    }
}

void Linear::gemvRows(KernelSet set, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) const {
    if (const auto* q = std::get_if<QuantisedMatrix>(&matrix_)) {
        // The qualifier is needed: inside the class, plain gemvRows would find the member, which
        // hides the free function.
        engine::gemvRows(set, *q, x, y, rowBegin, rowEnd);
    } else {
        std::get<DenseMatrix>(matrix_).gemvRows(x, y, rowBegin, rowEnd);
    }
}

void Linear::gemmRows(KernelSet set, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
                      std::size_t rowEnd) const {
    if (const auto* q = std::get_if<QuantisedMatrix>(&matrix_)) {
        engine::gemmRows(set, *q, x, tokens, y, rowBegin, rowEnd);
        return;
    }
    const auto& dense = std::get<DenseMatrix>(matrix_);
    // Scratch for one token, indexed by absolute row, so it spans all rows even for a small range.
    std::vector<float> column(rows());
    for (std::size_t t = 0; t < tokens; ++t) {
        dense.gemvRows(x + t * dense.columns, column.data(), rowBegin, rowEnd);
        for (std::size_t r = rowBegin; r < rowEnd; ++r) {
            // With 3 rows, row 2 of token 1 lands in y[5]; rows outside the range are not written.
            y[t * dense.rows + r] = column[r];
        }
    }
}

void Linear::gemmTiles(KernelSet set, const float* x, std::size_t tokens, std::size_t tile, float* y,
                       std::size_t rowBegin, std::size_t rowEnd) const {
    // A tile of 0 would never advance the loop below.
    tile = std::max<std::size_t>(tile, 1);
    if (const auto* q = std::get_if<QuantisedMatrix>(&matrix_)) {
        engine::gemmTiles(set, *q, x, tokens, tile, y, rowBegin, rowEnd);
        return;
    }
    for (std::size_t start = 0; start < tokens; start += tile) {
        // 10 tokens in tiles of 4 run as 4, 4 and 2.
        gemmRows(set, x + start * columns(), std::min(tile, tokens - start), y + start * rows(), rowBegin, rowEnd);
    }
}

}  // namespace sorvane::workspace::engine
