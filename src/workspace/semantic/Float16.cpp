#include "workspace/semantic/Float16.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SORVANE_HAS_F16C_PATH 1
#endif

namespace sorvane::workspace {

float floatFromFloat16Bits(std::uint16_t bits)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    std::uint32_t mantissa = bits & 0x3FFu;
    std::uint32_t out;
    if (exponent == 0x1F) {
        out = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        out = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        out = sign;
    } else {
        // Subnormal half: normalise into the float's wider exponent range.
        std::int32_t e = -14;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            --e;
        }
        out = sign | (static_cast<std::uint32_t>(e + 127) << 23) | ((mantissa & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(out);
}

std::vector<std::uint8_t> encodeFloat16(std::span<const float> vector)
{
    std::vector<std::uint8_t> bytes(vector.size() * 2);
    for (std::size_t i = 0; i < vector.size(); ++i) {
        const std::uint16_t half = float16Bits(vector[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(half & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(half >> 8);
    }
    return bytes;
}

namespace {

void decodeScalar(const std::uint8_t* bytes, float* out, std::size_t begin, std::size_t count)
{
    for (std::size_t i = begin; i < count; ++i)
        out[i] = floatFromFloat16Bits(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
}

#ifdef SORVANE_HAS_F16C_PATH
// The similarity scan decodes every stored vector: the CPU's half-precision
// conversion does eight values per instruction, against a branchy bit
// decode per value. Half to float is exact, so both give the same floats
// (a signalling NaN comes out quiet, which no caller tells apart). x86 is
// little-endian, as the stored form is.
__attribute__((target("avx,f16c"))) void decodeF16C(const std::uint8_t* bytes, float* out, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(halves));
    }
    decodeScalar(bytes, out, i, count);
}

bool cpuHasF16C()
{
    static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c");
    return has;
}
#endif

}  // namespace

void decodeFloat16(std::span<const std::uint8_t> bytes, float* out)
{
    const std::size_t count = bytes.size() / 2;
#ifdef SORVANE_HAS_F16C_PATH
    if (cpuHasF16C()) {
        decodeF16C(bytes.data(), out, count);
        return;
    }
#endif
    decodeScalar(bytes.data(), out, 0, count);
}

}  // namespace sorvane::workspace
