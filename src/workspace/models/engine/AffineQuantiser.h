#pragma once

#include "workspace/models/engine/QuantisedMatrix.h"
#include "workspace/models/engine/TensorView.h"

#include <cstdint>
#include <vector>

namespace sorvane::workspace::engine {

/// The three tensors of a quantised matrix, owned.
struct QuantisedTensors {
    std::vector<std::uint32_t> codes;  // [rows, columns * bits / 32]
    std::vector<float> scales;         // [rows, groups], already rounded to the scale dtype
    std::vector<float> biases;
};

/// Quantises a row-major [rows, columns] matrix group by group between each group's
/// minimum and maximum. Used to write generated models.
QuantisedTensors quantiseAffine(const std::vector<float>& weights, std::size_t rows, std::size_t columns,
                                const QuantisationSpec& spec, DType scaleType);

/// Packs codes (one per element, row-major) into the per-row little-endian bit stream.
std::vector<std::uint32_t> packCodes(const std::vector<std::uint32_t>& codes, std::size_t rows, std::size_t columns, int bits);

}  // namespace sorvane::workspace::engine
