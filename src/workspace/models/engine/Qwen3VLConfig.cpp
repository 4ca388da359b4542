/*
 * Turns a vision-language model's two parsed JSON files into one checked configuration, failing
 * with MalformedConfig at the first value that breaks a rule. The small readers at the top check
 * presence, type and range before converting, so the later arithmetic works on bounded numbers.
 * The decoder's section is read first, because the rotary sections, the image token and the
 * tower's output width are then measured against it. The tower follows, and the preprocessing
 * sizes come last since they must agree with the tower's.
 */
#include "workspace/models/engine/Qwen3VLConfig.h"

#include "workspace/models/engine/EngineError.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sorvane::workspace::engine {

namespace {

constexpr const char* kConfig = "config.json";
constexpr const char* kPreprocessor = "preprocessor_config.json";
// The product of two accepted dimensions is at most 2^48, well inside a 64-bit size.
constexpr std::int64_t kLargestDimension = std::int64_t(1) << 24;

[[noreturn]] void fail(const std::string& file, const std::string& what) {
    throw EngineError(EngineErrorCode::MalformedConfig, std::string(file) + ": " + what);
}

// Requires an integer from 1 to kLargestDimension, so callers may divide by the result. A JSON
// 16.0 is refused as it is not stored as an integer, and an unsigned value too big for int64 turns
// negative in the conversion and fails the range check.
std::size_t dimension(const nlohmann::json& object, const char* key, const std::string& file) {
    if (!object.contains(key) || !object[key].is_number_integer()) fail(file, std::string(key) + " is not an integer");
    const auto value = object[key].get<std::int64_t>();
    if (value <= 0 || value > kLargestDimension) fail(file, std::string(key) + " is out of range");
    return std::size_t(value);
}

// Unlike dimension, accepts 0, which is a valid id. The upper bound keeps the narrowing to 32 bits
// exact.
std::int32_t tokenId(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_number_integer() || object[key].get<std::int64_t>() < 0 ||
        object[key].get<std::int64_t>() > INT32_MAX) {
        fail(kConfig, std::string(key) + " is not a token id");
    }
    return std::int32_t(object[key].get<std::int64_t>());
}

// The sign is tested after the conversion to float, so a positive number too small for a float,
// such as 1e-50, becomes 0 and is refused when `positive` is set.
std::array<float, 3> triple(const nlohmann::json& object, const char* key, bool positive) {
    if (!object.contains(key) || !object[key].is_array() || object[key].size() != 3) {
        fail(kPreprocessor, std::string(key) + " is not a list of three numbers");
    }
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!object[key][i].is_number()) fail(kPreprocessor, std::string(key) + " is not a list of three numbers");
        out[i] = object[key][i].get<float>();
        if (positive && !(out[i] > 0.0f)) fail(kPreprocessor, std::string(key) + " must be positive");
    }
    return out;
}

Qwen3VisionConfig visionConfig(const nlohmann::json& v) {
    const std::string file = std::string(kConfig) + " vision_config";
    if (!v.is_object()) fail(kConfig, "vision_config is not an object");
    Qwen3VisionConfig out;
    out.depth = dimension(v, "depth", file);
    out.hiddenSize = dimension(v, "hidden_size", file);
    out.intermediateSize = dimension(v, "intermediate_size", file);
    out.heads = dimension(v, "num_heads", file);
    out.inChannels = v.contains("in_channels") ? dimension(v, "in_channels", file) : 3;
    out.patchSize = dimension(v, "patch_size", file);
    out.temporalPatchSize = dimension(v, "temporal_patch_size", file);
    out.spatialMergeSize = dimension(v, "spatial_merge_size", file);
    out.outHiddenSize = dimension(v, "out_hidden_size", file);
    out.positionEmbeddings = dimension(v, "num_position_embeddings", file);
    if (out.inChannels != 3) fail(file, "in_channels must be 3");
    // Heads is at least 1 here, so the remainder is defined. The vision pass gives a quarter of
    // each head to rows and a quarter to columns: 1024 over 16 heads gives 64, with quarters of
    // 16.
    if (out.hiddenSize % out.heads != 0 || out.headDim() % 4 != 0) {
        fail(file, "hidden_size does not split into heads a multiple of four wide");
    }
    // The rounded root is squared again to find non-squares: 2304 gives 48 and passes, while 2300
    // also rounds to 48 and fails because 48 * 48 is 2304.
    if (out.gridPerSide() * out.gridPerSide() != out.positionEmbeddings) {
        fail(file, "num_position_embeddings is not a square");
    }
    if (v.contains("deepstack_visual_indexes")) {
        if (!v["deepstack_visual_indexes"].is_array()) fail(file, "deepstack_visual_indexes is not a list");
        // The listed order is kept, since an entry's place in the list selects its merger in the
        // vision model. A depth of 24 admits indexes 0 to 23.
        for (const auto& index : v["deepstack_visual_indexes"]) {
            if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
                std::size_t(index.get<std::int64_t>()) >= out.depth) {
                fail(file, "deepstack_visual_indexes names a block past the tower");
            }
            out.deepstackLayers.push_back(std::size_t(index.get<std::int64_t>()));
        }
    }
    std::string act = "gelu_pytorch_tanh";
    if (v.contains("hidden_act")) {
        if (!v["hidden_act"].is_string()) fail(file, "hidden_act is not a name");
        act = v["hidden_act"].get<std::string>();
    }
    if (act == "gelu_pytorch_tanh") {
        out.tanhGelu = true;
    } else if (act == "gelu") {
        out.tanhGelu = false;
    } else {
        fail(file, "hidden_act " + act + " is not supported");
    }
    return out;
}

}  // namespace

