#include "workspace/models/engine/QuantKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "workspace/models/engine/HalfFloat.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Compiled for any x86-64: each function carries its own target, and callers reach
// them only after the processor reported AVX2 and FMA.
#define SORVANE_AVX2 __attribute__((target("avx2,fma")))

namespace sorvane::workspace::engine::detail {

namespace {

SORVANE_AVX2 inline float horizontalSum(__m256 v) {
    const __m128 low = _mm256_castps256_ps128(v);
    const __m128 high = _mm256_extractf128_ps(v, 1);
    __m128 sum = _mm_add_ps(low, high);
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_movehdup_ps(sum));
    return _mm_cvtss_f32(sum);
}

// Eight 4-bit codes of one word as floats, lowest bits first.
SORVANE_AVX2 inline __m256 unpack4(std::uint32_t word) {
    const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i codes = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(int(word)), shifts), _mm256_set1_epi32(0xf));
    return _mm256_cvtepi32_ps(codes);
}

// Eight 8-bit codes of two words.
SORVANE_AVX2 inline __m256 unpack8(const std::uint32_t* words) {
    const __m256i shifts = _mm256_setr_epi32(0, 8, 16, 24, 0, 8, 16, 24);
    const __m256i both = _mm256_setr_epi32(int(words[0]), int(words[0]), int(words[0]), int(words[0]), int(words[1]),
                                           int(words[1]), int(words[1]), int(words[1]));
    const __m256i codes = _mm256_and_si256(_mm256_srlv_epi32(both, shifts), _mm256_set1_epi32(0xff));
    return _mm256_cvtepi32_ps(codes);
}

// Σ q·x over one group starting at word `words` and input `x`.
SORVANE_AVX2 inline float groupDot(int bits, std::size_t group, const std::uint32_t* words, const float* x) {
    __m256 first = _mm256_setzero_ps();
    __m256 second = _mm256_setzero_ps();
    if (bits == 4) {
        for (std::size_t j = 0; j < group; j += 16, words += 2) {
            first = _mm256_fmadd_ps(unpack4(words[0]), _mm256_loadu_ps(x + j), first);
            second = _mm256_fmadd_ps(unpack4(words[1]), _mm256_loadu_ps(x + j + 8), second);
        }
    } else {
        for (std::size_t j = 0; j < group; j += 16, words += 4) {
            first = _mm256_fmadd_ps(unpack8(words), _mm256_loadu_ps(x + j), first);
            second = _mm256_fmadd_ps(unpack8(words + 2), _mm256_loadu_ps(x + j + 8), second);
        }
    }
    return horizontalSum(_mm256_add_ps(first, second));
}

// Rows a prompt's product dequantises at a time: a multiple of both the three- and
// two-row products, and even, so the rows a chunk hands to the single-row product
// are the same as ever.
constexpr std::size_t kBlockRows = 12;
constexpr std::size_t kBlockPairs = kBlockRows / 2;

inline float scaleValue(std::uint16_t raw, DType type) {
    return type == DType::BF16 ? bfloat16ToFloat(raw) : halfToFloat(raw);
}

// One row of 4-bit codes: the per-group products stay in vector registers and are
// scaled there, so each row needs a single horizontal sum.
SORVANE_AVX2 inline float rowDot4(const QuantisedMatrix& w, std::size_t r, const float* x, const float* sums) {
    const auto group = std::size_t(w.spec.groupSize);
    const std::size_t groups = w.groupsPerRow();
    const std::uint32_t* words = w.codes + r * w.wordsPerRow;
    const std::uint16_t* scales = w.scales + r * groups;
    const std::uint16_t* biases = w.biases + r * groups;
    __m256 acc = _mm256_setzero_ps();
    float biasTotal = 0.0f;
    for (std::size_t g = 0; g < groups; ++g) {
        __m256 first = _mm256_setzero_ps();
        __m256 second = _mm256_setzero_ps();
        for (std::size_t j = 0; j < group; j += 32, words += 4, x += 32) {
            first = _mm256_fmadd_ps(unpack4(words[0]), _mm256_loadu_ps(x), first);
            second = _mm256_fmadd_ps(unpack4(words[1]), _mm256_loadu_ps(x + 8), second);
            first = _mm256_fmadd_ps(unpack4(words[2]), _mm256_loadu_ps(x + 16), first);
            second = _mm256_fmadd_ps(unpack4(words[3]), _mm256_loadu_ps(x + 24), second);
        }
        acc = _mm256_fmadd_ps(_mm256_add_ps(first, second), _mm256_set1_ps(scaleValue(scales[g], w.scaleType)), acc);
        biasTotal += scaleValue(biases[g], w.scaleType) * sums[g];
    }
    return horizontalSum(acc) + biasTotal;
}

