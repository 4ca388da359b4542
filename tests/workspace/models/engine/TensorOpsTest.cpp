/*
 * Checks the numeric building blocks of the engine against hand-worked values and against slow
 * reference code. The first tests cover normalisation, softmax, gating, rotary positions and
 * attention on tiny inputs. Two further attention tests demand exact equality, one between batched
 * and single calls, the other with attendedAlone, which repeats the kernels' order of rounding.
 * The sampler tests compare Sampler with plainNucleusDraw, drawing from the same seed in step, so
 * a difference in ordering, cutoff or use of random values shows up as a different token.
 */
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/QuantKernels.h"
#include "workspace/models/engine/Sampler.h"
#include "workspace/models/engine/TensorOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <span>
#include <vector>

namespace sorvane::workspace::engine {
namespace {

TEST(TensorOpsTest, NormalisationsGiveTheirDefiningProperties) {
    std::vector<float> x{3, 4, 0, 0, -1, 1, -1, 1};
    const std::vector<float> weight{1, 2, 1, 1};
    // The two rows of four are normalised separately and in place. The weight multiplies
    // afterwards, so x[1] is 4 / 2.5 * 2 = 3.2, and the second row has rms 1 and keeps its values.
    rmsNorm(x.data(), 2, 4, weight.data(), 0.0f);
    // rms of (3, 4, 0, 0) is 2.5
    EXPECT_NEAR(x[0], 1.2f, 1e-6);
    EXPECT_NEAR(x[1], 3.2f, 1e-6);
    EXPECT_NEAR(x[4], -1.0f, 1e-6);

    std::vector<float> y{1, 2, 3, 4, 5, 5, 5, 5};
    // Row one has mean 2.5 and variance 1.25, giving -1.5 / 1.118 = -1.3416 for its first value.
    // In the constant row the variance is 0 and the epsilon keeps the divisor above zero.
    layerNorm(y.data(), 2, 4, 1e-5f);
    EXPECT_NEAR(std::accumulate(y.begin(), y.begin() + 4, 0.0f), 0.0f, 1e-5);
    EXPECT_NEAR(y[0], -1.3416f, 1e-3);
    EXPECT_EQ(y[5], 0.0f);  // a constant row becomes zeros, not NaN

    std::vector<float> z{3, 4, 0, 0};
    // The rows are (3, 4), of length 5, and (0, 0), which must stay zero instead of being divided
    // by its zero length.
    l2Normalise(z.data(), 2, 2);
    EXPECT_NEAR(z[0], 0.6f, 1e-6);
    EXPECT_NEAR(z[1], 0.8f, 1e-6);
    EXPECT_EQ(z[2], 0.0f);
}

TEST(TensorOpsTest, SoftmaxIsStableAndRespectsMasks) {
    const float inf = std::numeric_limits<float>::infinity();
    // exp(1000) overflows a float, so a direct softmax would give infinity over infinity; the
    // equal logits must still share the weight.
    std::vector<float> large{1000.0f, 1000.0f, -inf};
    softmax(large.data(), 3);
    EXPECT_FLOAT_EQ(large[0], 0.5f);
    EXPECT_EQ(large[2], 0.0f);
    // With every entry masked there is nothing to normalise, and the result must be zeros, not
    // NaN.
    std::vector<float> masked{-inf, -inf};
    softmax(masked.data(), 2);
    EXPECT_EQ(masked, (std::vector<float>{0, 0}));
    EXPECT_NEAR(silu(1.0f), 0.731059f, 1e-6);
    std::vector<float> gate{1.0f, -2.0f};
    // The result replaces the gate: silu(gate) times the other input, so 0.731059 * 2 = 1.462117
    // and -2 * 0.119203 * 1 = -0.238406.
    swiglu(gate.data(), std::vector<float>{2.0f, 1.0f}.data(), 2);
    EXPECT_NEAR(gate[0], 1.462117f, 1e-6);
    EXPECT_NEAR(gate[1], -0.238406f, 1e-6);
}

TEST(TensorOpsTest, RopeRotatesHalvesByPositionAndTheta) {
    // One head of 4: pairs (0, 2) and (1, 3), frequencies 1 and θ^-1/2.
    std::vector<float> x{1, 0, 0, 1, 1, 0, 0, 1};
    const std::vector<std::int32_t> positions{0, 3};
    // At position 3 pair (0, 2) holds (1, 0) and turns by 3 radians to (cos 3, sin 3). Pair (1, 3)
    // holds (0, 1) and turns by 3 * 100^-1/2 = 0.3, giving (-sin 0.3, cos 0.3).
    rope(x.data(), 2, 1, 4, positions, 100.0f);
    EXPECT_EQ(x[0], 1.0f);  // position 0 is unchanged
    EXPECT_EQ(x[3], 1.0f);
    EXPECT_NEAR(x[4], std::cos(3.0), 1e-6);
    EXPECT_NEAR(x[6], std::sin(3.0), 1e-6);
    EXPECT_NEAR(x[5], -std::sin(0.3), 1e-6);
    EXPECT_NEAR(x[7], std::cos(0.3), 1e-6);
}

TEST(TensorOpsTest, AttentionMasksCausallyAndPaddingAndSharesKeyHeads) {
    // Two query heads share one key head; values are one-hot per key position, so each
    // output is the attention weights themselves.
    AttentionShape shape;
    shape.queries = 3;
    shape.keys = 3;
    shape.queryHeads = 2;
    shape.keyHeads = 1;
    shape.headDim = 3;
    const std::vector<float> q(3 * 2 * 3, 0.0f);  // zero queries: uniform over visible keys
    std::vector<float> kv{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<float> out(q.size());
    // Output is laid out by query, then head, then dimension, so query i and head h start at (i *
    // 2 + h) * 3. The first query sees only key 0 under the causal mask.
    attention(shape, q.data(), kv.data(), kv.data(), out.data());
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_NEAR(out[6 + 0], 0.5f, 1e-6);  // query 1, head 0 sees keys 0 and 1
    EXPECT_NEAR(out[9 + 1], 0.5f, 1e-6);  // head 1 the same through the shared key head
    EXPECT_NEAR(out[12 + 2], 1.0f / 3.0f, 1e-6);

    shape.validKeys = 2;  // the last key is padding
    attention(shape, q.data(), kv.data(), kv.data(), out.data());
    EXPECT_NEAR(out[12 + 0], 0.5f, 1e-6);
    EXPECT_EQ(out[12 + 2], 0.0f);

    shape.causal = false;
    // SIZE_MAX lifts the padding limit set above, leaving the number of keys as the bound.
    shape.validKeys = SIZE_MAX;
    attention(shape, q.data(), kv.data(), kv.data(), out.data());
    EXPECT_NEAR(out[0 + 2], 1.0f / 3.0f, 1e-6);  // the first query now sees every key

    // A decode step: one new query after two cached keys.
    shape.causal = true;
    shape.queries = 1;
    // The offset makes this query the third position, so the causal mask lets it see keys 0 to 2.
    // Without it only key 0 would be visible.
    shape.queryOffset = 2;
    std::vector<float> q1{0, 0, 5, 0, 0, 0};  // head 0 leans to key 2
    attention(shape, q1.data(), kv.data(), kv.data(), out.data());
    EXPECT_GT(out[2], out[0]);
    EXPECT_NEAR(out[3], 1.0f / 3.0f, 1e-6);
}

TEST(TensorOpsTest, AttentionOverManyQueriesAndHeadsMatchesOneAtATimeBitForBit) {
    // More pairs than one block takes, several key heads, a head range that
    // starts inside a group, padding and both masks: each (query, head) must
    // come out exactly as when it is asked for alone.
    struct Case {
        const char* name;
        std::size_t queries, keys, queryHeads, keyHeads, offset, validKeys, headBegin, headEnd;
        bool causal;
    };
    // SIZE_MAX as headEnd means up to the last head. In the third case two query heads share each
    // key head, so the range 1 to 5 starts and ends in the middle of a pair.
    const std::vector<Case> cases = {
        {"a prompt", 40, 40, 8, 2, 0, SIZE_MAX, 0, SIZE_MAX, true},
        {"a prompt after a cache", 17, 60, 4, 4, 43, SIZE_MAX, 0, SIZE_MAX, true},
        {"heads from inside a group", 20, 20, 6, 3, 0, SIZE_MAX, 1, 5, true},
        {"padding, no mask", 33, 33, 4, 1, 0, 21, 0, SIZE_MAX, false},
    };
    const std::size_t headDim = 24;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> q(c.queries * c.queryHeads * headDim), k(c.keys * c.keyHeads * headDim),
            v(k.size());
        for (std::size_t i = 0; i < q.size(); ++i) q[i] = std::sin(float(i) * 0.37f);
        for (std::size_t i = 0; i < k.size(); ++i) {
            k[i] = std::cos(float(i) * 0.11f);
            v[i] = std::sin(float(i) * 0.05f + 1.0f);
        }
        AttentionShape shape{.queries = c.queries, .keys = c.keys, .queryHeads = c.queryHeads,
                             .keyHeads = c.keyHeads, .headDim = headDim, .queryOffset = c.offset,
                             .causal = c.causal, .validKeys = c.validKeys, .headBegin = c.headBegin,
                             .headEnd = c.headEnd};
        // Both buffers start at -7, so a head left out of the range compares equal when neither
        // run writes it.
        std::vector<float> together(q.size(), -7.0f);
        attention(shape, q.data(), k.data(), v.data(), together.data());
        std::vector<float> alone(q.size(), -7.0f);
        for (std::size_t i = 0; i < c.queries; ++i) {
            for (std::size_t h = c.headBegin; h < std::min(c.headEnd, c.queryHeads); ++h) {
                AttentionShape one = shape;
                one.queries = 1;
                // The offset moves with the row so the causal mask shows the same keys: row 4
                // after a cache of 43 still sees keys 0 to 47.
                one.queryOffset = c.offset + i;
                one.headBegin = h;
                one.headEnd = h + 1;
                // This is the start of the query's row, not of the head. The call keeps the full
                // head count and finds head h through headBegin, which also preserves the grouping
                // onto key heads.
                const std::size_t at = i * c.queryHeads * headDim;
                attention(one, q.data() + at, k.data(), v.data(), alone.data() + at);
            }
        }
        ASSERT_EQ(together, alone);
    }
}

// One (query, head) pair with the vector kernels' sums spelled out: eight running
// fused sums per score folded as ((l0 + l4) + (l1 + l5)) + ((l2 + l6) + (l3 + l7)),
// the softmax, then each output column's fused sum in key order.
std::vector<float> attendedAlone(const float* query, const float* keys, const float* values, std::size_t stride,
                                 std::size_t visible, std::size_t headDim) {
    // Computed in double and rounded to float once; scaling in another precision or order could
    // change the last bits.
    const auto scale = float(1.0 / std::sqrt(double(headDim)));
    std::vector<float> scores(visible);
    for (std::size_t j = 0; j < visible; ++j) {
        float lanes[8] = {};
        // Steps by eight and reads whole groups, so headDim must be a multiple of 8, as it is in
        // the callers' cases (32, 64 and 128).
        for (std::size_t d = 0; d < headDim; d += 8) {
            for (std::size_t l = 0; l < 8; ++l) lanes[l] = std::fma(query[d + l], keys[j * stride + d + l], lanes[l]);
        }
        // Float addition is not associative, so these brackets are part of the expected result and
        // must not be rearranged.
        const float total = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
        scores[j] = total * scale;
    }
    std::vector<float> out(headDim, 0.0f);
    // A query that sees no key yields zeros.
    if (visible == 0) return out;
    softmax(scores.data(), visible);
    for (std::size_t j = 0; j < visible; ++j) {
        for (std::size_t d = 0; d < headDim; ++d) out[d] = std::fma(scores[j], values[j * stride + d], out[d]);
    }
    return out;
}

TEST(TensorOpsTest, AttentionKeepsTheBitsOfItsSumsInEveryLayout) {
    // Stored vectors depend on these exact values: however the kernels block
    // pairs, keys and columns, each result is the sums taken in one fixed order.
    if (!isAvailable(KernelSet::Avx2)) GTEST_SKIP() << "the vector kernels need AVX2 and FMA";
    struct Case {
        const char* name;
        std::size_t queries, keys, queryHeads, keyHeads, headDim, offset, validKeys;
        bool causal, headMajor;
    };
    const std::vector<Case> cases = {
        {"a prompt, head-major cache", 37, 37, 8, 4, 128, 0, SIZE_MAX, true, true},
        {"a prompt after a cache", 21, 150, 4, 2, 64, 129, SIZE_MAX, true, true},
        {"a decode step", 1, 203, 16, 8, 128, 202, SIZE_MAX, true, true},
        {"positions after one another", 19, 19, 6, 2, 32, 0, SIZE_MAX, true, false},
        {"padding, no mask", 9, 70, 2, 1, 64, 0, 45, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> q(c.queries * c.queryHeads * c.headDim), k(c.keys * c.keyHeads * c.headDim), v(k.size());
        for (std::size_t i = 0; i < q.size(); ++i) q[i] = std::sin(float(i) * 0.37f) * 3.0f;
        for (std::size_t i = 0; i < k.size(); ++i) {
            k[i] = std::cos(float(i) * 0.11f);
            v[i] = std::sin(float(i) * 0.05f + 1.0f);
        }
        // Head-major storage keeps one head's positions together: in the first case keys are 128
        // floats apart and heads 37 * 128 = 4736. Otherwise the heads of one position lie side by
        // side: in the fourth case keys are 2 * 32 = 64 apart and heads 32.
        const std::size_t stride = c.headMajor ? c.headDim : c.keyHeads * c.headDim;
        const std::size_t headStride = c.headMajor ? c.keys * c.headDim : c.headDim;
        AttentionShape shape{.queries = c.queries, .keys = c.keys, .queryHeads = c.queryHeads,
                             .keyHeads = c.keyHeads, .headDim = c.headDim, .queryOffset = c.offset,
                             .causal = c.causal, .validKeys = c.validKeys, .keyStride = stride,
                             .keyHeadStride = headStride};
        std::vector<float> out(q.size(), -7.0f);
        attention(shape, q.data(), k.data(), v.data(), out.data());
        const std::size_t group = c.queryHeads / c.keyHeads;
        for (std::size_t i = 0; i < c.queries; ++i) {
            // The causal bound counts the query itself. The first row after the cache of 129 sees
            // 130 keys, while the unmasked padding case sees min(70, 45) = 45 for each row.
            const std::size_t visible =
                std::min(c.causal ? c.offset + i + 1 : c.keys, std::min(c.keys, c.validKeys));
            for (std::size_t h = 0; h < c.queryHeads; ++h) {
                const std::size_t at = (i * c.queryHeads + h) * c.headDim;
                // Neighbouring query heads share a key head: with 8 over 4 the group is 2, so
                // heads 0 and 1 both read key head 0.
                const std::size_t head = (h / group) * headStride;
                const auto expected =
                    attendedAlone(q.data() + at, k.data() + head, v.data() + head, stride, visible, c.headDim);
                ASSERT_EQ(std::vector<float>(out.begin() + std::ptrdiff_t(at),
                                             out.begin() + std::ptrdiff_t(at + c.headDim)),
                          expected)
                    << "query " << i << ", head " << h;
            }
        }
    }
}

TEST(TensorOpsTest, EmbeddingRowsRefuseIdsOutsideTheTable) {
    const std::vector<float> table{1, 2, 3, 4, 5, 6};
    const Linear embedding(DenseMatrix{3, 2, DType::F32, table.data()});
    std::vector<float> out(4);
    const std::vector<std::int32_t> ids{2, 0};
    embeddingRows(embedding, ids, out.data());
    EXPECT_EQ(out, (std::vector<float>{5, 6, 1, 2}));
    // 3 is the first id past the three rows, and -1 would turn into a huge index if it were only
    // converted to unsigned.
    for (std::int32_t bad : {3, -1}) {
        const std::vector<std::int32_t> outside{bad};
        EXPECT_THROW(embeddingRows(embedding, outside, out.data()), EngineError) << bad;
    }
}

TEST(SamplerTest, SeedTemperatureAndTopPDecideTheToken) {
    const std::vector<float> logits{1.0f, 3.0f, 2.9f, -5.0f};
    // Temperature 0 cannot serve as a divisor, so it has to select the largest logit directly. On
    // the next line token 1 alone already exceeds a top-p of 0.01, which leaves one candidate.
    EXPECT_EQ(Sampler({0.0f, 1.0f}, 1).sample(logits), 1);  // greedy
    EXPECT_EQ(Sampler({1.0f, 0.01f}, 1).sample(logits), 1);  // nucleus of one

    std::map<std::int32_t, int> counts;
    Sampler wide({1.0f, 1.0f}, 42);
    // Same options and seed, so the two samplers must agree draw by draw.
    Sampler again({1.0f, 1.0f}, 42);
    for (int i = 0; i < 400; ++i) {
        const auto token = wide.sample(logits);
        EXPECT_EQ(token, again.sample(logits));
        ++counts[token];
    }
    // At temperature 1 the shares are about 0.49, 0.44 and 0.07 for tokens 1, 2 and 0, or roughly
    // 196, 177 and 27 of 400 draws, well clear of these bounds.
    EXPECT_GT(counts[1], 100);
    EXPECT_GT(counts[2], 100);
    EXPECT_GT(counts[0], 0);

    // top-p 0.8 keeps tokens 1 and 2 only (their share is about 0.85).
    Sampler nucleus({1.0f, 0.8f}, 7);
    for (int i = 0; i < 200; ++i) {
        const auto token = nucleus.sample(logits);
        EXPECT_TRUE(token == 1 || token == 2) << token;
    }
}

// Nucleus sampling as plainly defined: a stable sort of the indices by descending
// logit, the weights summed in that order, the draw from the same splitmix64 stream.
std::int32_t plainNucleusDraw(std::span<const float> logits, SamplingOptions options, std::uint64_t& state) {
    // Needs at least one logit and a temperature other than zero, since order[0] is read and the
    // temperature divides.
    std::vector<std::int32_t> order(logits.size());
    std::iota(order.begin(), order.end(), 0);
    // Stability settles ties by index, and 0.0 and -0.0 compare equal, so they tie too.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return logits[a] > logits[b]; });
    const double largest = logits[std::size_t(order[0])];
    std::vector<double> weights(order.size());
    double total = 0.0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Subtracting the largest logit keeps the exponents at or below zero, so the top weight is
        // 1 and nothing overflows.
        weights[i] = std::exp((double(logits[std::size_t(order[i])]) - largest) / options.temperature);
        total += weights[i];
    }
    double kept = 0.0;
    std::size_t count = 0;
    // The token that reaches the threshold is kept, so there is at least one. With 500 equal
    // logits and a top-p of 0.5 the total is 500 and the loop stops at 250 tokens.
    while (count < order.size()) {
        kept += weights[count++];
        if (kept >= options.topP * total) break;
    }
    // The caller's state moves on by exactly one step per draw, which keeps it level with the
    // Sampler under test.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 53 bits give a fraction in [0, 1). Scaling it by the kept weight avoids
    // renormalising the weights.
    double draw = double(z >> 11) * 0x1.0p-53 * kept;
    for (std::size_t i = 0; i < count; ++i) {
        draw -= weights[i];
        if (draw < 0.0) return order[i];
    }
    // Reached only if rounding in the subtractions leaves the draw at or above zero; the last kept
    // token then takes it.
    return order[count - 1];
}

TEST(SamplerTest, DrawsFollowTheLogitsFromTheLargestDownWithTiesByIndex) {
    struct Case {
        const char* name;
        std::vector<float> logits;
        SamplingOptions options;
    };
    // The ties vector spreads 25 quarter steps over 3000 entries, 120 indices for each value, so
    // the cutoff can fall inside a run of equal logits.
    std::vector<float> vocabulary(8000), ties(3000), signs(4000);
    for (std::size_t i = 0; i < vocabulary.size(); ++i) vocabulary[i] = std::sin(float(i) * 12.9898f) * 9.0f;
    // Quarter steps between -3 and 3: every value is shared by many indices.
    for (std::size_t i = 0; i < ties.size(); ++i) ties[i] = float(int((i * 7919) % 25) - 12) * 0.25f;
    // Values of both signs and both zeros around a few large ones.
    for (std::size_t i = 0; i < signs.size(); ++i) {
        signs[i] = i % 3 == 0 ? 0.0f : i % 3 == 1 ? -0.0f : -float(i % 97) * 1e-3f;
    }
    // The equal pair must be ordered 77 before 1234. At temperature 0.3 each zero weighs only
    // exp(-2 / 0.3), about 0.0013, but the roughly 2700 zeros together outweigh the pair, so draws
    // often land in the long tied tail.
    signs[1234] = 2.0f;
    signs[77] = 2.0f;
    signs[3999] = -1e30f;
    const std::vector<Case> cases = {
        {"a vocabulary of distinct logits", vocabulary, {0.7f, 0.8f}},
        {"many equal logits", ties, {1.0f, 0.95f}},
        {"zeros of both signs", signs, {0.3f, 0.999f}},
        {"every logit equal", std::vector<float>(500, 1.5f), {0.7f, 0.5f}},
        {"one logit", {-4.0f}, {0.7f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint64_t seed : {1ull, 99ull}) {
            Sampler sampler(c.options, seed);
            // The reference starts from the same seed and carries its state across the 15 draws,
            // so a sampler that used up more or fewer random values would drift from it on later
            // draws.
            std::uint64_t state = seed;
            for (int draw = 0; draw < 15; ++draw) {
                ASSERT_EQ(sampler.sample(c.logits), plainNucleusDraw(c.logits, c.options, state)) << "draw " << draw;
            }
        }
    }
}

}  // namespace
}  // namespace sorvane::workspace::engine
