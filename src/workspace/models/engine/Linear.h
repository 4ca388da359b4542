#pragma once

#include "workspace/models/engine/DenseMatrix.h"
#include "workspace/models/engine/QuantKernels.h"
#include "workspace/models/engine/QuantisedMatrix.h"

#include <cstddef>
#include <variant>

namespace sorvane::workspace::engine {

/// A linear layer's weight, quantised or plain, y = W·x.
class Linear {
public:
    Linear() = default;
    explicit Linear(QuantisedMatrix matrix) : matrix_(matrix) {}
    explicit Linear(DenseMatrix matrix) : matrix_(matrix) {}

    std::size_t rows() const;
    std::size_t columns() const;
    bool quantised() const { return std::holds_alternative<QuantisedMatrix>(matrix_); }
    const std::variant<QuantisedMatrix, DenseMatrix>& matrix() const { return matrix_; }

    void readRow(std::size_t row, float* out) const;
    void gemvRows(KernelSet set, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) const;
    /// Y [tokens, rows] from X [tokens, columns].
    void gemmRows(KernelSet set, const float* x, std::size_t tokens, float* y, std::size_t rowBegin, std::size_t rowEnd) const;
    /// As gemmRows once per `tile` tokens, with the same values (quantised rows are
    /// dequantised once for all the tiles).
    void gemmTiles(KernelSet set, const float* x, std::size_t tokens, std::size_t tile, float* y, std::size_t rowBegin,
                   std::size_t rowEnd) const;

private:
    std::variant<QuantisedMatrix, DenseMatrix> matrix_;
};

}  // namespace sorvane::workspace::engine
