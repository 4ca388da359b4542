#pragma once

// Float kernels of the semantic index. Several independent accumulators let
// the compiler use the CPU's vector registers without reassociating one
// running sum (which it may not do under strict IEEE semantics).

#include <cstddef>

namespace sorvane::workspace::detail {

/// The sum of squares, accumulated in single precision.
float sumOfSquares(const float* values, std::size_t count);
/// The dot product, accumulated in single precision.
float dotProduct(const float* a, const float* b, std::size_t count);
/// Multiplies every value by `factor`, in place.
void scale(float* values, std::size_t count, float factor);

}  // namespace sorvane::workspace::detail
