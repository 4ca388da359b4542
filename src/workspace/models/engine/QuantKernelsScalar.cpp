/*
 * Multiplies a quantised matrix by one vector or by a batch of token vectors in plain C++, over a
 * half-open range of rows. Results go to absolute row positions, so disjoint ranges can be
 * computed apart and write to different elements. The single-vector path works on the codes and
 * per-group sums, while the batch path expands each row to floats once and reuses it for every
 * token.
 */
#include "workspace/models/engine/QuantKernels.h"

#include <vector>

namespace sorvane::workspace::engine::detail {

// Σ (s·q + b)·x over a group is s·Σq·x + b·Σx, so the group sums of x are taken once.
void gemvRowsScalar(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) {
    const auto group = std::size_t(w.spec.groupSize);
    const std::size_t groups = w.groupsPerRow();
    std::vector<float> sums(groups, 0.0f);
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t j = 0; j < group; ++j) {
            sums[g] += x[g * group + j];
        }
    }
    for (std::size_t r = rowBegin; r < rowEnd; ++r) {
        float total = 0.0f;
        for (std::size_t g = 0; g < groups; ++g) {
            float dot = 0.0f;
            for (std::size_t j = 0; j < group; ++j) {
                dot += float(w.code(r, g * group + j)) * x[g * group + j];
            }
            total += w.scale(r, g) * dot + w.bias(r, g) * sums[g];
        }
        y[r] = total;
    }
}

void gemmRowsScalar(const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
                    std::size_t rowEnd) {
    std::vector<float> row(w.columns);
    for (std::size_t r = rowBegin; r < rowEnd; ++r) {
        w.dequantiseRow(r, row.data());
        for (std::size_t t = 0; t < tokens; ++t) {
            const float* input = x + t * w.columns;
            float dot = 0.0f;
            for (std::size_t c = 0; c < w.columns; ++c) {
                dot += row[c] * input[c];
            }
            // Output is laid out token by token: with 3 rows, token 1 and row 2 land in y[5].
            y[t * w.rows + r] = dot;
        }
    }
}

}  // namespace sorvane::workspace::engine::detail
