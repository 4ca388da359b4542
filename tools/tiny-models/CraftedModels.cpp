/*
 * Sets decoder weights by hand so that the model's output can be predicted from its input. Both
 * builders fill a map from module path to row-major values: seeded ±1 embeddings, zeros where a
 * block must stay silent, and norm weights of 1. One turns links between tokens into rows of the
 * output head, the other turns attention into a running mean. The same shape, arguments and seed
 * give the same weights.
 */
#include "tiny-models/CraftedModels.h"

#include "tiny-models/SeededRandom.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace sorvane::tools::tinymodels {

namespace {

std::vector<float> signs(std::size_t count, std::uint64_t seed) {
    SeededRandom random(seed);
    std::vector<float> out(count);
    for (auto& value : out) value = (random.next() >> 63) != 0 ? 1.0f : -1.0f;
    return out;
}

std::vector<float> zeros(std::int64_t rows, std::int64_t columns) {
    return std::vector<float>(std::size_t(rows * columns), 0.0f);
}

// Norm weights of 1, so the norms only rescale.
void unitNorms(const Qwen3Shape& shape, CraftedWeights& weights) {
    for (const auto& plan : normVectors(shape)) weights.values[plan.module] = std::vector<float>(std::size_t(plan.columns), 1.0f);
}

}  // namespace

CraftedWeights replyChainWeights(const Qwen3Shape& s, const std::vector<std::pair<std::int64_t, std::int64_t>>& links,
                                 std::uint64_t seed) {
    // A tied head would be the embedding table itself, leaving no room for rows that point at a
    // successor.
    if (s.tieWordEmbeddings) throw std::invalid_argument("a reply chain needs its own lm_head");
    CraftedWeights weights;
    const auto width = std::size_t(s.hiddenSize);
    const auto embedding = signs(std::size_t(s.vocabularySize) * width, seed);
    weights.values["model.embed_tokens"] = embedding;
    std::vector<float> head(embedding.size(), 0.0f);
    std::set<std::int64_t> seen;
    for (const auto& [from, to] : links) {
        // Two links may share a `to`, whose head row then sums both embeddings, but a repeated
        // `from` would give two tokens the same high logit. With width 64, a linked token scores
        // 64 · 1 = 64, while a row without links scores 0.
        if (!seen.insert(from).second) throw std::invalid_argument("token " + std::to_string(from) + " has two successors");
        for (std::size_t i = 0; i < width; ++i) head[std::size_t(to) * width + i] += embedding[std::size_t(from) * width + i];
    }
    weights.values["lm_head"] = head;
    for (std::int64_t layer = 0; layer < s.layers; ++layer) {
        const std::string prefix = "model.layers." + std::to_string(layer) + ".";
        // This is the last matrix of the attention block, as down_proj is of the MLP, so zeros
        // here cancel whatever the earlier projections hold.
        weights.values[prefix + "self_attn.o_proj"] = zeros(s.hiddenSize, s.attentionHeads * s.headDim);
        weights.values[prefix + "mlp.down_proj"] = zeros(s.hiddenSize, s.intermediateSize);
    }
    unitNorms(s, weights);
    return weights;
}

CraftedWeights bagOfTokensWeights(const Qwen3Shape& s, std::int64_t endOfText, std::uint64_t seed) {
    const std::int64_t keyWidth = s.keyValueHeads * s.headDim;
    if (s.hiddenSize != 2 * keyWidth || s.attentionHeads != 2 * s.keyValueHeads) {
        throw std::invalid_argument("the bag-of-tokens model needs hidden = 2 · kv width and two query heads per kv head");
    }
    CraftedWeights weights;
    auto embedding = signs(std::size_t(s.vocabularySize * s.hiddenSize), seed);
    for (std::int64_t i = 0; i < s.hiddenSize; ++i) embedding[std::size_t(endOfText * s.hiddenSize + i)] *= 0.05f;
    weights.values["model.embed_tokens"] = std::move(embedding);
    for (std::int64_t layer = 0; layer < s.layers; ++layer) {
        const std::string prefix = "model.layers." + std::to_string(layer) + ".";
        // Zero queries and keys score each visible position 0, so softmax gives n positions a
        // weight of 1/n each.
        weights.values[prefix + "self_attn.q_proj"] = zeros(s.attentionHeads * s.headDim, s.hiddenSize);
        weights.values[prefix + "self_attn.k_proj"] = zeros(keyWidth, s.hiddenSize);
        auto v = zeros(keyWidth, s.hiddenSize);
        // An identity in the left half: value i is input i, and the inputs from keyWidth on are
        // not read.
        for (std::int64_t r = 0; r < keyWidth; ++r) v[std::size_t(r * s.hiddenSize + r)] = 1.0f;
        weights.values[prefix + "self_attn.v_proj"] = v;
        // Query head 2k reads key head k; its output goes back to that head's
        // dimensions, the odd heads are dropped.
        const std::int64_t queryWidth = s.attentionHeads * s.headDim;
        auto o = zeros(s.hiddenSize, queryWidth);
        for (std::int64_t k = 0; k < s.keyValueHeads; ++k) {
            for (std::int64_t d = 0; d < s.headDim; ++d) {
                // With headDim 128, k = 1 and d = 3 this sets row 131, column 259. Rows from
                // keyWidth on stay zero, so that half of the residual keeps just the token's own
                // embedding.
                o[std::size_t((k * s.headDim + d) * queryWidth + (2 * k) * s.headDim + d)] = 1.0f;
            }
        }
        weights.values[prefix + "self_attn.o_proj"] = o;
        weights.values[prefix + "mlp.down_proj"] = zeros(s.hiddenSize, s.intermediateSize);
    }
    unitNorms(s, weights);
    return weights;
}

}  // namespace sorvane::tools::tinymodels
