#include "workspace/semantic/Float16.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace sorvane::workspace {
namespace {

struct EncodeCase {
    float value;
    std::uint16_t bits;
};

TEST(Float16, EncodesByRoundingToNearestEven)
{
    const EncodeCase cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},  // halfway to the next binade rounds to even: infinity
        {1e10f, 0x7C00},
        {-65520.0f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {std::ldexp(1.0f, -24), 0x0001},         // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000},         // tie between 0 and the smallest: even
        {std::ldexp(3.0f, -26), 0x0001},
        {std::ldexp(3.0f, -25), 0x0002},         // tie between 1 and 2 ulps: even
        {std::ldexp(1023.5f, -24), 0x0400},      // rounds up into the normal range
        {1.0f + std::ldexp(1.0f, -11), 0x3C00},  // tie: even
        {1.0f + std::ldexp(3.0f, -11), 0x3C02},  // tie: even (up)
    };
    for (const auto& c : cases) EXPECT_EQ(float16Bits(c.value), c.bits) << c.value;

    const auto nan = float16Bits(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
    EXPECT_TRUE(std::isnan(floatFromFloat16Bits(nan)));
}

TEST(Float16, BytesAreLittleEndianAndDecodeExactly)
{
    const std::vector<float> vector{1.0f, 65520.0f};
    EXPECT_EQ(encodeFloat16(vector), (std::vector<std::uint8_t>{0x00, 0x3C, 0x00, 0x7C}));
    EXPECT_TRUE(encodeFloat16(std::vector<float>{}).empty());
    const std::vector<std::uint8_t> bytes{0x00, 0x3C, 0x01, 0x00};
    float out[2];
    decodeFloat16(bytes, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], std::ldexp(1.0f, -24));

    // The decoder gives exactly the per-value conversion for every half
    // pattern, in runs as long as a vector (the CPU's converter included).
    std::vector<std::uint8_t> all;
    for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        all.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        all.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    all.push_back(0x00);  // a trailing odd byte is ignored
    std::vector<float> decoded(0x10000);
    decodeFloat16(all, decoded.data());
    for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        const float expected = floatFromFloat16Bits(static_cast<std::uint16_t>(bits));
        if (std::isnan(expected)) EXPECT_TRUE(std::isnan(decoded[bits])) << std::hex << bits;
        else EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded[bits]), std::bit_cast<std::uint32_t>(expected)) << std::hex << bits;
    }

    // Every half value survives a round trip through float.
    for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        const float value = floatFromFloat16Bits(static_cast<std::uint16_t>(bits));
        if (std::isnan(value)) continue;
        EXPECT_EQ(float16Bits(value), bits) << std::hex << bits;
    }
}

}  // namespace
}  // namespace sorvane::workspace
