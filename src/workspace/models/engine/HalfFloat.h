/*
 * Converts between float and the two 16-bit formats by moving sign, exponent and mantissa bits.
 * binary16 needs its exponent rebiased between 15 and 127 and its subnormals treated apart, while
 * bfloat16 is simply the upper half of a float.
 */
#pragma once

#include <bit>
#include <cstdint>

namespace sorvane::workspace::engine {

/// IEEE binary16 to float, subnormals, infinities and NaN included.
inline float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            int shift = 0;
            // Shifts until the implicit leading bit appears, each step costing one from the
            // exponent: 0x0001 shifts 10 times and gets exponent 103, which is 2^-24.
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                ++shift;
            }
            mantissa &= 0x3ffu;
            bits = sign | std::uint32_t(127 - 15 + 1 - shift) << 23 | mantissa << 13;
        }
    } else if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | mantissa << 13;
    } else {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    }
    return std::bit_cast<float>(bits);
}

/// Float to binary16, rounding to nearest even.
inline std::uint16_t floatToHalf(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) {
        // Setting the quiet bit keeps a NaN from becoming infinity when its payload bits are
        // dropped.
        return std::uint16_t(sign | 0x7c00u | (magnitude > 0x7f800000u ? 0x200u : 0u));
    }
    if (magnitude >= 0x477ff000u) {  // rounds to beyond the largest half
        return std::uint16_t(sign | 0x7c00u);
    }
    if (magnitude < 0x38800000u) {  // subnormal half or zero
        const float scaled = std::bit_cast<float>(magnitude) * 16777216.0f;  // 2^24: one unit per half subnormal step
        const auto units = std::uint32_t(scaled);
        const float rest = scaled - float(units);
        std::uint32_t rounded = units;
        if (rest > 0.5f || (rest == 0.5f && (units & 1u))) {
            ++rounded;
        }
        // Rounding up to 0x400 is still right: that pattern is the smallest normal half.
        return std::uint16_t(sign | rounded);
    }
    const std::uint32_t exponent = (magnitude >> 23) - 127 + 15;
    std::uint32_t half = exponent << 10 | (magnitude >> 13 & 0x3ffu);
    const std::uint32_t rest = magnitude & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) {
        // A carry out of the mantissa moves into the exponent, as wanted: 0x3fff becomes 0x4000,
        // which is 2.0.
        ++half;
    }
    return std::uint16_t(sign | half);
}

inline float bfloat16ToFloat(std::uint16_t b) { return std::bit_cast<float>(std::uint32_t(b) << 16); }

/// Float to bfloat16, rounding to nearest even.
inline std::uint16_t floatToBfloat16(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0x7fffffffu) > 0x7f800000u) {
        return std::uint16_t(bits >> 16 | 0x40u);
    }
    // A tie carries only when the lowest kept bit is odd: 0x3f808000 stays 0x3f80, while
    // 0x3f818000 rises to 0x3f82.
    const std::uint32_t rounding = 0x7fffu + ((bits >> 16) & 1u);
    return std::uint16_t((bits + rounding) >> 16);
}

}  // namespace sorvane::workspace::engine
