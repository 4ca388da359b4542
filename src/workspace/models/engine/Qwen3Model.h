#pragma once

#include "workspace/models/engine/KeyValueCache.h"
#include "workspace/models/engine/Linear.h"
#include "workspace/models/engine/ModelWeights.h"
#include "workspace/models/engine/QuantKernels.h"
#include "workspace/models/engine/Qwen3Config.h"
#include "workspace/models/engine/ThreadPool.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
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

    explicit Qwen3Model(const std::filesystem::path& folder);
    void run(ThreadPool& pool, std::span<const std::int32_t> ids, std::span<Segment> segments, std::vector<float>& x,
             std::stop_token stop) const;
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
