#pragma once

#include <cstddef>
#include <vector>

namespace sorvane::workspace::engine {

/// The keys and values a decoder has computed for one sequence, in f32, one
/// [keyValueHeads, capacity, headDim] block per layer: each head's positions lie
/// one after another, so attention reads a head's keys as one run. It grows with
/// the sequence and never drops or compresses a position, so a cached step gives
/// the same values as running the whole sequence again.
struct KeyValueCache {
    std::vector<std::vector<float>> keys;    // by layer
    std::vector<std::vector<float>> values;  // by layer
    std::size_t length = 0;                  // positions held
    std::size_t capacity = 0;                // positions each head has room for
};

}  // namespace sorvane::workspace::engine
