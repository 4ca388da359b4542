#pragma once

#include "tiny-models/ModelShape.h"
#include "tiny-models/WeightsWriter.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace sorvane::tools::tinymodels {

/// Weights of a generation model (untied head) whose next token depends only on
/// the current one: each (from, to) link makes `to` follow `from` with a logit
/// margin of tens, so sampling at ordinary temperatures follows the chain. The
/// attention and MLP outputs are zero, so the residual stream is the token's
/// embedding (random ±1 values). Throws std::invalid_argument when a token has
/// two successors or the shape is tied.
CraftedWeights replyChainWeights(const Qwen3Shape& shape, const std::vector<std::pair<std::int64_t, std::int64_t>>& links,
                                 std::uint64_t seed);

/// Weights of an embedding model whose last position holds its own token plus
/// the mean of the first half of every token up to it: zero query and key
/// projections give uniform causal attention, the value and output projections
/// copy. Texts that share characters share bytes, so their vectors point alike.
/// The embedding of `endOfText` is scaled down, so the token every text ends with
/// adds little of its own (an empty text still gets a direction). Needs a hidden size of keyValueHeads·headDim·2 and two
/// query heads per key head.
CraftedWeights bagOfTokensWeights(const Qwen3Shape& shape, std::int64_t endOfText, std::uint64_t seed);

}  // namespace sorvane::tools::tinymodels
