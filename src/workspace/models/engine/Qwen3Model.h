#pragma once

#include "workspace/models/engine/KeyValueCache.h"
#include "workspace/models/engine/Linear.h"
#include "workspace/models/engine/ModelWeights.h"
#include "workspace/models/engine/QuantKernels.h"
#include "workspace/models/engine/Qwen3Config.h"
#include "workspace/models/engine/ThreadPool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <stop_token>
#include <vector>

namespace sorvane::workspace::engine {

/// A Qwen3 decoder read from a model folder (config.json and its safetensors
/// files, which stay memory-mapped): the token embedding, blocks of RMSNorm,
/// grouped-query attention with RMSNorm on each query and key head and rotary
/// positions, RMSNorm and a SwiGLU MLP, each with its residual, then the final
/// RMSNorm and the output head (lm_head, or the embedding table when tied).
/// Immutable once loaded; one call at a time per pool.
class Qwen3Model {
public:
    /// Throws EngineError naming the file and the tensor or key at fault.
    static std::shared_ptr<const Qwen3Model> load(const std::filesystem::path& folder);
    /// The decoder inside a larger model's files: `config` as that model gives it
    /// and every tensor name after `prefix` ("language_model." for the decoder
    /// of a vision-language model).
    static std::shared_ptr<const Qwen3Model> load(const std::filesystem::path& folder, Qwen3Config config,
                                                  std::string prefix);

    const Qwen3Config& config() const { return config_; }

    /// What a pass hands back: the final-normed hidden states of the new tokens
    /// [tokens, hiddenSize] when asked for, and the logits of the last new token.
    struct Output {
        std::vector<float> hidden;
        std::vector<float> logits;
    };

    /// Runs `ids` at the positions after those in `cache` and appends their keys
    /// and values to it. Each new token sees the cached positions and the new
    /// ones up to itself. Throws EngineError(Cancelled) when `stop` is raised
    /// during the pass (the cache is then unusable), EngineError(ShapeMismatch)
    /// for an id outside the vocabulary.
    Output forward(ThreadPool& pool, std::span<const std::int32_t> ids, KeyValueCache& cache, bool wantHidden,
                   bool wantLogits, std::stop_token stop = {}) const;

    /// The cosine and sine of each token's rotary angles [tokens, headDim / 2],
    /// for positions that are not one running index (multimodal positions).
    struct RotaryTable {
        std::vector<float> cosine;
        std::vector<float> sine;
    };
    /// Called after each decoder layer with the residual stream [tokens, hiddenSize].
    using LayerHook = std::function<void(std::size_t layer, float* x)>;

    /// The embedding rows of `ids` [ids, hiddenSize]. Throws EngineError(ShapeMismatch)
    /// for an id outside the vocabulary.
    std::vector<float> embed(std::span<const std::int32_t> ids) const;

    /// As forward, from input embeddings `x` [tokens, hiddenSize] rotated by `rotary`,
    /// with `afterLayer` (when set) seeing the stream after each layer. Returns the
    /// logits of the last token.
    std::vector<float> forwardEmbeddings(ThreadPool& pool, std::vector<float> x, const RotaryTable& rotary,
                                         KeyValueCache& cache, const LayerHook& afterLayer,
                                         std::stop_token stop = {}) const;

    /// One pass over several sequences at once, each at positions 0… with its own
    /// length: no sequence sees another's tokens, and there is no padding, so a
    /// sequence's result does not depend on the others. Returns the final-normed
    /// hidden state of each sequence's last token [sequences, hiddenSize]; an empty
    /// sequence gives zeros.
    std::vector<float> lastHiddenStates(ThreadPool& pool, const std::vector<std::vector<std::int32_t>>& sequences) const;

    /// Bytes of weights one decoded token reads (every matrix once, the output
    /// head included).
    std::uint64_t weightBytesPerToken() const;

private:
    struct Layer {
        std::vector<float> inputNorm;
        std::vector<float> postAttentionNorm;
        std::vector<float> queryNorm;
        std::vector<float> keyNorm;
        Linear q, k, v, o, gate, up, down;
    };
    // A run of tokens of one sequence inside a pass.
    struct Segment {
        std::size_t begin = 0;  // first token of the pass
        std::size_t count = 0;
        KeyValueCache* cache = nullptr;
    };

    Qwen3Model(const std::filesystem::path& folder, Qwen3Config config, const std::string& prefix);
    // Runs the embedded tokens `x` of `segments` through every layer. Without
    // `rotary` each token turns by its position in its segment's sequence.
    void run(ThreadPool& pool, std::size_t tokens, std::span<Segment> segments, std::vector<float>& x,
             const RotaryTable* rotary, const LayerHook* afterLayer, std::stop_token stop) const;
    KeyValueCache emptyCache() const;

    Qwen3Config config_;
    ModelWeights weights_;
    KernelSet kernels_;
    Linear embedding_;
    Linear head_;
    std::vector<Layer> layers_;
    std::vector<float> finalNorm_;
};

}  // namespace sorvane::workspace::engine
