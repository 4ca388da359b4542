#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {

/// The decoder dimensions and constants of a Qwen3 model's config.json.
struct Qwen3Config {
    std::size_t hiddenSize = 0;
    std::size_t intermediateSize = 0;
    std::size_t layers = 0;
    std::size_t attentionHeads = 0;
    std::size_t keyValueHeads = 0;
    std::size_t headDim = 0;
    std::size_t vocabularySize = 0;
    bool tieWordEmbeddings = false;
    float ropeTheta = 1000000.0f;
    float rmsNormEpsilon = 1e-6f;
    /// `eos_token_id`, one id or a list.
    std::vector<std::int32_t> eosTokenIds;

    /// Throws EngineError(MalformedConfig) naming `file` and the key at fault: a
    /// missing or non-positive dimension, heads that do not group, an odd head size,
    /// or a model type other than qwen3.
    static Qwen3Config fromJson(const nlohmann::json& config, const std::string& file);
};

}  // namespace sorvane::workspace::engine
