/*
 * Views three mapped tensors as one group-wise quantised matrix and unpacks its elements.
 * fromTensors derives the column count from the row's words and the spec, then checks that scales
 * and biases agree with it; the accessors do no bounds checks and rely on this. code extracts one
 * packed value, scale and bias widen the half floats, and dequantiseRow combines them into a row
 * of weights.
 */
#include "workspace/models/engine/QuantisedMatrix.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/HalfFloat.h"

namespace sorvane::workspace::engine {

// Besides limiting the formats, this rules out a zero divisor and keeps a code to 8 bits, so it
// spans two words at most.
bool isSupported(const QuantisationSpec& spec) {
    const bool bitsOk = (spec.bits >= 2 && spec.bits <= 6) || spec.bits == 8;
    const bool groupOk = spec.groupSize == 32 || spec.groupSize == 64 || spec.groupSize == 128;
    return bitsOk && groupOk;
}

float QuantisedMatrix::scale(std::size_t row, std::size_t group) const {
    const std::uint16_t raw = scales[row * groupsPerRow() + group];
    // scaleType decodes the biases as well, which is why fromTensors insists on one dtype for
    // both.
    return scaleType == DType::BF16 ? bfloat16ToFloat(raw) : halfToFloat(raw);
}

float QuantisedMatrix::bias(std::size_t row, std::size_t group) const {
    const std::uint16_t raw = biases[row * groupsPerRow() + group];
    return scaleType == DType::BF16 ? bfloat16ToFloat(raw) : halfToFloat(raw);
}

std::uint32_t QuantisedMatrix::code(std::size_t row, std::size_t column) const {
    const std::uint32_t* words = codes + row * wordsPerRow;
    const std::size_t bit = column * std::size_t(spec.bits);
    const std::size_t word = bit / 32;
    const std::size_t offset = bit % 32;
    std::uint64_t value = words[word] >> offset;
    // A code may straddle two words. At 6 bits, column 5 starts at bit 30: word 0 gives its low 2
    // bits, and word 1, shifted left by 2, gives the other 4. The mask then drops the neighbouring
    // codes. A row holds a whole number of codes, so its last one never needs a word beyond the
    // row.
    if (offset + std::size_t(spec.bits) > 32) {
        value |= std::uint64_t(words[word + 1]) << (32 - offset);
    }
    return std::uint32_t(value & ((1u << spec.bits) - 1u));
}

void QuantisedMatrix::dequantiseRow(std::size_t row, float* out) const {
    const auto group = std::size_t(spec.groupSize);
    for (std::size_t g = 0; g < groupsPerRow(); ++g) {
        const float s = scale(row, g);
        const float b = bias(row, g);
        for (std::size_t j = 0; j < group; ++j) {
            const std::size_t column = g * group + j;
            out[column] = s * float(code(row, column)) + b;
        }
    }
}

QuantisedMatrix QuantisedMatrix::fromTensors(const std::string& file, const TensorView& weight, const TensorView& scales,
                                             const TensorView& biases, const QuantisationSpec& spec) {
    // Always throws; the return type only lets callers write `return fail(...)`.
    const auto fail = [&](const TensorView& tensor, const std::string& what) -> QuantisedMatrix {
        throw EngineError(EngineErrorCode::MalformedWeights, file + ": tensor " + tensor.name + ": " + what);
    };
    // Checked first, since the code below divides by both fields of the spec.
    if (!isSupported(spec)) {
        throw EngineError(EngineErrorCode::UnsupportedQuantisation,
                          file + ": tensor " + weight.name + ": " + std::to_string(spec.bits) + "-bit codes in groups of " +
                              std::to_string(spec.groupSize) + " are not supported");
    }
    if (weight.dtype != DType::U32 || weight.shape.size() != 2) {
        return fail(weight, "quantised weight must be a U32 matrix");
    }
    for (const TensorView* side : {&scales, &biases}) {
        if ((side->dtype != DType::F16 && side->dtype != DType::BF16) || side->shape.size() != 2) {
            return fail(*side, "scales and biases must be F16 or BF16 matrices");
        }
    }
    if (scales.dtype != biases.dtype) {
        return fail(biases, "biases differ in dtype from their scales");
    }
    QuantisedMatrix matrix;
    matrix.spec = spec;
    matrix.rows = std::size_t(weight.shape[0]);
    matrix.wordsPerRow = std::size_t(weight.shape[1]);
    const std::size_t bits = matrix.wordsPerRow * 32;
    if (bits % std::size_t(spec.bits) != 0) {
        return fail(weight, "row of " + std::to_string(bits) + " bits is not a whole number of codes");
    }
    // The file states no column count, so it follows from the spec: 128 words are 4096 bits, or
    // 1024 columns at 4 bits and 16 groups of 64. Read as 8 bits, the same row would give 512
    // columns and 8 groups, and the scales' shape would expose the mismatch.
    matrix.columns = bits / std::size_t(spec.bits);
    if (matrix.columns % std::size_t(spec.groupSize) != 0) {
        return fail(weight, "row length is not a multiple of the group size");
    }
    for (const TensorView* side : {&scales, &biases}) {
        if (std::size_t(side->shape[0]) != matrix.rows || std::size_t(side->shape[1]) != matrix.groupsPerRow()) {
            return fail(*side, "shape does not match the weight's rows and groups");
        }
    }
    matrix.codes = weight.as<std::uint32_t>();
    matrix.scales = scales.as<std::uint16_t>();
    matrix.biases = biases.as<std::uint16_t>();
    matrix.scaleType = scales.dtype;
    return matrix;
}

}  // namespace sorvane::workspace::engine
