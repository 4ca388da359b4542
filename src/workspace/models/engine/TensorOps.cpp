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

void ropeAngles(std::span<const std::int32_t> positions, std::size_t headDim, float theta, float* cosine, float* sine) {
    const std::size_t half = headDim / 2;
    std::vector<double> frequencies(half);
    for (std::size_t i = 0; i < half; ++i) {
        frequencies[i] = std::pow(double(theta), -2.0 * double(i) / double(headDim));
    }
    for (std::size_t t = 0; t < positions.size(); ++t) {
        for (std::size_t i = 0; i < half; ++i) {
            const double angle = double(positions[t]) * frequencies[i];
            cosine[t * half + i] = float(std::cos(angle));
            sine[t * half + i] = float(std::sin(angle));
        }
    }
}

void rope(float* x, std::size_t tokens, std::size_t heads, std::size_t headDim, std::span<const std::int32_t> positions,
          float theta) {
    const std::size_t half = headDim / 2;
    std::vector<float> cosine(tokens * half), sine(tokens * half);
    ropeAngles(positions.first(tokens), headDim, theta, cosine.data(), sine.data());
    rotateHalves(x, tokens, heads, headDim, cosine.data(), sine.data());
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

// One (query, head) pair of a block: its query, its result, the keys it sees
// and its row of scores.
struct AttentionUnit {
    const float* query;
    float* result;
    std::size_t visible;
    float* scores;
};

#if defined(__x86_64__)
#define SORVANE_AVX2 __attribute__((target("avx2,fma")))

// Positions a block's pairs take together: 64 keys of a 128-wide head are 32 KiB,
// which stay in the first-level cache while every pair of the block passes them.
constexpr std::size_t kKeyPiece = 64;
// Pairs whose scores run together (each key is loaded once for all of them), and
// pairs whose weighted sums run together (each value likewise).
constexpr std::size_t kScoreGroup = 4;
constexpr std::size_t kValueGroup = 3;

// The eight lanes of a headDotAvx2 sum folded as it folds them,
// ((l0 + l4) + (l1 + l5)) + ((l2 + l6) + (l3 + l7)), for up to four sums at once.
template <std::size_t N>
SORVANE_AVX2 inline __m128 foldedSums(const __m256* sums) {
    __m128 halves[4];
    for (std::size_t u = 0; u < 4; ++u) {
        halves[u] = u < N ? _mm_add_ps(_mm256_castps256_ps128(sums[u]), _mm256_extractf128_ps(sums[u], 1))
                          : _mm_setzero_ps();
    }
    return _mm_hadd_ps(_mm_hadd_ps(halves[0], halves[1]), _mm_hadd_ps(halves[2], halves[3]));
}

// scores[j] = headDot(query, key j) · scale for N pairs and keys [from, to), each
// score exactly as headDotAvx2 gives it. headDim is a multiple of eight.
template <std::size_t N>
SORVANE_AVX2 void scoreKeysAvx2(const AttentionUnit* units, const float* keys, std::size_t stride,
                                std::size_t headDim, float scale, std::size_t from, std::size_t to) {
    const __m128 scaled = _mm_set1_ps(scale);
    for (std::size_t j = from; j < to; ++j) {
        const float* key = keys + j * stride;
        __m256 sums[N];
        for (std::size_t u = 0; u < N; ++u) sums[u] = _mm256_setzero_ps();
        for (std::size_t d = 0; d < headDim; d += 8) {
            const __m256 k = _mm256_loadu_ps(key + d);
            for (std::size_t u = 0; u < N; ++u) sums[u] = _mm256_fmadd_ps(_mm256_loadu_ps(units[u].query + d), k, sums[u]);
        }
        alignas(16) float totals[4];
        _mm_store_ps(totals, _mm_mul_ps(foldedSums<N>(sums), scaled));
        for (std::size_t u = 0; u < N; ++u) units[u].scores[j] = totals[u];
    }
}

// result += Σ scores[j] · value j over [from, to) for N pairs, 32 columns at a
// time in registers; each column's sum runs in key order, as addScaledAvx2 runs
// it. headDim is a multiple of 32.
template <std::size_t N>
SORVANE_AVX2 void addValuesAvx2(const AttentionUnit* units, const float* values, std::size_t stride,
                                std::size_t headDim, std::size_t from, std::size_t to) {
    for (std::size_t d = 0; d < headDim; d += 32) {
        __m256 sums[N][4];
        for (std::size_t u = 0; u < N; ++u) {
            for (std::size_t c = 0; c < 4; ++c) sums[u][c] = _mm256_loadu_ps(units[u].result + d + 8 * c);
        }
        for (std::size_t j = from; j < to; ++j) {
            const float* value = values + j * stride + d;
            __m256 weights[N];
            for (std::size_t u = 0; u < N; ++u) weights[u] = _mm256_set1_ps(units[u].scores[j]);
            for (std::size_t c = 0; c < 4; ++c) {
                const __m256 v = _mm256_loadu_ps(value + 8 * c);
                for (std::size_t u = 0; u < N; ++u) sums[u][c] = _mm256_fmadd_ps(weights[u], v, sums[u][c]);
            }
        }
        for (std::size_t u = 0; u < N; ++u) {
            for (std::size_t c = 0; c < 4; ++c) _mm256_storeu_ps(units[u].result + d + 8 * c, sums[u][c]);
        }
    }
}

void scoreKeys(const AttentionUnit* units, std::size_t count, const float* keys, std::size_t stride,
               std::size_t headDim, float scale, std::size_t from, std::size_t to) {
    switch (count) {
    case 1: scoreKeysAvx2<1>(units, keys, stride, headDim, scale, from, to); break;
    case 2: scoreKeysAvx2<2>(units, keys, stride, headDim, scale, from, to); break;
    case 3: scoreKeysAvx2<3>(units, keys, stride, headDim, scale, from, to); break;
    default: scoreKeysAvx2<4>(units, keys, stride, headDim, scale, from, to); break;
    }
}

void addValues(const AttentionUnit* units, std::size_t count, const float* values, std::size_t stride,
               std::size_t headDim, std::size_t from, std::size_t to) {
    switch (count) {
    case 1: addValuesAvx2<1>(units, values, stride, headDim, from, to); break;
    case 2: addValuesAvx2<2>(units, values, stride, headDim, from, to); break;
    default: addValuesAvx2<3>(units, values, stride, headDim, from, to); break;
    }
}

// A block of pairs of one key head: the scores of every pair a piece of keys at a
// time, the softmax of each pair, then the weighted values likewise. Every pair's
// values come out as runUnitsOneByOne gives them: the same sums in the same order.
void runUnitsTogether(std::vector<AttentionUnit>& units, const float* keys, const float* values, std::size_t stride,
                      std::size_t headDim, float scale) {
    std::size_t widest = 0;
    for (const auto& unit : units) widest = std::max(widest, unit.visible);
    const std::size_t count = units.size();
    for (std::size_t piece = 0; piece < widest; piece += kKeyPiece) {
        const std::size_t pieceEnd = std::min(widest, piece + kKeyPiece);
        for (std::size_t g = 0; g < count; g += kScoreGroup) {
            const std::size_t members = std::min(kScoreGroup, count - g);
            std::size_t seen = 0;
            for (std::size_t u = g; u < g + members; ++u) seen = std::max(seen, units[u].visible);
            // Scores past a pair's own keys are taken too and never read.
            const std::size_t to = std::min(pieceEnd, seen);
            if (piece < to) scoreKeys(units.data() + g, members, keys, stride, headDim, scale, piece, to);
        }
    }
    for (auto& unit : units) {
        std::fill(unit.result, unit.result + headDim, 0.0f);
        if (unit.visible > 0) softmax(unit.scores, unit.visible);
    }
    for (std::size_t piece = 0; piece < widest; piece += kKeyPiece) {
        const std::size_t pieceEnd = std::min(widest, piece + kKeyPiece);
        for (std::size_t g = 0; g < count; g += kValueGroup) {
            const std::size_t members = std::min(kValueGroup, count - g);
            std::size_t shared = SIZE_MAX;
            for (std::size_t u = g; u < g + members; ++u) shared = std::min(shared, units[u].visible);
            const std::size_t to = std::min(pieceEnd, shared);
            if (piece < to) addValues(units.data() + g, members, values, stride, headDim, piece, to);
            // Each pair's keys past those the group shares, still in order.
            for (std::size_t u = g; u < g + members; ++u) {
                const std::size_t from = std::max(piece, to);
                const std::size_t end = std::min(pieceEnd, units[u].visible);
                if (from < end) addValues(units.data() + u, 1, values, stride, headDim, from, end);
            }
        }
    }
}
#endif

// The same block, one key at a time for every pair.
void runUnitsOneByOne(std::vector<AttentionUnit>& units, const float* keys, const float* values, std::size_t stride,
                      std::size_t headDim, float scale) {
    std::size_t widest = 0;
    for (const auto& unit : units) widest = std::max(widest, unit.visible);
    for (std::size_t j = 0; j < widest; ++j) {
        const float* key = keys + j * stride;
        for (auto& unit : units) {
            if (j < unit.visible) unit.scores[j] = headDot(unit.query, key, headDim) * scale;
        }
    }
    for (auto& unit : units) {
        std::fill(unit.result, unit.result + headDim, 0.0f);
        if (unit.visible > 0) softmax(unit.scores, unit.visible);
    }
    for (std::size_t j = 0; j < widest; ++j) {
        const float* value = values + j * stride;
        for (auto& unit : units) {
            if (j < unit.visible) addScaled(unit.result, value, unit.scores[j], headDim);
        }
    }
}

}  // namespace

