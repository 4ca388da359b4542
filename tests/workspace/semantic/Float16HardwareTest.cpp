// Compares the encoder with the CPU's own conversion (F16C, round to nearest
// even) on every float bit pattern. Built with optimisation and F16C enabled
// for this file only; skipped on CPUs without the instruction.
#include "workspace/semantic/Float16.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <atomic>
#include <bit>
#include <thread>
#include <vector>

namespace sorvane::workspace {
namespace {

std::uint64_t mismatchesIn(std::uint64_t begin, std::uint64_t end, std::atomic<std::uint32_t>& firstBad)
{
    std::uint64_t mismatches = 0;
    for (std::uint64_t bits = begin; bits < end; ++bits) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const auto hardware = static_cast<std::uint16_t>(_cvtss_sh(value, _MM_FROUND_TO_NEAREST_INT));
        if (float16Bits(value) != hardware) {
            if (mismatches++ == 0) firstBad.store(static_cast<std::uint32_t>(bits));
        }
    }
    return mismatches;
}

TEST(Float16Hardware, EncoderEqualsF16COnEveryFloat)
{
    if (!__builtin_cpu_supports("f16c")) GTEST_SKIP() << "no F16C on this CPU";
    constexpr unsigned kThreads = 4;
    constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
    std::vector<std::thread> threads;
    std::vector<std::uint64_t> mismatches(kThreads);
    std::atomic<std::uint32_t> firstBad{0};
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { mismatches[t] = mismatchesIn(kAll / kThreads * t, kAll / kThreads * (t + 1), firstBad); });
    for (auto& thread : threads) thread.join();
    std::uint64_t total = 0;
    for (auto m : mismatches) total += m;
    EXPECT_EQ(total, 0u) << "first differing pattern 0x" << std::hex << firstBad.load();
}

}  // namespace
}  // namespace sorvane::workspace
