#include "workspace/models/engine/Sampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <vector>

namespace sorvane::workspace::engine {

Sampler::Sampler(SamplingOptions options, std::uint64_t seed) : options_(options), state_(seed) {}

namespace {

// The logits' indices from the largest logit down, equal logits by index: the
// order of a stable sort by descending value, taken by a stable radix sort over
// keys that order as the values do (a vocabulary is 150,000 logits a token).
std::vector<std::int32_t> descendingOrder(std::span<const float> logits) {
    const std::size_t count = logits.size();
    std::vector<std::uint32_t> keys(count), movedKeys(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Zero and negative zero compare equal, so they take one key.
        const float value = logits[i] == 0.0f ? 0.0f : logits[i];
        const auto bits = std::bit_cast<std::uint32_t>(value);
        const std::uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        keys[i] = ~ascending;
    }
    std::vector<std::int32_t> order(count), moved(count);
    std::iota(order.begin(), order.end(), 0);
    for (int shift = 0; shift < 32; shift += 8) {
        std::size_t starts[257] = {};
        for (std::size_t i = 0; i < count; ++i) ++starts[((keys[i] >> shift) & 0xffu) + 1];
        if (std::find(std::begin(starts), std::end(starts), count) != std::end(starts)) continue;  // one digit for all
        for (std::size_t d = 1; d < 257; ++d) starts[d] += starts[d - 1];
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = starts[(keys[i] >> shift) & 0xffu]++;
            movedKeys[at] = keys[i];
            moved[at] = order[i];
        }
        keys.swap(movedKeys);
        order.swap(moved);
    }
    return order;
}

}  // namespace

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
    const std::vector<std::int32_t> order = descendingOrder(logits);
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
