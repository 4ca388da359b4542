#include "workspace/models/engine/TensorOps.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/QuantKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sorvane::workspace::engine {

void embeddingRows(const Linear& table, std::span<const std::int32_t> ids, float* out) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0 || std::size_t(ids[i]) >= table.rows()) {
            throw EngineError(EngineErrorCode::ShapeMismatch,
                              "token id " + std::to_string(ids[i]) + " is outside the embedding table");
        }
        table.readRow(std::size_t(ids[i]), out + i * table.columns());
    }
}

void rmsNorm(float* x, std::size_t rows, std::size_t width, const float* weight, float epsilon) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * width;
        double squares = 0.0;
        for (std::size_t c = 0; c < width; ++c) {
            squares += double(row[c]) * row[c];
        }
        const auto inverse = float(1.0 / std::sqrt(squares / double(width) + epsilon));
        for (std::size_t c = 0; c < width; ++c) {
            row[c] = row[c] * inverse * weight[c];
        }
    }
}

void layerNorm(float* x, std::size_t rows, std::size_t width, float epsilon) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * width;
        double sum = 0.0;
        for (std::size_t c = 0; c < width; ++c) {
            sum += row[c];
        }
        const double mean = sum / double(width);
        double variance = 0.0;
        for (std::size_t c = 0; c < width; ++c) {
            variance += (row[c] - mean) * (row[c] - mean);
        }
        const double inverse = 1.0 / std::sqrt(variance / double(width) + epsilon);
        for (std::size_t c = 0; c < width; ++c) {
            row[c] = float((row[c] - mean) * inverse);
        }
    }
}

void l2Normalise(float* x, std::size_t rows, std::size_t width) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * width;
        double squares = 0.0;
        for (std::size_t c = 0; c < width; ++c) {
            squares += double(row[c]) * row[c];
        }
        if (squares == 0.0) {
            continue;
        }
        const double inverse = 1.0 / std::sqrt(squares);
        for (std::size_t c = 0; c < width; ++c) {
            row[c] = float(row[c] * inverse);
        }
    }
}

void softmax(float* x, std::size_t width) {
    const float largest = *std::max_element(x, x + width);
    if (largest == -std::numeric_limits<float>::infinity()) {
        std::fill(x, x + width, 0.0f);
        return;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < width; ++i) {
        x[i] = std::exp(x[i] - largest);
        sum += x[i];
    }
    const auto inverse = float(1.0 / sum);
    for (std::size_t i = 0; i < width; ++i) {
        x[i] *= inverse;
    }
}

float silu(float x) { return x / (1.0f + std::exp(-x)); }

void swiglu(float* gate, const float* up, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        gate[i] = silu(gate[i]) * up[i];
    }
}

void rope(float* x, std::size_t tokens, std::size_t heads, std::size_t headDim, std::span<const std::int32_t> positions,
          float theta) {
    const std::size_t half = headDim / 2;
    std::vector<double> frequencies(half);
    for (std::size_t i = 0; i < half; ++i) {
        frequencies[i] = std::pow(double(theta), -2.0 * double(i) / double(headDim));
    }
    for (std::size_t t = 0; t < tokens; ++t) {
        for (std::size_t i = 0; i < half; ++i) {
            const double angle = double(positions[t]) * frequencies[i];
            const auto cosine = float(std::cos(angle));
            const auto sine = float(std::sin(angle));
            for (std::size_t h = 0; h < heads; ++h) {
                float* head = x + (t * heads + h) * headDim;
                const float first = head[i];
                const float second = head[i + half];
                head[i] = first * cosine - second * sine;
                head[i + half] = second * cosine + first * sine;
            }
        }
    }
}

namespace {

// Eight running sums the compiler keeps in vector registers; a single sum is a
// chain of dependent additions it may not reorder.
float headDotPortable(const float* a, const float* b, std::size_t count) {
    float sums[8] = {};
    std::size_t d = 0;
    for (; d + 8 <= count; d += 8) {
        for (std::size_t lane = 0; lane < 8; ++lane) sums[lane] += a[d + lane] * b[d + lane];
    }
    float total = ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
    for (; d < count; ++d) total += a[d] * b[d];
    return total;
}

void addScaledPortable(float* out, const float* v, float weight, std::size_t count) {
    for (std::size_t d = 0; d < count; ++d) out[d] += weight * v[d];
}

#if defined(__x86_64__)
// The same sums, eight lanes per instruction, where the processor has AVX2 and FMA.
__attribute__((target("avx2,fma"))) float headDotAvx2(const float* a, const float* b, std::size_t count) {
    __m256 sums = _mm256_setzero_ps();
    std::size_t d = 0;
    for (; d + 8 <= count; d += 8) sums = _mm256_fmadd_ps(_mm256_loadu_ps(a + d), _mm256_loadu_ps(b + d), sums);
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, sums);
    float total = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    for (; d < count; ++d) total += a[d] * b[d];
    return total;
}