std::size_t Qwen3VisionConfig::gridPerSide() const {
    return std::size_t(std::llround(std::sqrt(double(positionEmbeddings))));
}

Qwen3VLConfig Qwen3VLConfig::fromJson(const nlohmann::json& config, const nlohmann::json& preprocessor) {
    if (!config.is_object()) fail(kConfig, "not a JSON object");
    if (!preprocessor.is_object()) fail(kPreprocessor, "not a JSON object");
    if (config.contains("model_type") && config["model_type"] != "qwen3_vl") fail(kConfig, "model_type is not qwen3_vl");
    if (!config.contains("text_config") || !config["text_config"].is_object()) fail(kConfig, "text_config is missing");
    Qwen3VLConfig out;

    // The decoder is a Qwen3 decoder apart from its rotary positions, read here.
    nlohmann::json text = config["text_config"];
    // Taken out of the copy before the erase below; the caller's config stays untouched. A missing
    // key gives null, which the object check further down refuses.
    nlohmann::json rope = text.value("rope_scaling", nlohmann::json());
    text.erase("rope_scaling");
    text.erase("model_type");
    // The decoder section's own setting wins; the outer one only fills a gap.
    if (!text.contains("tie_word_embeddings") && config.contains("tie_word_embeddings")) {
        text["tie_word_embeddings"] = config["tie_word_embeddings"];
    }
    out.text = Qwen3Config::fromJson(text, std::string(kConfig) + " text_config");
    if (!rope.is_object() || !rope.contains("mrope_section") || !rope["mrope_section"].is_array() ||
        rope["mrope_section"].size() != 3) {
        fail(kConfig, "text_config rope_scaling has no mrope_section of three sizes");
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& size = rope["mrope_section"][i];
        if (!size.is_number_integer() || size.get<std::int64_t>() < 0) fail(kConfig, "mrope_section is not sizes");
        out.mropeSection[i] = std::size_t(size.get<std::int64_t>());
        // Each within half a head, so neither the sum nor the checks below wrap round.
        if (out.mropeSection[i] > out.text.headDim / 2) {
            fail(kConfig, "mrope_section does not add up to half of head_dim");
        }
        total += out.mropeSection[i];
    }
    // With a headDim of 128, sections 24, 20 and 20 fill the 64 frequencies exactly.
    if (total != out.text.headDim / 2) fail(kConfig, "mrope_section does not add up to half of head_dim");
    if (rope.contains("mrope_interleaved")) {
        if (!rope["mrope_interleaved"].is_boolean()) fail(kConfig, "mrope_interleaved is not a truth value");
        out.mropeInterleaved = rope["mrope_interleaved"].get<bool>();
    }
    // Taking turns puts height at slots 1, 4, 7… and width at 2, 5, 8…, so the last of n slots is
    // 3n - 2 or 3n - 1 and must stay below total. For a total of 64, 20 height and 20 width slots
    // end at 58 and 59 and fit; 22 of either would not.
    if (out.mropeInterleaved && (out.mropeSection[1] * 3 > total + 1 || out.mropeSection[2] * 3 > total)) {
        fail(kConfig, "mrope_section does not interleave within half of head_dim");
    }
    out.imageTokenId = tokenId(config, "image_token_id");
    if (std::size_t(out.imageTokenId) >= out.text.vocabularySize) fail(kConfig, "image_token_id is past the vocabulary");

    if (!config.contains("vision_config")) fail(kConfig, "vision_config is missing");
    out.vision = visionConfig(config["vision_config"]);
    if (out.vision.outHiddenSize != out.text.hiddenSize) {
        fail(kConfig, "vision_config out_hidden_size differs from the decoder's hidden_size");
    }
    // Each listed block feeds one decoder layer, so there cannot be more entries than layers.
    if (out.vision.deepstackLayers.size() > out.text.layers) fail(kConfig, "more deep-stack layers than decoder layers");

    auto& p = out.preprocessing;
    p.patchSize = dimension(preprocessor, "patch_size", kPreprocessor);
    p.temporalPatchSize = dimension(preprocessor, "temporal_patch_size", kPreprocessor);
    p.mergeSize = dimension(preprocessor, "merge_size", kPreprocessor);
    p.mean = triple(preprocessor, "image_mean", false);
    p.std = triple(preprocessor, "image_std", true);
    if (preprocessor.contains("rescale_factor")) {
        if (!preprocessor["rescale_factor"].is_number()) fail(kPreprocessor, "rescale_factor is not a number");
        p.rescaleFactor = preprocessor["rescale_factor"].get<float>();
    }
    // A patch's length depends on these sizes: 3 channels, 2 frames and 16 by 16 pixels make 1536
    // values, but 14 by 14 makes 1176, which the patch embedding could not take.
    if (p.patchSize != out.vision.patchSize || p.temporalPatchSize != out.vision.temporalPatchSize ||
        p.mergeSize != out.vision.spatialMergeSize) {
        fail(kPreprocessor, "patch, temporal patch or merge size differs from config.json");
    }
    return out;
}

}  // namespace sorvane::workspace::engine