// Two rows against four inputs at once: each loaded vector feeds two or four
// products, where a plain dot product loads twice per product and the loads, not
// the arithmetic, set the pace of a long prompt. out[t * 2 + r].
SORVANE_AVX2 inline void dot4x2(const float* r0, const float* r1, const float* const x[4], std::size_t n, float* out) {
    __m256 acc[4][2];
    for (auto& row : acc) row[0] = row[1] = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 w0 = _mm256_loadu_ps(r0 + i);
        const __m256 w1 = _mm256_loadu_ps(r1 + i);
        for (int t = 0; t < 4; ++t) {
            const __m256 v = _mm256_loadu_ps(x[t] + i);
            acc[t][0] = _mm256_fmadd_ps(w0, v, acc[t][0]);
            acc[t][1] = _mm256_fmadd_ps(w1, v, acc[t][1]);
        }
    }
    for (int t = 0; t < 4; ++t) {
        float first = horizontalSum(acc[t][0]);
        float second = horizontalSum(acc[t][1]);
        for (std::size_t j = i; j < n; ++j) {
            first += r0[j] * x[t][j];
            second += r1[j] * x[t][j];
        }
        out[t * 2] = first;
        out[t * 2 + 1] = second;
    }
}

// Three rows against four inputs: twelve sums in registers, so each loaded
// vector feeds three or four products. Each sum runs exactly as in dot4x2.
// The sums of columns [begin, end) (multiples of eight) continue `acc`, so a
// caller can take the columns a cache-sized piece at a time and still get
// every bit of the one long sum.
SORVANE_AVX2 inline void dot4x3Columns(const float* const r[3], const float* const x[4], std::size_t begin,
                                       std::size_t end, __m256 acc[12]) {
    __m256 a[12];
    for (int k = 0; k < 12; ++k) a[k] = acc[k];
    for (std::size_t i = begin; i < end; i += 8) {
        const __m256 w0 = _mm256_loadu_ps(r[0] + i);
        const __m256 w1 = _mm256_loadu_ps(r[1] + i);
        const __m256 w2 = _mm256_loadu_ps(r[2] + i);
        for (int t = 0; t < 4; ++t) {
            const __m256 v = _mm256_loadu_ps(x[t] + i);
            a[t * 3] = _mm256_fmadd_ps(w0, v, a[t * 3]);
            a[t * 3 + 1] = _mm256_fmadd_ps(w1, v, a[t * 3 + 1]);
            a[t * 3 + 2] = _mm256_fmadd_ps(w2, v, a[t * 3 + 2]);
        }
    }
    for (int k = 0; k < 12; ++k) acc[k] = a[k];
}

// The end of the twelve sums: out[t * 3 + r].
SORVANE_AVX2 inline void finish4x3(const float* const r[3], const float* const x[4], std::size_t from, std::size_t n,
                                   const __m256 acc[12], float* out) {
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 3; ++k) {
            float total = horizontalSum(acc[t * 3 + k]);
            for (std::size_t j = from; j < n; ++j) total += r[k][j] * x[t][j];
            out[t * 3 + k] = total;
        }
    }
}

SORVANE_AVX2 inline float dot(const float* a, const float* b, std::size_t n) {
    __m256 first = _mm256_setzero_ps();
    __m256 second = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        first = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), first);
        second = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), second);
    }
    float total = horizontalSum(_mm256_add_ps(first, second));
    for (; i < n; ++i) {
        total += a[i] * b[i];
    }
    return total;
}

