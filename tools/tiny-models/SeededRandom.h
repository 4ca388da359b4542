#pragma once

#include <cstdint>

namespace sorvane::tools::tinymodels {

/// SplitMix64: fully specified, so a seed gives the same bytes with every
/// compiler and standard library (the distributions of <random> are not).
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t nextWord() { return std::uint32_t(next() >> 32); }
    /// Uniform in [-limit, limit).
    float symmetric(float limit) { return float((double(next() >> 11) * 0x1.0p-53 * 2.0 - 1.0) * limit); }
    /// Uniform in [low, high).
    float between(float low, float high) { return low + float(double(next() >> 11) * 0x1.0p-53) * (high - low); }

private:
    std::uint64_t state_;
};

}  // namespace sorvane::tools::tinymodels
