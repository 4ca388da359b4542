#pragma once

#include <cstddef>
#include <vector>

namespace sorvane::workspace::engine {

/// The keys and values a decoder has computed for one sequence, in f32, one
/// [positions, keyValueHeads, headDim] block per layer. It grows with the
/// sequence and never drops or compresses a position, so a cached step gives
/// the same values as running the whole sequence again.
struct KeyValueCache {
    std::vector<std::vector<float>> keys;    // by layer
    std::vector<std::vector<float>> values;  // by layer
    std::size_t length = 0;                  // positions held
};

}  // namespace sorvane::workspace::engine