// dot() of three rows against one input, each sum as dot() runs it.
SORVANE_AVX2 inline void dot1x3(const float* const r[3], const float* x, std::size_t n, float* out) {
    __m256 first[3], second[3];
    for (int k = 0; k < 3; ++k) first[k] = second[k] = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 low = _mm256_loadu_ps(x + i);
        const __m256 high = _mm256_loadu_ps(x + i + 8);
        for (int k = 0; k < 3; ++k) {
            first[k] = _mm256_fmadd_ps(_mm256_loadu_ps(r[k] + i), low, first[k]);
            second[k] = _mm256_fmadd_ps(_mm256_loadu_ps(r[k] + i + 8), high, second[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        float total = horizontalSum(_mm256_add_ps(first[k], second[k]));
        for (std::size_t j = i; j < n; ++j) total += r[k][j] * x[j];
        out[k] = total;
    }
}

SORVANE_AVX2 void dequantiseRowAvx2(const QuantisedMatrix& w, std::size_t r, float* out) {
    const int bits = w.spec.bits;
    if (bits != 4 && bits != 8) {
        w.dequantiseRow(r, out);
        return;
    }
    const auto group = std::size_t(w.spec.groupSize);
    const std::uint32_t* words = w.codes + r * w.wordsPerRow;
    for (std::size_t g = 0; g < w.groupsPerRow(); ++g) {
        const __m256 s = _mm256_set1_ps(w.scale(r, g));
        const __m256 b = _mm256_set1_ps(w.bias(r, g));
        for (std::size_t j = 0; j < group; j += 8) {
            __m256 codes;
            if (bits == 4) {
                codes = unpack4(*words);
                words += 1;
            } else {
                codes = unpack8(words);
                words += 2;
            }
            _mm256_storeu_ps(out + g * group + j, _mm256_fmadd_ps(codes, s, b));
        }
    }
}

// Tokens [t, tokens) one at a time against the `count` dequantised rows of
// `block` (row-major), which are rows first, first + 1, ... of w.
SORVANE_AVX2 void singleTokens(const QuantisedMatrix& w, const float* block, std::size_t first, std::size_t count,
                               const float* x, std::size_t t, std::size_t tokens, float* y) {
    for (; t < tokens; ++t) {
        const float* input = x + t * w.columns;
        std::size_t i = 0;
        for (; i + 3 <= count; i += 3) {
            const float* rows[3] = {block + i * w.columns, block + (i + 1) * w.columns, block + (i + 2) * w.columns};
            float out[3];
            dot1x3(rows, input, w.columns, out);
            for (std::size_t r = 0; r < 3; ++r) y[t * w.rows + first + i + r] = out[r];
        }
        for (; i < count; ++i) {
            y[t * w.rows + first + i] = dot(block + i * w.columns, input, w.columns);
        }
    }
}

}  // namespace

SORVANE_AVX2 void gemvRowsAvx2(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) {
    const int bits = w.spec.bits;
    if (bits != 4 && bits != 8) {
        gemvRowsScalar(w, x, y, rowBegin, rowEnd);
        return;
    }
    const auto group = std::size_t(w.spec.groupSize);
    const std::size_t groups = w.groupsPerRow();
    const std::size_t wordsPerGroup = group * std::size_t(bits) / 32;
    std::vector<float> sums(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        __m256 acc = _mm256_setzero_ps();
        for (std::size_t j = 0; j < group; j += 8) {
            acc = _mm256_add_ps(acc, _mm256_loadu_ps(x + g * group + j));
        }
        sums[g] = horizontalSum(acc);
    }
    if (bits == 4) {
        for (std::size_t r = rowBegin; r < rowEnd; ++r) {
            y[r] = rowDot4(w, r, x, sums.data());
        }
        return;
    }
    for (std::size_t r = rowBegin; r < rowEnd; ++r) {
        const std::uint32_t* words = w.codes + r * w.wordsPerRow;
        float total = 0.0f;
        for (std::size_t g = 0; g < groups; ++g) {
            const float groupProduct = groupDot(bits, group, words + g * wordsPerGroup, x + g * group);
            total += w.scale(r, g) * groupProduct + w.bias(r, g) * sums[g];
        }
        y[r] = total;
    }
}

// Rows are dequantised a block at a time and every token is run against the block,
// so the inputs are read once per block rather than once per row.
SORVANE_AVX2 void gemmRowsAvx2(const QuantisedMatrix& w, const float* allInputs, std::size_t allTokens, float* allOutputs,
                               std::size_t rowBegin, std::size_t rowEnd, std::size_t tile) {
    constexpr std::size_t kColumnPiece = 512;
    std::vector<float> block(kBlockRows * w.columns);
    for (std::size_t first = rowBegin; first < rowEnd; first += kBlockRows) {
        const std::size_t count = std::min(kBlockRows, rowEnd - first);
        for (std::size_t i = 0; i < count; ++i) {
            dequantiseRowAvx2(w, first + i, block.data() + i * w.columns);
        }
        // The tokens a tile at a time, each grouped from its own first token, so a
        // block dequantised once serves every tile as a call per tile would.
        for (std::size_t start = 0; start < allTokens; start += tile) {
            const float* x = allInputs + start * w.columns;
            float* y = allOutputs + start * w.rows;
            const std::size_t tokens = std::min(tile, allTokens - start);
            std::size_t t = 0;
            for (; t + 4 <= tokens; t += 4) {
                const float* inputs[4] = {x + t * w.columns, x + (t + 1) * w.columns, x + (t + 2) * w.columns,
                                          x + (t + 3) * w.columns};
                // Rows go by three and two; an odd last row goes to the single-row
                // product, as it always has, so every result keeps its bits. The
                // triples run over the columns a piece at a time, so the four inputs
                // and the block's rows of that piece stay in the first-level cache.
                const std::size_t paired = count - count % 2;
                std::size_t i = 0;
                std::size_t triples = 0;
                while (paired - i >= 3 && paired - i != 4) {
                    i += 3;
                    ++triples;
                }
                const std::size_t whole = w.columns - w.columns % 8;
                __m256 acc[kBlockRows / 3][12];
                for (std::size_t k = 0; k < triples; ++k) {
                    for (auto& sum : acc[k]) sum = _mm256_setzero_ps();
                }
                for (std::size_t begin = 0; begin < whole; begin += kColumnPiece) {
                    const std::size_t end = std::min(whole, begin + kColumnPiece);
                    for (std::size_t k = 0; k < triples; ++k) {
                        const float* rows[3] = {block.data() + 3 * k * w.columns, block.data() + (3 * k + 1) * w.columns,
                                                block.data() + (3 * k + 2) * w.columns};
                        dot4x3Columns(rows, inputs, begin, end, acc[k]);
                    }
                }
                for (std::size_t k = 0; k < triples; ++k) {
                    const float* rows[3] = {block.data() + 3 * k * w.columns, block.data() + (3 * k + 1) * w.columns,
                                            block.data() + (3 * k + 2) * w.columns};
                    float out[12];
                    finish4x3(rows, inputs, whole, w.columns, acc[k], out);
                    for (std::size_t t4 = 0; t4 < 4; ++t4) {
                        for (std::size_t r = 0; r < 3; ++r) y[(t + t4) * w.rows + first + 3 * k + r] = out[t4 * 3 + r];
                    }
                }
                for (; i + 2 <= paired; i += 2) {
                    float out[8];
                    dot4x2(block.data() + i * w.columns, block.data() + (i + 1) * w.columns, inputs, w.columns, out);
                    for (std::size_t k = 0; k < 4; ++k) {
                        y[(t + k) * w.rows + first + i] = out[k * 2];
                        y[(t + k) * w.rows + first + i + 1] = out[k * 2 + 1];
                    }
                }
                for (; i < count; ++i) {
                    for (std::size_t k = 0; k < 4; ++k) {
                        y[(t + k) * w.rows + first + i] = dot(block.data() + i * w.columns, inputs[k], w.columns);
                    }
                }
            }
            singleTokens(w, block.data(), first, count, x, t, tokens, y);
        }
    }
}

// The same products of a prompt with 512-bit registers: each holds the eight
// running sums of two rows for one token, so an instruction does the work of two
// while every lane adds exactly what its 256-bit counterpart adds, in the same
// order. Rows are dequantised in pairs, the eight columns of both rows side by
// side, and each token's eight inputs are read into both halves.
#define SORVANE_AVX512 __attribute__((target("avx512f,avx2,fma")))
// GCC 12 takes the undefined upper lanes its own broadcast and extract
// intrinsics start from for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// Pairs of rows and tokens whose sums stay in registers together (24 of 32).
constexpr std::size_t kPairGroup = 3;
constexpr std::size_t kTokenGroup = 8;
constexpr std::size_t kWideFromTokens = 16;

// Sums of `P` row pairs and `T` tokens over the eight-column chunks [begin, end),
// continuing `acc` [P][T].
template <std::size_t P, std::size_t T>
SORVANE_AVX512 inline void pairProducts(const float* pairs, std::size_t chunks, const float* const x[T],
                                        std::size_t begin, std::size_t end, __m512* acc) {
    __m512 a[P * T];
    for (std::size_t k = 0; k < P * T; ++k) a[k] = acc[k];
    for (std::size_t c = begin; c < end; ++c) {
        __m512 w[P];
        for (std::size_t p = 0; p < P; ++p) w[p] = _mm512_loadu_ps(pairs + (p * chunks + c) * 16);
        for (std::size_t t = 0; t < T; ++t) {
            const __m512 v = _mm512_castpd_ps(_mm512_broadcast_f64x4(_mm256_castps_pd(_mm256_loadu_ps(x[t] + c * 8))));
            for (std::size_t p = 0; p < P; ++p) a[p * T + t] = _mm512_fmadd_ps(w[p], v, a[p * T + t]);
        }
    }
    for (std::size_t k = 0; k < P * T; ++k) acc[k] = a[k];
}

// Tokens [t, t + T) against `pairCount` row pairs starting at row `first`; every
// sum ends as the 256-bit kernel ends it.
template <std::size_t T>
SORVANE_AVX512 void pairedTokens(const QuantisedMatrix& w, const float* pairs, std::size_t pairCount,
                                 const float* x, std::size_t t, float* y, std::size_t first) {
    constexpr std::size_t kColumnPiece = 512;
    const std::size_t chunks = w.columns / 8;
    const float* inputs[T];
    for (std::size_t k = 0; k < T; ++k) inputs[k] = x + (t + k) * w.columns;
    __m512 acc[kBlockPairs][T];
    for (std::size_t p = 0; p < pairCount; ++p) {
        for (auto& sum : acc[p]) sum = _mm512_setzero_ps();
    }
    for (std::size_t begin = 0; begin < chunks; begin += kColumnPiece / 8) {
        const std::size_t end = std::min(chunks, begin + kColumnPiece / 8);
        std::size_t p = 0;
        for (; p + kPairGroup <= pairCount; p += kPairGroup) {
            pairProducts<kPairGroup, T>(pairs + p * chunks * 16, chunks, inputs, begin, end, acc[p]);
        }
        for (; p + 2 <= pairCount; p += 2) pairProducts<2, T>(pairs + p * chunks * 16, chunks, inputs, begin, end, acc[p]);
        for (; p < pairCount; ++p) pairProducts<1, T>(pairs + p * chunks * 16, chunks, inputs, begin, end, acc[p]);
    }
    for (std::size_t p = 0; p < pairCount; ++p) {
        for (std::size_t k = 0; k < T; ++k) {
            float* out = y + (t + k) * w.rows + first + 2 * p;
            out[0] = horizontalSum(_mm512_castps512_ps256(acc[p][k]));
            out[1] = horizontalSum(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(acc[p][k]), 1)));
        }
    }
}

