#pragma once

#include "workspace/models/engine/TensorView.h"

#include <cstddef>
#include <string>

namespace sorvane::workspace::engine {

/// An unquantised [rows, columns] matrix of F16, BF16 or F32, read in place.
struct DenseMatrix {
    std::size_t rows = 0;
    std::size_t columns = 0;
    DType dtype = DType::F32;
    const void* data = nullptr;

    float at(std::size_t row, std::size_t column) const;
    void readRow(std::size_t row, float* out) const;
    /// y[r] = Σ w[r, c]·x[c] for rows [rowBegin, rowEnd).
    void gemvRows(const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) const;

    /// Throws EngineError naming `file` and the tensor when it is not a float matrix.
    static DenseMatrix fromTensor(const std::string& file, const TensorView& tensor);
};

}  // namespace sorvane::workspace::engine
