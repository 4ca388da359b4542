#pragma once

#include "workspace/models/LocalModelRole.h"
#include "workspace/models/engine/QuantisedMatrix.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::tools::tinymodels {

namespace engine = workspace::engine;

/// The dimensions of a Qwen3 decoder, as its config.json gives them.
struct Qwen3Shape {
    std::int64_t hiddenSize = 64;
    std::int64_t intermediateSize = 128;
    std::int64_t layers = 1;
    std::int64_t attentionHeads = 4;
    std::int64_t keyValueHeads = 2;
    std::int64_t headDim = 16;
    std::int64_t vocabularySize = 256;
    bool tieWordEmbeddings = true;
    double ropeTheta = 1000000.0;
    std::int64_t maxPositionEmbeddings = 40960;
    std::int64_t bosTokenId = 0;
    std::int64_t eosTokenId = 0;
};

/// The vision tower of a Qwen3-VL model, as its config.json gives it.
struct VisionTowerShape {
    std::int64_t depth = 2;
    std::int64_t hiddenSize = 32;
    std::int64_t intermediateSize = 64;
    std::int64_t heads = 2;
    std::int64_t patchSize = 16;
    std::int64_t temporalPatchSize = 2;
    std::int64_t spatialMergeSize = 2;
    std::int64_t positionEmbeddings = 16;
    std::vector<std::int64_t> deepstackLayers{0, 1};
};

/// A Qwen3-VL model: its decoder (outHiddenSize is the decoder's hidden size),
/// the decoder's rotary sections and the vision tower.
struct Qwen3VLShape {
    Qwen3Shape text;
    std::vector<std::int64_t> mropeSection{4, 2, 2};
    VisionTowerShape vision;
    std::int64_t imageTokenId = 0;
    std::int64_t visionStartTokenId = 0;
    std::int64_t visionEndTokenId = 0;
};

/// One linear (or the embedding table) of the decoder: `module` is the path
/// before ".weight", and the matrix is [rows, columns].
struct LinearPlan {
    std::string module;
    std::int64_t rows = 0;
    std::int64_t columns = 0;
};

/// Every quantised matrix of the decoder in file order: the embedding, each
/// layer's attention and MLP projections, and lm_head when it is not tied.
std::vector<LinearPlan> quantisedMatrices(const Qwen3Shape& shape);
/// Every norm weight: the per-layer norms, the q/k head norms and the final norm.
std::vector<LinearPlan> normVectors(const Qwen3Shape& shape);

/// The config.json of a Qwen3 model of this shape, quantised with `spec`.
nlohmann::ordered_json qwen3Config(const Qwen3Shape& shape, const engine::QuantisationSpec& spec);

/// The config.json of a Qwen3-VL model of this shape, quantised with `spec`.
nlohmann::ordered_json qwen3VLConfig(const Qwen3VLShape& shape, const engine::QuantisationSpec& spec);
/// Its preprocessor_config.json: mean and std 0.5, values rescaled by 1/255.
nlohmann::ordered_json qwen3VLPreprocessorConfig(const Qwen3VLShape& shape);

/// The published dimensions of the catalog's vision-language model (Qwen3-VL-2B).
Qwen3VLShape realVisionLanguageShape();

/// The published dimensions of a catalog role's model, or nothing for roles
/// whose model this generator does not build (the vision-language model).
std::optional<Qwen3Shape> realShape(workspace::LocalModelRole role);

}  // namespace sorvane::tools::tinymodels
