/*
 * Reads a weight matrix as floats while it stays in its stored type: fromTensor checks type and
 * shape and records a pointer, at widens one element, and the row copy and matrix-vector product
 * are built on at. The matrix does not own its data, so the tensor's bytes must outlive it.
 */
#include "workspace/models/engine/DenseMatrix.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/HalfFloat.h"

#include <cstdint>

namespace sorvane::workspace::engine {

float DenseMatrix::at(std::size_t row, std::size_t column) const {
    // Rows are stored one after another: with 4 columns, row 2, column 1 is element 9.
    const std::size_t index = row * columns + column;
    switch (dtype) {
    case DType::F16:
        return halfToFloat(static_cast<const std::uint16_t*>(data)[index]);
    case DType::BF16:
        return bfloat16ToFloat(static_cast<const std::uint16_t*>(data)[index]);
    case DType::F32:
    case DType::U32:
        break;
    }
    return static_cast<const float*>(data)[index];
}

void DenseMatrix::readRow(std::size_t row, float* out) const {
    for (std::size_t c = 0; c < columns; ++c) {
        out[c] = at(row, c);
    }
}

void DenseMatrix::gemvRows(const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) const {
    for (std::size_t r = rowBegin; r < rowEnd; ++r) {
        float total = 0.0f;
        for (std::size_t c = 0; c < columns; ++c) {
            total += at(r, c) * x[c];
        }
        // Indexed by the absolute row, so calls for disjoint row ranges can fill one shared y.
        y[r] = total;
    }
}

DenseMatrix DenseMatrix::fromTensor(const std::string& file, const TensorView& tensor) {
    if (tensor.dtype == DType::U32) {
        throw EngineError(EngineErrorCode::MalformedWeights,
                          file + ": tensor " + tensor.name + ": U32 weights without scales and biases");
    }
    DenseMatrix matrix;
    matrix.dtype = tensor.dtype;
    matrix.data = tensor.bytes.data();
    // A vector of n elements is taken as a single row, 1 by n.
    if (tensor.shape.size() == 1) {
        matrix.rows = 1;
        matrix.columns = std::size_t(tensor.shape[0]);
    } else if (tensor.shape.size() == 2) {
        matrix.rows = std::size_t(tensor.shape[0]);
        matrix.columns = std::size_t(tensor.shape[1]);
    } else {
        throw EngineError(EngineErrorCode::ShapeMismatch, file + ": tensor " + tensor.name + ": not a vector or matrix");
    }
    return matrix;
}

}  // namespace sorvane::workspace::engine
