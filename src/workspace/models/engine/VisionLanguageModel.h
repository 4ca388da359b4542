#pragma once

#include "workspace/models/engine/Qwen3Model.h"
#include "workspace/models/engine/Qwen3VLConfig.h"
#include "workspace/models/engine/Qwen3VisionModel.h"
#include "workspace/models/engine/ThreadPool.h"
#include "workspace/models/engine/Tokenizer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <vector>

namespace sorvane::workspace::engine {

/// A loaded Qwen3-VL model: its decoder (tensors under "language_model."), its
/// vision tower, the tokenizer and the threads that run them. Shared by the
/// jobs of one runtime, one job at a time.
struct VisionLanguageModel {
    Qwen3VLConfig config;
    std::shared_ptr<const Qwen3Model> decoder;
    std::shared_ptr<const Qwen3VisionModel> vision;
    std::shared_ptr<const Tokenizer> tokenizer;
    std::shared_ptr<ThreadPool> pool;
    std::vector<std::int32_t> stopIds;  // sorted

    /// Reads config.json, preprocessor_config.json, the weights and the tokenizer
    /// of `folder`; `threads` as for LanguageModel. Throws EngineError naming the
    /// file at fault, or what `loadTokenizer` threw.
    static std::shared_ptr<VisionLanguageModel> load(const std::filesystem::path& folder,
                                                     const TokenizerLoader& loadTokenizer, std::size_t threads);
};

/// A prompt whose image pad has become one pad per merged vision token, with the
/// (temporal, height, width) rotary position of every token: text counts on from
/// the largest position before it, the picture's tokens sit on their grid.
struct MultimodalPrompt {
    std::vector<std::int32_t> ids;
    std::vector<std::array<std::int32_t, 3>> positions;
    std::size_t firstImageToken = 0;
    std::size_t imageTokens = 0;
    /// The position of the token after the prompt.
    std::int32_t nextPosition = 0;
};

/// Expands the single `imageTokenId` of `ids` for a picture of `grid` patches
/// merged `mergeSize` by `mergeSize`. Throws EngineError(ShapeMismatch) unless
/// the prompt holds exactly one image pad.
MultimodalPrompt expandImagePad(const std::vector<std::int32_t>& ids, std::int32_t imageTokenId, const PatchGrid& grid,
                                std::size_t mergeSize);

/// The decoder's rotary table for `positions`: each frequency follows the
/// temporal, height or width position as the config's sections say.
Qwen3Model::RotaryTable multimodalRotary(const Qwen3VLConfig& config,
                                         const std::vector<std::array<std::int32_t, 3>>& positions);

/// Runs the prompt through the decoder with the merged vision tokens in place of
/// the pads and the deep-stack features added after the first layers; returns
/// the logits of its last token and fills `cache`.
std::vector<float> multimodalPrefill(const VisionLanguageModel& model, const MultimodalPrompt& prompt,
                                     const VisionFeatures& features, KeyValueCache& cache, std::stop_token stop = {});

}  // namespace sorvane::workspace::engine
