#include "workspace/semantic/detail/VectorMath.h"

namespace sorvane::workspace::detail {

namespace {
constexpr std::size_t kLanes = 8;
}

// The default build targets baseline x86-64 (SSE2); an AVX2 clone is picked
// at load time on CPUs that have it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define SORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SORVANE_VECTOR_CLONES
#endif

SORVANE_VECTOR_CLONES
float dotProduct(const float* a, const float* b, std::size_t count)
{
    float lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (std::size_t lane = 0; lane < kLanes; ++lane) lanes[lane] += a[i + lane] * b[i + lane];
    float sum = 0.0f;
    for (float lane : lanes) sum += lane;
    for (; i < count; ++i) sum += a[i] * b[i];
    return sum;
}

float sumOfSquares(const float* values, std::size_t count)
{
    return dotProduct(values, values, count);
}

void scale(float* values, std::size_t count, float factor)
{
    for (std::size_t i = 0; i < count; ++i) values[i] *= factor;
}

}  // namespace sorvane::workspace::detail