// How far ahead of its codes a decode product asks for the next ones.
constexpr std::size_t kPrefetchBytes = 1024;

// Where the wide decode kernel keeps each code of a block of sixteen: lane k holds
// column pi(k) = (k % 2) * 8 + k / 2. A block's eight bytes broadcast to every
// 64-bit lane put its low word in the even lanes and its high word in the odd
// ones, so one shift by 4 * (k / 2) brings each lane's code to its low bits, and
// a permute that reads only those bits looks its value up. The inputs are laid
// out in the same order once per call.
SORVANE_AVX512 inline __m512i laneColumns() {
    return _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
}

// One row of 4-bit codes as rowDot4 takes it, sixteen columns an instruction. Lane
// k runs the sums rowDot4 runs for column pi(k) of every block (its first sums
// for the low eight columns, its second ones for the high eight), the same
// products added in the same order: lanes 2m and 2m + 1 hold rowDot4's two sums of
// lane m, added where it adds them. `laid` holds the inputs in lane order, and
// `scales` and `biases` the row's values as floats.
template <std::size_t Blocks>
SORVANE_AVX512 inline float rowDot4Wide(const std::uint32_t* words, std::size_t groups, const float* laid,
                                        const float* scales, const float* biases, const float* sums) {
    const __m512i shifts = _mm512_setr_epi32(0, 0, 4, 4, 8, 8, 12, 12, 16, 16, 20, 20, 24, 24, 28, 28);
    const __m512 values = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512 acc = _mm512_setzero_ps();
    float biasTotal = 0.0f;
    for (std::size_t g = 0; g < groups; ++g, words += Blocks * 2, laid += Blocks * 16) {
        _mm_prefetch(reinterpret_cast<const char*>(words) + kPrefetchBytes, _MM_HINT_T0);
        __m512 both = _mm512_setzero_ps();
        for (std::size_t b = 0; b < Blocks; ++b) {
            std::uint64_t block;
            std::memcpy(&block, words + 2 * b, sizeof block);
            const __m512i codes = _mm512_srlv_epi32(_mm512_set1_epi64(std::int64_t(block)), shifts);
            both = _mm512_fmadd_ps(_mm512_permutexvar_ps(codes, values), _mm512_loadu_ps(laid + 16 * b), both);
        }
        const __m512 pairs = _mm512_add_ps(both, _mm512_permute_ps(both, 0xb1));
        acc = _mm512_fmadd_ps(pairs, _mm512_set1_ps(scales[g]), acc);
        biasTotal += biases[g] * sums[g];
    }
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 2, 4, 6, 8, 10, 12, 14);
    return horizontalSum(_mm512_castps512_ps256(_mm512_permutexvar_ps(even, acc))) + biasTotal;
}

