#pragma once

#include "workspace/models/engine/Linear.h"
#include "workspace/models/engine/ModelWeights.h"
#include "workspace/models/engine/QuantKernels.h"
#include "workspace/models/engine/Qwen3VLConfig.h"
#include "workspace/models/engine/ThreadPool.h"
#include "workspace/models/engine/VisionImage.h"

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {

/// What the vision tower hands the decoder for one picture: the merged tokens
/// [patches / merge², outHiddenSize] that replace the image pads, and one
/// feature of the same shape per deep-stack layer, added to those positions
/// after the decoder's first layers.
struct VisionFeatures {
    std::vector<float> merged;
    std::vector<std::vector<float>> deepstack;
    std::size_t tokens = 0;
};

/// The Qwen3-VL vision tower read from a model folder: the patch embedding (a
/// convolution over temporal patch × patch × patch), learned positions
/// interpolated to the patch grid, blocks of LayerNorm, attention over all
/// patches with 2-D rotary positions and a GELU MLP, then the patch merger and
/// the deep-stack mergers. Tensors are found under "vision_tower." (the MLX
/// layout) or "model.visual."; linears may be quantised or plain. Immutable.
class Qwen3VisionModel {
public:
    /// Throws EngineError naming the file and the tensor at fault.
    static std::shared_ptr<const Qwen3VisionModel> load(const std::filesystem::path& folder, Qwen3VisionConfig config);

    const Qwen3VisionConfig& config() const { return config_; }

    /// The features of `patches` [grid.patches(), 3 · temporal · patch²] in
    /// imagePatches' order. Throws EngineError(Cancelled) when `stop` is raised,
    /// EngineError(ShapeMismatch) when the patches do not fit the grid.
    VisionFeatures forward(ThreadPool& pool, const std::vector<float>& patches, const PatchGrid& grid,
                           std::stop_token stop = {}) const;

private:
    struct Affine {
        Linear weight;
        std::vector<float> bias;
    };
    struct Norm {
        std::vector<float> weight;
        std::vector<float> bias;
    };
    struct Block {
        Norm norm1, norm2;
        Affine qkv, proj, fc1, fc2;
    };
    struct Merger {
        Norm norm;  // over one patch, or over the merged patches (deep-stack mergers)
        Affine fc1, fc2;
        bool normAfterShuffle = false;
    };

    Qwen3VisionModel(const std::filesystem::path& folder, Qwen3VisionConfig config);
    Affine affine(const std::string& module, std::size_t rows, std::size_t columns) const;
    Norm norm(const std::string& module, std::size_t width) const;
    Merger merger(const std::string& module, bool normAfterShuffle) const;
    void apply(ThreadPool& pool, const Affine& layer, const float* x, std::size_t tokens, float* y,
               std::stop_token stop) const;
    std::vector<float> mergePatches(ThreadPool& pool, const Merger& merger, const std::vector<float>& x, std::size_t patches,
                             std::stop_token stop) const;
    std::vector<float> positionEmbeddings(const PatchGrid& grid) const;

    Qwen3VisionConfig config_;
    ModelWeights weights_;
    KernelSet kernels_;
    std::string prefix_;
    std::vector<float> patchWeights_;  // [hidden, 3 · temporal · patch²], patch layout order
    Linear patchEmbedding_;            // over patchWeights_
    std::vector<float> patchBias_;
    Linear positions_;                 // [gridPerSide², hidden]
    std::vector<Block> blocks_;
    Merger merger_;
    std::vector<Merger> deepstackMergers_;
};

}  // namespace sorvane::workspace::engine
