#pragma once

// IEEE 754 binary16 conversion of the stored vectors: little-endian, two
// bytes per component, no header.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sorvane::workspace {

/// Rounds to nearest, ties to even: magnitudes that round past 65504 become
/// infinity, NaN stays NaN (quiet, sign and top payload bits kept), tiny
/// values become subnormals or a signed zero.
std::uint16_t float16Bits(float value);
/// Exact: every binary16 value is a float.
float floatFromFloat16Bits(std::uint16_t bits);

/// The vector's bytes, component i at 2i (low byte) and 2i+1.
std::vector<std::uint8_t> encodeFloat16(std::span<const float> vector);
/// Decodes `bytes` (2 per component) into `out`, which holds bytes.size()/2.
void decodeFloat16(std::span<const std::uint8_t> bytes, float* out);

}  // namespace sorvane::workspace