// A row's scales or biases as floats (the conversion is exact either way).
SORVANE_AVX512 void widenScales(const std::uint16_t* raw, std::size_t count, DType type, float* out) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
        const __m512 wide = type == DType::BF16
                                ? _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(halves), 16))
                                : _mm512_cvtph_ps(halves);
        _mm512_storeu_ps(out + i, wide);
    }
    for (; i < count; ++i) out[i] = scaleValue(raw[i], type);
}

}  // namespace

SORVANE_AVX512 void gemvRowsAvx512(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin,
                                   std::size_t rowEnd) {
    if (w.spec.bits != 4 || w.spec.groupSize % 32 != 0 || w.spec.groupSize > 128) {
        gemvRowsAvx2(w, x, y, rowBegin, rowEnd);
        return;
    }
    const auto group = std::size_t(w.spec.groupSize);
    const std::size_t groups = w.groupsPerRow();
    // The groups' input sums exactly as the 256-bit kernel takes them, the inputs in
    // the kernel's lane order, and room for a row's scales and biases.
    std::vector<float> scratch(groups * 3 + w.columns);
    float* sums = scratch.data();
    float* scales = sums + groups;
    float* biases = scales + groups;
    float* laid = biases + groups;
    for (std::size_t g = 0; g < groups; ++g) {
        __m256 acc = _mm256_setzero_ps();
        for (std::size_t j = 0; j < group; j += 8) acc = _mm256_add_ps(acc, _mm256_loadu_ps(x + g * group + j));
        sums[g] = horizontalSum(acc);
    }
    const __m512i columns = laneColumns();
    for (std::size_t c = 0; c < w.columns; c += 16) {
        _mm512_storeu_ps(laid + c, _mm512_permutexvar_ps(columns, _mm512_loadu_ps(x + c)));
    }
    for (std::size_t r = rowBegin; r < rowEnd; ++r) {
        widenScales(w.scales + r * groups, groups, w.scaleType, scales);
        widenScales(w.biases + r * groups, groups, w.scaleType, biases);
        const std::uint32_t* words = w.codes + r * w.wordsPerRow;
        switch (group) {
        case 32: y[r] = rowDot4Wide<2>(words, groups, laid, scales, biases, sums); break;
        case 64: y[r] = rowDot4Wide<4>(words, groups, laid, scales, biases, sums); break;
        default: y[r] = rowDot4Wide<8>(words, groups, laid, scales, biases, sums); break;
        }
    }
}

