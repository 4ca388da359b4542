#include "workspace/models/engine/Sampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace sorvane::workspace::engine {

Sampler::Sampler(SamplingOptions options, std::uint64_t seed) : options_(options), state_(seed) {}

// splitmix64: the standard library's distributions differ between implementations.
double Sampler::nextUniform() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1.0p-53;
}

std::int32_t Sampler::sample(std::span<const float> logits) {
    if (logits.empty()) {
        return -1;
    }
    const auto best = std::int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
    if (options_.temperature <= 0.0f || options_.topP <= 0.0f) {
        return best;
    }
    std::vector<std::int32_t> order(logits.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return logits[a] > logits[b]; });
    const double largest = logits[std::size_t(best)];
    std::vector<double> weights(order.size());
    double total = 0.0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        weights[i] = std::exp((double(logits[std::size_t(order[i])]) - largest) / options_.temperature);
        total += weights[i];
    }
    // Keep tokens until their share reaches top-p; the first is always kept.
    double kept = 0.0;
    std::size_t count = 0;
    while (count < order.size()) {
        kept += weights[count];
        ++count;
        if (kept >= options_.topP * total) {
            break;
        }
    }
    double draw = nextUniform() * kept;
    for (std::size_t i = 0; i < count; ++i) {
        draw -= weights[i];
        if (draw < 0.0) {
            return order[i];
        }
    }
    return order[count - 1];
}

}  // namespace sorvane::workspace::engine
