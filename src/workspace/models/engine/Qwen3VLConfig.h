#pragma once

#include "workspace/models/engine/Qwen3Config.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {

/// The vision tower of a Qwen3-VL model (config.json's vision_config).
struct Qwen3VisionConfig {
    std::size_t depth = 0;
    std::size_t hiddenSize = 0;
    std::size_t intermediateSize = 0;
    std::size_t heads = 0;
    std::size_t inChannels = 3;
    std::size_t patchSize = 0;
    std::size_t temporalPatchSize = 0;
    std::size_t spatialMergeSize = 0;
    std::size_t outHiddenSize = 0;
    /// Learned positions: a square grid of this many entries.
    std::size_t positionEmbeddings = 0;
    /// Blocks whose output also feeds the decoder's first layers, in order.
    std::vector<std::size_t> deepstackLayers;
    /// The block MLP's activation: the tanh GELU ("gelu_pytorch_tanh") or the exact one.
    bool tanhGelu = true;

    std::size_t headDim() const { return hiddenSize / heads; }
    std::size_t gridPerSide() const;
};

/// How pictures become the vision tower's input (preprocessor_config.json).
struct ImagePreprocessing {
    std::size_t patchSize = 0;
    std::size_t temporalPatchSize = 0;
    std::size_t mergeSize = 0;
    std::array<float, 3> mean{};
    std::array<float, 3> std{};
    float rescaleFactor = 1.0f / 255.0f;
};

/// A Qwen3-VL model's config.json and preprocessor_config.json.
struct Qwen3VLConfig {
    Qwen3Config text;
    /// How many of the decoder's rotary frequencies follow the temporal, height
    /// and width positions; they add up to half a head.
    std::array<std::size_t, 3> mropeSection{};
    /// Frequencies take turns t, h, w (true), or come in three runs.
    bool mropeInterleaved = false;
    std::int32_t imageTokenId = 0;
    Qwen3VisionConfig vision;
    ImagePreprocessing preprocessing;

    /// Throws EngineError(MalformedConfig) naming the file and the key at fault:
    /// missing or non-positive dimensions, rotary sections that do not fill half
    /// a head, deep-stack layers past the tower, or patch sizes on which the two
    /// files disagree.
    static Qwen3VLConfig fromJson(const nlohmann::json& config, const nlohmann::json& preprocessor);
};

}  // namespace sorvane::workspace::engine