SORVANE_AVX512 void gemmRowsAvx512(const QuantisedMatrix& w, const float* allInputs, std::size_t allTokens,
                                   float* allOutputs, std::size_t rowBegin, std::size_t rowEnd, std::size_t tile) {
    // Whole eight-column chunks only: a row's last few columns are added one by
    // one after its sums, which stays with the 256-bit kernel. So do a few tokens,
    // where dequantising and pairing the rows outweighs the faster sums.
    if (w.columns % 8 != 0 || std::min(tile, allTokens) < kWideFromTokens) {
        gemmRowsAvx2(w, allInputs, allTokens, allOutputs, rowBegin, rowEnd, tile);
        return;
    }
    // The same blocks as the 256-bit kernel: within each, the paired rows of every
    // group of four tokens take the 512-bit sums, and what the 256-bit kernel takes
    // with other sums (an odd last row, the tokens after the last four) it still
    // takes here, with its own code.
    const std::size_t chunks = w.columns / 8;
    std::vector<float> pairs(kBlockRows * w.columns);
    std::vector<float> block(kBlockRows * w.columns);
    for (std::size_t first = rowBegin; first < rowEnd; first += kBlockRows) {
        const std::size_t count = std::min(kBlockRows, rowEnd - first);
        const std::size_t pairCount = count / 2;
        for (std::size_t i = 0; i < count; ++i) {
            float* row = block.data() + i * w.columns;
            dequantiseRowAvx2(w, first + i, row);
            if (i >= 2 * pairCount) continue;
            float* pair = pairs.data() + (i / 2) * chunks * 16 + (i % 2) * 8;
            for (std::size_t c = 0; c < chunks; ++c) _mm256_storeu_ps(pair + c * 16, _mm256_loadu_ps(row + c * 8));
        }
        for (std::size_t start = 0; start < allTokens; start += tile) {
            const float* x = allInputs + start * w.columns;
            float* y = allOutputs + start * w.rows;
            const std::size_t tokens = std::min(tile, allTokens - start);
            const std::size_t grouped = tokens - tokens % 4;
            std::size_t t = 0;
            for (; t + kTokenGroup <= grouped; t += kTokenGroup) {
                pairedTokens<kTokenGroup>(w, pairs.data(), pairCount, x, t, y, first);
            }
            for (; t < grouped; t += 4) pairedTokens<4>(w, pairs.data(), pairCount, x, t, y, first);
            if (count % 2 != 0) {
                // An odd last row: the single-row product for every grouped token.
                const float* row = block.data() + (count - 1) * w.columns;
                for (std::size_t k = 0; k < grouped; ++k) {
                    y[k * w.rows + first + count - 1] = dot(row, x + k * w.columns, w.columns);
                }
            }
            // The last tokens, as the 256-bit kernel runs them on this block.
            singleTokens(w, block.data(), first, count, x, grouped, tokens, y);
        }
    }
}

#pragma GCC diagnostic pop

}  // namespace sorvane::workspace::engine::detail

#else

namespace sorvane::workspace::engine::detail {

void gemvRowsAvx2(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) {
    gemvRowsScalar(w, x, y, rowBegin, rowEnd);
}

void gemmRowsAvx2(const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
                  std::size_t rowEnd, std::size_t tile) {
    for (std::size_t start = 0; start < tokens; start += tile) {
        gemmRowsScalar(w, x + start * w.columns, std::min(tile, tokens - start), y + start * w.rows, rowBegin, rowEnd);
    }
}

void gemmRowsAvx512(const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
                    std::size_t rowEnd, std::size_t tile) {
    gemmRowsAvx2(w, x, tokens, y, rowBegin, rowEnd, tile);
}

void gemvRowsAvx512(const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) {
    gemvRowsScalar(w, x, y, rowBegin, rowEnd);
}

}  // namespace sorvane::workspace::engine::detail

#endif
