#pragma once

// IEEE 754 binary16 conversion of the stored vectors: little-endian, two
// bytes per component, no header.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sorvane::workspace {

/// Rounds to nearest, ties to even: magnitudes that round past 65504 become
/// infinity, NaN stays NaN (quiet, sign and top payload bits kept), tiny
/// values become subnormals or a signed zero.
inline std::uint16_t float16Bits(float value);
/// Exact: every binary16 value is a float.
float floatFromFloat16Bits(std::uint16_t bits);

/// The vector's bytes, component i at 2i (low byte) and 2i+1.
std::vector<std::uint8_t> encodeFloat16(std::span<const float> vector);
/// Decodes `bytes` (2 per component) into `out`, which holds bytes.size()/2.
void decodeFloat16(std::span<const std::uint8_t> bytes, float* out);

inline std::uint16_t float16Bits(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    const std::uint32_t mantissa = bits & 0x7FFFFFu;

    if (exponent == 0xFF) {
        if (mantissa == 0) return sign | 0x7C00u;
        // Quiet NaN with the payload's top bits, as the hardware converts it.
        return static_cast<std::uint16_t>(sign | 0x7E00u | (mantissa >> 13));
    }
    // Re-biased exponent of the half (bias 15 instead of 127).
    const std::int32_t halfExponent = static_cast<std::int32_t>(exponent) - 127 + 15;
    if (halfExponent >= 0x1F) return sign | 0x7C00u;
    if (halfExponent <= 0) {
        // Subnormal half or zero: shift the full significand (with its hidden
        // bit) right, rounding what falls off to nearest even.
        if (halfExponent < -10) return sign;
        const std::uint32_t significand = mantissa | 0x800000u;
        const int shift = 14 - halfExponent;
        std::uint32_t half = significand >> shift;
        const std::uint32_t rest = significand & ((1u << shift) - 1u);
        const std::uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = (static_cast<std::uint32_t>(halfExponent) << 10) | (mantissa >> 13);
    const std::uint32_t rest = mantissa & 0x1FFFu;
    // A carry out of the mantissa raises the exponent, up to infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
}

}  // namespace sorvane::workspace
