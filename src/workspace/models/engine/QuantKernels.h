#pragma once

#include "workspace/models/engine/QuantisedMatrix.h"

#include <cstddef>

namespace sorvane::workspace::engine {

/// Which implementation runs the quantised products. Scalar is the reference;
/// Avx2 needs AVX2 and FMA and is chosen at run time where the processor has them;
/// Avx512 also needs AVX-512F and gives every product the same bits as Avx2.
enum class KernelSet { Scalar, Avx2, Avx512 };

bool isAvailable(KernelSet set);
/// The fastest set this processor runs.
KernelSet bestKernelSet();

/// y[r] = Σ w[r, c]·x[c] for rows [rowBegin, rowEnd); x has `columns` values, y `rows`.
void gemvRows(KernelSet set, const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd);

/// Y[t, r] = Σ w[r, c]·X[t, c] for `tokens` rows of X, rows [rowBegin, rowEnd) of w.
/// Y is [tokens, w.rows], X is [tokens, w.columns], both row-major.
void gemmRows(KernelSet set, const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
              std::size_t rowEnd);
/// As one gemmRows call per `tile` tokens (the last tile may be shorter), with the
/// same values, but each block of rows is dequantised once for all the tiles.
void gemmTiles(KernelSet set, const QuantisedMatrix& w, const float* x, std::size_t tokens, std::size_t tile, float* y,
               std::size_t rowBegin, std::size_t rowEnd);

namespace detail {
void gemvRowsScalar(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd);
void gemmRowsScalar(const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
                    std::size_t rowEnd);
void gemvRowsAvx2(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd);
void gemvRowsAvx512(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd);
// The vector kernels group the tokens of each `tile` from its own first token.
void gemmRowsAvx2(const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
                  std::size_t rowEnd, std::size_t tile);
void gemmRowsAvx512(const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
                    std::size_t rowEnd, std::size_t tile);
}  // namespace detail

}  // namespace sorvane::workspace::engine
