#pragma once

#include <cstdint>
#include <span>

namespace sorvane::workspace::engine {

struct SamplingOptions {
    float temperature = 0.7f;  // 0 or less picks the most likely token
    float topP = 0.8f;         // the smallest set of tokens whose probability reaches this
};

/// Temperature and nucleus sampling over logits with its own seeded generator, so a
/// seed gives the same tokens on every machine.
class Sampler {
public:
    Sampler(SamplingOptions options, std::uint64_t seed);

    /// The chosen token index; ties go to the lower index.
    std::int32_t sample(std::span<const float> logits);

private:
    double nextUniform();  // in [0, 1)

    SamplingOptions options_;
    std::uint64_t state_;
};

}  // namespace sorvane::workspace::engine
