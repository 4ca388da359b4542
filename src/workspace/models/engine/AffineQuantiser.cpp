/*
 * Turns a float matrix into small integer codes plus one scale and bias per group, such that bias
 * + scale * code approximates the weight. quantiseAffine picks the codes and hands them to
 * packCodes, which lays them out as words. Both need columns * bits to be a multiple of 32, and
 * columns to be a multiple of the group size.
 */
#include "workspace/models/engine/AffineQuantiser.h"

#include "workspace/models/engine/HalfFloat.h"

#include <algorithm>
#include <cmath>

namespace sorvane::workspace::engine {

namespace {

// A type other than BF16 is rounded as a half float.
float roundTo(DType type, float value) {
    return type == DType::BF16 ? bfloat16ToFloat(floatToBfloat16(value)) : halfToFloat(floatToHalf(value));
}

}  // namespace

std::vector<std::uint32_t> packCodes(const std::vector<std::uint32_t>& codes, std::size_t rows, std::size_t columns, int bits) {
    const std::size_t wordsPerRow = columns * std::size_t(bits) / 32;
    std::vector<std::uint32_t> words(rows * wordsPerRow, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint32_t* row = words.data() + r * wordsPerRow;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint64_t value = codes[r * columns + c];
            const std::size_t bit = c * std::size_t(bits);
            const std::size_t word = bit / 32;
            const std::size_t offset = bit % 32;
            row[word] |= std::uint32_t(value << offset);
            // A code may straddle two words: at 6 bits, code 5 starts at bit 30, so 2 bits stay
            // here and the upper 4 go to the next word.
            if (offset + std::size_t(bits) > 32) {
                row[word + 1] |= std::uint32_t(value >> (32 - offset));
            }
        }
    }
    return words;
}

QuantisedTensors quantiseAffine(const std::vector<float>& weights, std::size_t rows, std::size_t columns,
                                const QuantisationSpec& spec, DType scaleType) {
    const auto group = std::size_t(spec.groupSize);
    const std::size_t groups = columns / group;
    const float levels = float((1u << spec.bits) - 1u);
    QuantisedTensors out;
    out.scales.resize(rows * groups);
    out.biases.resize(rows * groups);
    std::vector<std::uint32_t> codes(rows * columns);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t g = 0; g < groups; ++g) {
            const float* values = weights.data() + r * columns + g * group;
            const auto [low, high] = std::minmax_element(values, values + group);
            const float bias = roundTo(scaleType, *low);
            float scale = roundTo(scaleType, (*high - *low) / levels);
            // A constant group has no range; a small non-zero scale avoids dividing by zero.
            if (scale == 0.0f) {
                scale = roundTo(scaleType, 1e-4f);
            }
            out.scales[r * groups + g] = scale;
            out.biases[r * groups + g] = bias;
            for (std::size_t j = 0; j < group; ++j) {
                // Uses the rounded scale and bias, the ones a reader will have. With 2 bits and a
                // group from -1 to 2, the scale is 1 and 0.4 becomes code 1. Rounding can push an
                // end value just outside the range, hence the clamp.
                const float q = std::nearbyint((values[j] - bias) / scale);
                codes[r * columns + g * group + j] = std::uint32_t(std::clamp(q, 0.0f, levels));
            }
        }
    }
    out.codes = packCodes(codes, rows, columns, spec.bits);
    return out;
}

}  // namespace sorvane::workspace::engine
