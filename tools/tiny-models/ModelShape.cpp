/*
 * Describes Qwen3 and Qwen3-VL models as data: which matrices and norms a shape implies, the JSON
 * configs that announce it, and the dimensions of the full-size models. The lists and the configs
 * are derived from the same shape struct, so a weights file and its config agree as long as both
 * are given the same shape. The vision-language config wraps the plain decoder config and moves
 * some of its keys to the outer level.
 */
#include "tiny-models/ModelShape.h"

namespace sorvane::tools::tinymodels {

// Rows are a linear's output width and columns its input width. Within a layer the modules are in
// alphabetical order, so a new one belongs at its sorted place.
std::vector<LinearPlan> quantisedMatrices(const Qwen3Shape& s) {
    std::vector<LinearPlan> out;
    out.push_back({"model.embed_tokens", s.vocabularySize, s.hiddenSize});
    // Queries and keys differ in width when key heads are shared: 4 heads of 16 give 64 query
    // rows, while 2 key-value heads give 32 key and value rows.
    const std::int64_t queries = s.attentionHeads * s.headDim;
    const std::int64_t keys = s.keyValueHeads * s.headDim;
    for (std::int64_t layer = 0; layer < s.layers; ++layer) {
        const std::string prefix = "model.layers." + std::to_string(layer) + ".";
        out.push_back({prefix + "mlp.down_proj", s.hiddenSize, s.intermediateSize});
        out.push_back({prefix + "mlp.gate_proj", s.intermediateSize, s.hiddenSize});
        out.push_back({prefix + "mlp.up_proj", s.intermediateSize, s.hiddenSize});
        out.push_back({prefix + "self_attn.k_proj", keys, s.hiddenSize});
        out.push_back({prefix + "self_attn.o_proj", s.hiddenSize, queries});
        out.push_back({prefix + "self_attn.q_proj", queries, s.hiddenSize});
        out.push_back({prefix + "self_attn.v_proj", keys, s.hiddenSize});
    }
    // A tied model computes its logits with the embedding table, so listing lm_head would plan a
    // matrix that its config says is not there.
    if (!s.tieWordEmbeddings) {
        out.push_back({"lm_head", s.vocabularySize, s.hiddenSize});
    }
    return out;
}

// Norms are vectors, planned as a single row whose columns give the length. The q and k norms work
// inside one head, so they have headDim entries, not the full projection width.
std::vector<LinearPlan> normVectors(const Qwen3Shape& s) {
    std::vector<LinearPlan> out;
    for (std::int64_t layer = 0; layer < s.layers; ++layer) {
        const std::string prefix = "model.layers." + std::to_string(layer) + ".";
        out.push_back({prefix + "input_layernorm", 1, s.hiddenSize});
        out.push_back({prefix + "post_attention_layernorm", 1, s.hiddenSize});
        out.push_back({prefix + "self_attn.k_norm", 1, s.headDim});
        out.push_back({prefix + "self_attn.q_norm", 1, s.headDim});
    }
    out.push_back({"model.norm", 1, s.hiddenSize});
    return out;
}

nlohmann::ordered_json qwen3Config(const Qwen3Shape& s, const engine::QuantisationSpec& spec) {
    // ordered_json keeps the order of insertion, so the keys appear in the file as they stand
    // here. head_dim is written out because it need not equal hidden_size / num_attention_heads.
    return {
        {"architectures", {"Qwen3ForCausalLM"}},
        {"attention_bias", false},
        {"attention_dropout", 0.0},
        {"bos_token_id", s.bosTokenId},
        {"eos_token_id", s.eosTokenId},
        {"head_dim", s.headDim},
        {"hidden_act", "silu"},
        {"hidden_size", s.hiddenSize},
        {"initializer_range", 0.02},
        {"intermediate_size", s.intermediateSize},
        {"max_position_embeddings", s.maxPositionEmbeddings},
        {"max_window_layers", s.layers},
        {"model_type", "qwen3"},
        {"num_attention_heads", s.attentionHeads},
        {"num_hidden_layers", s.layers},
        {"num_key_value_heads", s.keyValueHeads},
        {"quantization", {{"group_size", spec.groupSize}, {"bits", spec.bits}}},
        {"rms_norm_eps", 1e-06},
        {"rope_scaling", nullptr},
        {"rope_theta", s.ropeTheta},
        {"sliding_window", nullptr},
        {"tie_word_embeddings", s.tieWordEmbeddings},
        {"torch_dtype", "bfloat16"},
        {"use_cache", true},
        {"use_sliding_window", false},
        {"vocab_size", s.vocabularySize},
    };
}

// Starts from the decoder's own config, so a change in qwen3Config also reaches text_config here.
nlohmann::ordered_json qwen3VLConfig(const Qwen3VLShape& s, const engine::QuantisationSpec& spec) {
    auto text = qwen3Config(s.text, spec);
    // These two keys describe the whole model and are set again on the outer object below; left
    // in, they would appear twice, with the decoder's architecture name in the inner one.
    text.erase("quantization");
    text.erase("architectures");
    text["model_type"] = "qwen3_vl_text";
    // Replaces the null from qwen3Config. The sections share out the rotary frequencies of one
    // head, so they add up to headDim / 2: 24 + 20 + 20 = 64 for a headDim of 128, and 4 + 2 + 2 =
    // 8 for 16.
    text["rope_scaling"] = {{"mrope_interleaved", true}, {"mrope_section", s.mropeSection}, {"rope_type", "default"}};
    const auto& v = s.vision;
    // out_hidden_size is the decoder's hidden size, because the tower's output takes the place of
    // token embeddings. The video token has no field in the shape and is taken as the id after the
    // image token, for example 151656 after 151655.
    return {
        {"architectures", {"Qwen3VLForConditionalGeneration"}},
        {"image_token_id", s.imageTokenId},
        {"model_type", "qwen3_vl"},
        {"quantization", {{"group_size", spec.groupSize}, {"bits", spec.bits}}},
        {"text_config", text},
        {"tie_word_embeddings", s.text.tieWordEmbeddings},
        {"video_token_id", s.imageTokenId + 1},
        {"vision_config",
         {{"deepstack_visual_indexes", v.deepstackLayers},
          {"depth", v.depth},
          {"hidden_act", "gelu_pytorch_tanh"},
          {"hidden_size", v.hiddenSize},
          {"in_channels", 3},
          {"intermediate_size", v.intermediateSize},
          {"model_type", "qwen3_vl"},
          {"num_heads", v.heads},
          {"num_position_embeddings", v.positionEmbeddings},
          {"out_hidden_size", s.text.hiddenSize},
          {"patch_size", v.patchSize},
          {"spatial_merge_size", v.spatialMergeSize},
          {"temporal_patch_size", v.temporalPatchSize}}},
        {"vision_end_token_id", s.visionEndTokenId},
        {"vision_start_token_id", s.visionStartTokenId},
    };
}

nlohmann::ordered_json qwen3VLPreprocessorConfig(const Qwen3VLShape& s) {
    // The side in pixels of the square that becomes one decoder token after merging: 16 · 2 = 32.
    // shortest_edge is an area despite its key, here 32 · 32 · 64 = 65536 pixels, or 64 such
    // tokens.
    const std::int64_t side = s.vision.patchSize * s.vision.spatialMergeSize;
    // Rescaling by 1/255 and then applying mean and std 0.5 maps bytes to [-1, 1]: 0 gives (0 -
    // 0.5) / 0.5 = -1 and 255 gives 1.
    return {
        {"size", {{"longest_edge", 16777216}, {"shortest_edge", side * side * 64}}},
        {"patch_size", s.vision.patchSize},
        {"temporal_patch_size", s.vision.temporalPatchSize},
        {"merge_size", s.vision.spatialMergeSize},
        {"image_mean", {0.5, 0.5, 0.5}},
        {"image_std", {0.5, 0.5, 0.5}},
        {"rescale_factor", 1.0 / 255.0},
        {"image_processor_type", "Qwen2VLImageProcessorFast"},
        {"processor_class", "Qwen3VLProcessor"},
    };
}

Qwen3VLShape realVisionLanguageShape() {
    Qwen3VLShape shape;
    shape.text = Qwen3Shape{.hiddenSize = 2048, .intermediateSize = 6144, .layers = 28, .attentionHeads = 16,
                            .keyValueHeads = 8, .headDim = 128, .vocabularySize = 151936, .tieWordEmbeddings = true,
                            .ropeTheta = 5000000.0, .maxPositionEmbeddings = 262144, .bosTokenId = 151643,
                            .eosTokenId = 151645};
    shape.mropeSection = {24, 20, 20};
    // The deepstack entries are indexes of tower layers, so each must be below depth. The tower's
    // hidden size must divide by its heads: 1024 / 16 = 64.
    shape.vision = {.depth = 24, .hiddenSize = 1024, .intermediateSize = 4096, .heads = 16, .patchSize = 16,
                    .temporalPatchSize = 2, .spatialMergeSize = 2, .positionEmbeddings = 2304,
                    .deepstackLayers = {5, 11, 17}};
    shape.imageTokenId = 151655;
    shape.visionStartTokenId = 151652;
    shape.visionEndTokenId = 151653;
    return shape;
}

std::optional<Qwen3Shape> realShape(workspace::LocalModelRole role) {
    // The published configs of the catalog's models. With 4-bit codes in groups of
    // 64 and bf16 scales these give the catalog's model.safetensors sizes to within
    // the file's JSON header.
    switch (role) {
    // The heads span 16 · 128 = 2048 here, twice the hidden size, so headDim cannot be worked out
    // from the other fields. Start and end of text are the same token in this model.
    case workspace::LocalModelRole::textEmbedding:
        return Qwen3Shape{.hiddenSize = 1024, .intermediateSize = 3072, .layers = 28, .attentionHeads = 16,
                          .keyValueHeads = 8, .headDim = 128, .vocabularySize = 151669, .tieWordEmbeddings = true,
                          .ropeTheta = 1000000.0, .maxPositionEmbeddings = 32768, .bosTokenId = 151643,
                          .eosTokenId = 151643};
    case workspace::LocalModelRole::textSummary:
        return Qwen3Shape{.hiddenSize = 2048, .intermediateSize = 6144, .layers = 28, .attentionHeads = 16,
                          .keyValueHeads = 8, .headDim = 128, .vocabularySize = 151936, .tieWordEmbeddings = true,
                          .ropeTheta = 1000000.0, .maxPositionEmbeddings = 40960, .bosTokenId = 151643,
                          .eosTokenId = 151645};
    // The vision-language role also ends here, since its shape does not fit a Qwen3Shape;
    // realVisionLanguageShape gives it.
    default:
        return std::nullopt;
    }
}

}  // namespace sorvane::tools::tinymodels
