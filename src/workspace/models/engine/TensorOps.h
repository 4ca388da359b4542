#pragma once

#include "workspace/models/engine/Linear.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace sorvane::workspace::engine {

/// Rows of an embedding table (quantised or plain) for each id, into out [ids, columns].
/// Throws EngineError(ShapeMismatch) for an id outside the table.
void embeddingRows(const Linear& table, std::span<const std::int32_t> ids, float* out);

/// x ← x / rms(x) · weight over each of `rows` rows of `width` values.
void rmsNorm(float* x, std::size_t rows, std::size_t width, const float* weight, float epsilon);
/// x ← (x − mean) / sqrt(var + ε) per row, no scale or shift.
void layerNorm(float* x, std::size_t rows, std::size_t width, float epsilon);
/// x ← x / ‖x‖ per row (a zero row stays zero).
void l2Normalise(float* x, std::size_t rows, std::size_t width);
/// Numerically stable softmax in place; masked entries (−inf) get 0.
void softmax(float* x, std::size_t width);
float silu(float x);
/// gate ← silu(gate) · up.
void swiglu(float* gate, const float* up, std::size_t count);

/// Rotary positions on x [tokens, heads, headDim], rotating the two halves of each
/// head (the layout Qwen-family checkpoints use), angle position · θ^(−2i/headDim).
void rope(float* x, std::size_t tokens, std::size_t heads, std::size_t headDim, std::span<const std::int32_t> positions,
          float theta);
/// The cosines and sines rope() turns each position's pairs by, for rotateHalves:
/// [positions, headDim / 2] each.
void ropeAngles(std::span<const std::int32_t> positions, std::size_t headDim, float theta, float* cosine, float* sine);

/// Rotary positions from given angles: x [tokens, heads, headDim] turns the pair
/// (i, i + headDim/2) of every head of token t by the angle whose cosine and sine
/// are cosine/sine[t · headDim/2 + i].
void rotateHalves(float* x, std::size_t tokens, std::size_t heads, std::size_t headDim, const float* cosine,
                  const float* sine);
/// x ← layerNorm(x) · weight + bias per row.
void layerNormAffine(float* x, std::size_t rows, std::size_t width, const float* weight, const float* bias,
                     float epsilon);
/// The exact GELU, x · Φ(x).
float geluErf(float x);
/// The tanh approximation of GELU.
float geluTanh(float x);

/// Shapes of one attention call.
struct AttentionShape {
    std::size_t queries = 0;   // query positions
    std::size_t keys = 0;      // key positions (cache plus new)
    std::size_t queryHeads = 0;
    std::size_t keyHeads = 0;  // divides queryHeads; query head h reads key head h / (queryHeads / keyHeads)
    std::size_t headDim = 0;
    /// Query i sits at key position queryOffset + i and sees keys up to it when causal.
    std::size_t queryOffset = 0;
    bool causal = true;
    /// Keys at or past this position are padding and never attended; keys when unset.
    std::size_t validKeys = SIZE_MAX;
    /// Only query heads [headBegin, headEnd) are computed (so callers can split heads
    /// over threads); the other heads of `out` are left as they are.
    std::size_t headBegin = 0;
    std::size_t headEnd = SIZE_MAX;
    /// Floats from one position's key (and value) to the next within a key head;
    /// 0 means keyHeads · headDim (positions laid out one after another).
    std::size_t keyStride = 0;
    /// Floats from one key head to the next; 0 means headDim.
    std::size_t keyHeadStride = 0;
};

/// Scaled dot-product attention with grouped key/value heads.
/// q [queries, queryHeads, headDim], k and v [keys, keyHeads, headDim] (or as the
/// shape's strides lay them out), out like q.
/// A query with no visible key gets zeros.
void attention(const AttentionShape& shape, const float* q, const float* k, const float* v, float* out);

}  // namespace sorvane::workspace::engine
