#pragma once

#include "workspace/models/engine/TensorView.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sorvane::workspace::engine {

/// Bits and group size of an affine-quantised linear.
struct QuantisationSpec {
    int bits = 4;
    int groupSize = 64;
    bool operator==(const QuantisationSpec&) const = default;
};

/// True for the widths and groups the kernels accept (bits 2-6 or 8, groups 32/64/128).
bool isSupported(const QuantisationSpec& spec);

/// A [rows, columns] matrix in group-wise affine form, w = s·q + b: codes as a
/// little-endian bit stream per row in U32 words, one f16/bf16 scale and bias per group.
/// A view over mapped tensors; nothing is copied.
struct QuantisedMatrix {
    std::size_t rows = 0;
    std::size_t columns = 0;
    QuantisationSpec spec;
    const std::uint32_t* codes = nullptr;
    std::size_t wordsPerRow = 0;
    const std::uint16_t* scales = nullptr;
    const std::uint16_t* biases = nullptr;
    DType scaleType = DType::F16;

    std::size_t groupsPerRow() const { return columns / std::size_t(spec.groupSize); }
    float scale(std::size_t row, std::size_t group) const;
    float bias(std::size_t row, std::size_t group) const;
    /// Code of one element, read through the generic unpack.
    std::uint32_t code(std::size_t row, std::size_t column) const;
    /// Writes the row's `columns` weights into out.
    void dequantiseRow(std::size_t row, float* out) const;

    /// Checks the three tensors against each other and the spec; throws
    /// EngineError naming `file` and the tensor at fault.
    static QuantisedMatrix fromTensors(const std::string& file, const TensorView& weight, const TensorView& scales,
                                       const TensorView& biases, const QuantisationSpec& spec);
};

}  // namespace sorvane::workspace::engine
