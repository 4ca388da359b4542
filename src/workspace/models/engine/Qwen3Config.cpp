/*
 * Reads a model's config.json into decoder sizes and constants, and refuses values the engine
 * cannot run. Required sizes go through dimension and optional constants through number, which
 * falls back to the struct's own defaults. Relations between fields are checked once both are
 * read, so the model code can divide heads into groups and split a head into halves without
 * checking again.
 */
#include "workspace/models/engine/Qwen3Config.h"

#include "workspace/models/engine/EngineError.h"

#include <nlohmann/json.hpp>

namespace sorvane::workspace::engine {

namespace {

// Dimensions beyond this are no model this engine can hold in memory.
constexpr std::int64_t kLargestDimension = std::int64_t(1) << 24;

[[noreturn]] void fail(const std::string& file, const std::string& what) {
    throw EngineError(EngineErrorCode::MalformedConfig, file + ": " + what);
}

// A value such as 4096.0 is refused, as JSON stores it as a float. Unsigned values too big for
// int64 turn negative in the conversion and fail the range check.
std::size_t dimension(const nlohmann::json& config, const char* key, const std::string& file) {
    if (!config.contains(key) || !config[key].is_number_integer()) fail(file, std::string(key) + " is not an integer");
    const auto value = config[key].get<std::int64_t>();
    if (value <= 0 || value > kLargestDimension) fail(file, std::string(key) + " is out of range");
    return std::size_t(value);
}

// Missing and null both mean the fallback, unlike in dimension, where null is an error.
float number(const nlohmann::json& config, const char* key, float fallback, const std::string& file) {
    if (!config.contains(key) || config[key].is_null()) return fallback;
    if (!config[key].is_number()) fail(file, std::string(key) + " is not a number");
    const double value = config[key].get<double>();
    // Written as a negation so that NaN fails too.
    if (!(value > 0.0)) fail(file, std::string(key) + " must be positive");
    return float(value);
}

}  // namespace

Qwen3Config Qwen3Config::fromJson(const nlohmann::json& config, const std::string& file) {
    if (!config.is_object()) fail(file, "not a JSON object");
    if (config.contains("model_type") && config["model_type"] != "qwen3") {
        fail(file, "model_type is not qwen3");
    }
    Qwen3Config out;
    out.hiddenSize = dimension(config, "hidden_size", file);
    out.intermediateSize = dimension(config, "intermediate_size", file);
    out.layers = dimension(config, "num_hidden_layers", file);
    out.attentionHeads = dimension(config, "num_attention_heads", file);
    // Without the key, every query head has a key head of its own.
    out.keyValueHeads = config.contains("num_key_value_heads") ? dimension(config, "num_key_value_heads", file)
                                                               : out.attentionHeads;
    // An explicit head_dim need not equal hiddenSize / attentionHeads; without one, 1024 / 16
    // gives 64.
    out.headDim = config.contains("head_dim") ? dimension(config, "head_dim", file)
                                              : out.hiddenSize / out.attentionHeads;
    out.vocabularySize = dimension(config, "vocab_size", file);
    if (out.attentionHeads % out.keyValueHeads != 0) {
        fail(file, "num_attention_heads is not a multiple of num_key_value_heads");
    }
    // The rotary step works with headDim / 2 angles per token.
    if (out.headDim % 2 != 0) fail(file, "head_dim is odd");
    if (config.contains("tie_word_embeddings")) {
        if (!config["tie_word_embeddings"].is_boolean()) fail(file, "tie_word_embeddings is not a truth value");
        out.tieWordEmbeddings = config["tie_word_embeddings"].get<bool>();
    }
    out.ropeTheta = number(config, "rope_theta", out.ropeTheta, file);
    out.rmsNormEpsilon = number(config, "rms_norm_eps", out.rmsNormEpsilon, file);
    // Angles are worked out from ropeTheta alone, so a scaling rule must not be dropped silently.
    if (config.contains("rope_scaling") && !config["rope_scaling"].is_null()) {
        fail(file, "rope_scaling is not supported");
    }
    if (config.contains("eos_token_id")) {
        const auto& eos = config["eos_token_id"];
        auto add = [&](const nlohmann::json& id) {
            // The range check makes the narrowing to int32 below lossless. Ids keep their order
            // and duplicates stay; a null or missing key leaves the list empty.
            if (!id.is_number_integer() || id.get<std::int64_t>() < 0 || id.get<std::int64_t>() > INT32_MAX) {
                fail(file, "eos_token_id is not a token id");
            }
            out.eosTokenIds.push_back(std::int32_t(id.get<std::int64_t>()));
        };
        if (eos.is_array()) {
            for (const auto& id : eos) add(id);
        } else if (!eos.is_null()) {
            add(eos);
        }
    }
    return out;
}

}  // namespace sorvane::workspace::engine