void attention(const AttentionShape& shape, const float* q, const float* k, const float* v, float* out) {
    const std::size_t group = shape.queryHeads / shape.keyHeads;
    const std::size_t validKeys = std::min(shape.keys, shape.validKeys);
    const auto scale = float(1.0 / std::sqrt(double(shape.headDim)));
    const std::size_t headEnd = std::min(shape.headEnd, shape.queryHeads);
    if (shape.headBegin >= headEnd) return;
    const std::size_t stride = shape.keyStride != 0 ? shape.keyStride : shape.keyHeads * shape.headDim;
    const std::size_t headStride = shape.keyHeadStride != 0 ? shape.keyHeadStride : shape.headDim;

    // The (query, head) pairs that read one key head are taken a block at a
    // time, and each key and value is loaded once for the whole block rather
    // than once per pair: a long prompt's keys no longer stream through the
    // cache for every query. Each pair still runs exactly the sums, softmax
    // and accumulations of one query on its own, in the same order.
    constexpr std::size_t kBlock = 32;
#if defined(__x86_64__)
    const bool together = useAvx2() && shape.headDim % 32 == 0;
#else
    const bool together = false;
#endif
    std::vector<AttentionUnit> units;
    units.reserve(kBlock);
    std::vector<float> scores;
    auto runBlock = [&](std::size_t kvHead) {
        std::size_t widest = 0;
        for (const auto& unit : units) widest = std::max(widest, unit.visible);
        scores.resize(units.size() * widest);
        for (std::size_t u = 0; u < units.size(); ++u) units[u].scores = scores.data() + u * widest;
        const float* keys = k + kvHead * headStride;
        const float* values = v + kvHead * headStride;
#if defined(__x86_64__)
        if (together) {
            runUnitsTogether(units, keys, values, stride, shape.headDim, scale);
            units.clear();
            return;
        }
#endif
        runUnitsOneByOne(units, keys, values, stride, shape.headDim, scale);
        units.clear();
    };
    for (std::size_t kvHead = shape.headBegin / group; kvHead * group < headEnd; ++kvHead) {
        const std::size_t first = std::max(shape.headBegin, kvHead * group);
        const std::size_t last = std::min(headEnd, (kvHead + 1) * group);
        for (std::size_t i = 0; i < shape.queries; ++i) {
            const std::size_t visible = shape.causal ? std::min(validKeys, shape.queryOffset + i + 1) : validKeys;
            for (std::size_t h = first; h < last; ++h) {
                units.push_back({q + (i * shape.queryHeads + h) * shape.headDim,
                                 out + (i * shape.queryHeads + h) * shape.headDim, visible, nullptr});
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