__attribute__((target("avx2,fma"))) void addScaledAvx2(float* out, const float* v, float weight, std::size_t count) {
    const __m256 w = _mm256_set1_ps(weight);
    std::size_t d = 0;
    for (; d + 8 <= count; d += 8) {
        _mm256_storeu_ps(out + d, _mm256_fmadd_ps(w, _mm256_loadu_ps(v + d), _mm256_loadu_ps(out + d)));
    }
    for (; d < count; ++d) out[d] += weight * v[d];
}
#endif

bool useAvx2() {
    static const bool available = isAvailable(KernelSet::Avx2);
    return available;
}

float headDot(const float* a, const float* b, std::size_t count) {
#if defined(__x86_64__)
    if (useAvx2()) return headDotAvx2(a, b, count);
#endif
    return headDotPortable(a, b, count);
}

void addScaled(float* out, const float* v, float weight, std::size_t count) {
#if defined(__x86_64__)
    if (useAvx2()) return addScaledAvx2(out, v, weight, count);
#endif
    addScaledPortable(out, v, weight, count);
}

}  // namespace

void attention(const AttentionShape& shape, const float* q, const float* k, const float* v, float* out) {
    const std::size_t group = shape.queryHeads / shape.keyHeads;
    const std::size_t validKeys = std::min(shape.keys, shape.validKeys);
    const auto scale = float(1.0 / std::sqrt(double(shape.headDim)));
    const std::size_t headEnd = std::min(shape.headEnd, shape.queryHeads);
    if (shape.headBegin >= headEnd) return;

    // The (query, head) pairs that read one key head are taken a block at a
    // time, and each key and value is loaded once for the whole block rather
    // than once per pair: a long prompt's keys no longer stream through the
    // cache for every query. Each pair still runs exactly the sums, softmax
    // and accumulations of one query on its own, in the same order.
    constexpr std::size_t kBlock = 32;
    struct Unit {
        const float* query;
        float* result;
        std::size_t visible;
    };
    std::vector<Unit> units;
    units.reserve(kBlock);
    std::vector<float> scores;
    auto runBlock = [&](std::size_t kvHead) {
        std::size_t widest = 0;
        for (const auto& unit : units) widest = std::max(widest, unit.visible);
        scores.resize(units.size() * widest);
        for (std::size_t j = 0; j < widest; ++j) {
            const float* key = k + (j * shape.keyHeads + kvHead) * shape.headDim;
            for (std::size_t u = 0; u < units.size(); ++u) {
                if (j < units[u].visible) scores[u * widest + j] = headDot(units[u].query, key, shape.headDim) * scale;
            }
        }
        for (std::size_t u = 0; u < units.size(); ++u) {
            std::fill(units[u].result, units[u].result + shape.headDim, 0.0f);
            if (units[u].visible > 0) softmax(scores.data() + u * widest, units[u].visible);
        }
        for (std::size_t j = 0; j < widest; ++j) {
            const float* value = v + (j * shape.keyHeads + kvHead) * shape.headDim;
            for (std::size_t u = 0; u < units.size(); ++u) {
                if (j < units[u].visible) addScaled(units[u].result, value, scores[u * widest + j], shape.headDim);
            }
        }
        units.clear();
    };
    for (std::size_t kvHead = shape.headBegin / group; kvHead * group < headEnd; ++kvHead) {
        const std::size_t first = std::max(shape.headBegin, kvHead * group);
        const std::size_t last = std::min(headEnd, (kvHead + 1) * group);
        for (std::size_t i = 0; i < shape.queries; ++i) {
            const std::size_t visible = shape.causal ? std::min(validKeys, shape.queryOffset + i + 1) : validKeys;
            for (std::size_t h = first; h < last; ++h) {
                units.push_back({q + (i * shape.queryHeads + h) * shape.headDim,
                                 out + (i * shape.queryHeads + h) * shape.headDim, visible});
                if (units.size() == kBlock) runBlock(kvHead);
            }
        }
        if (!units.empty()) runBlock(kvHead);
    }
}

void rotateHalves(float* x, std::size_t tokens, std::size_t heads, std::size_t headDim, const float* cosine,
                  const float* sine) {
    const std::size_t half = headDim / 2;
    for (std::size_t t = 0; t < tokens; ++t) {
        for (std::size_t h = 0; h < heads; ++h) {
            float* head = x + (t * heads + h) * headDim;
            for (std::size_t i = 0; i < half; ++i) {
                const float c = cosine[t * half + i];
                const float s = sine[t * half + i];
                const float first = head[i];
                const float second = head[i + half];
                head[i] = first * c - second * s;
                head[i + half] = second * c + first * s;
            }
        }
    }
}

void layerNormAffine(float* x, std::size_t rows, std::size_t width, const float* weight, const float* bias,
                     float epsilon) {
    layerNorm(x, rows, width, epsilon);
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * width;
        for (std::size_t c = 0; c < width; ++c) row[c] = row[c] * weight[c] + bias[c];
    }
}

float geluErf(float x) { return float(0.5 * double(x) * (1.0 + std::erf(double(x) / std::sqrt(2.0)))); }

float geluTanh(float x) {
    const double v = x;
    return float(0.5 * v * (1.0 + std::tanh(std::sqrt(2.0 / 3.14159265358979323846) * (v + 0.044715 * v * v * v))));
}

}  // namespace sorvane::workspace::engine
