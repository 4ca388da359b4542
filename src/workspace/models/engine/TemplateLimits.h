#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane::workspace::engine {

/// What one chat template may cost. A template is code that comes with a downloaded
/// model, so each render is bounded whatever the template says.
struct TemplateLimits {
    /// Bytes of output, and of any one string the template builds.
    std::size_t maxOutputBytes = 8u << 20;
    /// Loop passes over the whole render, and items in any one list it builds.
    std::int64_t maxLoopIterations = 1'000'000;
    /// Nesting of blocks and brackets in the source, and of lists and dicts in values;
    /// an expression tree (a + b + c, a.b.c) may be four times as tall.
    int maxDepth = 64;
};

}  // namespace sorvane::workspace::engine
