/*
 * Loads a vision transformer's weights and runs image patches through it to produce features for a
 * language decoder. Construction finds the tower's name prefix first, since the later tensor
 * lookups build on it, and checks shapes against the configuration. A pass embeds the patches,
 * adds interpolated learned positions, then sends one residual stream through the blocks, where
 * attention stays within a frame. Mergers join each square of neighbouring patches into one token,
 * at chosen blocks and after the last. This relies on patches arriving in merge-block order, so
 * that each square is contiguous in memory.
 */
#include "workspace/models/engine/Qwen3VisionModel.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/HalfFloat.h"
#include "workspace/models/engine/ParallelLinear.h"
#include "workspace/models/engine/TensorOps.h"

#include <algorithm>
#include <cmath>

namespace sorvane::workspace::engine {

namespace {

constexpr float kNormEpsilon = 1e-6f;
constexpr double kVisionRopeTheta = 10000.0;

// Widens one element to float. Any type other than the three float formats throws, so quantized
// tensors cannot pass through here.
float valueAt(const TensorView& tensor, std::size_t i) {
    switch (tensor.dtype) {
    case DType::F32: return tensor.as<float>()[i];
    case DType::F16: return halfToFloat(tensor.as<std::uint16_t>()[i]);
    case DType::BF16: return bfloat16ToFloat(tensor.as<std::uint16_t>()[i]);
    default: throw EngineError(EngineErrorCode::MalformedWeights, "model weights: tensor " + tensor.name + " is not float");
    }
}

// Only the element count is compared, so a tensor of shape [1, length] is accepted as well as
// [length].
std::vector<float> floats(const TensorView& tensor, std::size_t length) {
    if (std::size_t(tensor.elementCount()) != length) {
        throw EngineError(EngineErrorCode::ShapeMismatch,
                          "model weights: tensor " + tensor.name + " should hold " + std::to_string(length) + " values");
    }
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = valueAt(tensor, i);
    return out;
}

void addBias(float* y, std::size_t tokens, const std::vector<float>& bias) {
    const std::size_t width = bias.size();
    for (std::size_t t = 0; t < tokens; ++t) {
        for (std::size_t i = 0; i < width; ++i) y[t * width + i] += bias[i];
    }
}

void checkStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw EngineError(EngineErrorCode::Cancelled, "vision pass stopped");
}

}  // namespace

std::shared_ptr<const Qwen3VisionModel> Qwen3VisionModel::load(const std::filesystem::path& folder,
                                                               Qwen3VisionConfig config) {
    return std::shared_ptr<const Qwen3VisionModel>(new Qwen3VisionModel(folder, std::move(config)));
}

// The matrix is outputs by inputs, so `rows` is also the bias length. Needs prefix_ to be set
// already.
Qwen3VisionModel::Affine Qwen3VisionModel::affine(const std::string& module, std::size_t rows, std::size_t columns) const {
    Affine out{weights_.linear(prefix_ + module), {}};
    if (out.weight.rows() != rows || out.weight.columns() != columns) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "model weights: " + prefix_ + module + " is " +
                                                              std::to_string(out.weight.rows()) + "x" +
                                                              std::to_string(out.weight.columns()) + ", config.json needs " +
                                                              std::to_string(rows) + "x" + std::to_string(columns));
    }
    out.bias = floats(weights_.tensor(prefix_ + module + ".bias"), rows);
    return out;
}

Qwen3VisionModel::Norm Qwen3VisionModel::norm(const std::string& module, std::size_t width) const {
    return {floats(weights_.tensor(prefix_ + module + ".weight"), width),
            floats(weights_.tensor(prefix_ + module + ".bias"), width)};
}

// The joined width is hiddenSize times the patches in a square: 1024 with a merge size of 2 gives
// 4096. The flag decides whether the norm's weights span that joined row or a single patch's 1024
// values.
Qwen3VisionModel::Merger Qwen3VisionModel::merger(const std::string& module, bool normAfterShuffle) const {
    const auto& c = config_;
    const std::size_t merged = c.hiddenSize * c.spatialMergeSize * c.spatialMergeSize;
    return {norm(module + ".norm", normAfterShuffle ? merged : c.hiddenSize), affine(module + ".linear_fc1", merged, merged),
            affine(module + ".linear_fc2", c.outHiddenSize, merged), normAfterShuffle};
}

Qwen3VisionModel::Qwen3VisionModel(const std::filesystem::path& folder, Qwen3VisionConfig config)
    : config_(std::move(config)), weights_(folder), kernels_(bestKernelSet()) {
    // Bound to the member, because the parameter has already been moved from.
    const auto& c = config_;
    // The first prefix whose patch embedding exists wins and is used for every other tensor.
    for (const char* candidate : {"vision_tower.", "model.visual.", "visual."}) {
        if (weights_.find(std::string(candidate) + "patch_embed.proj.weight")) {
            prefix_ = candidate;
            break;
        }
    }
    if (prefix_.empty()) {
        throw EngineError(EngineErrorCode::MissingTensor, "model weights: no vision tower (patch_embed.proj.weight)");
    }

    // The convolution's weight, as MLX keeps it [out, time, row, column, channel]
    // or as PyTorch does [out, channel, time, row, column], in the patch layout.
    const TensorView& conv = weights_.tensor(prefix_ + "patch_embed.proj.weight");
    const std::size_t T = c.temporalPatchSize, P = c.patchSize, C = c.inChannels, D = c.hiddenSize;
    const std::size_t width = C * T * P * P;
    const auto& shape = conv.shape;
    // Both layouts can match only when the channel count, temporal size and patch size are all
    // equal; the channels-last reading then takes precedence.
    const bool channelsLast = shape.size() == 5 && std::size_t(shape[0]) == D && std::size_t(shape[1]) == T &&
                              std::size_t(shape[2]) == P && std::size_t(shape[3]) == P && std::size_t(shape[4]) == C;
    const bool channelsFirst = shape.size() == 5 && std::size_t(shape[0]) == D && std::size_t(shape[1]) == C &&
                               std::size_t(shape[2]) == T && std::size_t(shape[3]) == P && std::size_t(shape[4]) == P;
    if (!channelsLast && !channelsFirst) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "model weights: " + conv.name + " does not fit the patch size");
    }
    patchWeights_.resize(D * width);
    for (std::size_t o = 0; o < D; ++o) {
        for (std::size_t ch = 0; ch < C; ++ch) {
            for (std::size_t t = 0; t < T; ++t) {
                for (std::size_t y = 0; y < P; ++y) {
                    for (std::size_t x = 0; x < P; ++x) {
                        const std::size_t source = channelsLast ? (((o * T + t) * P + y) * P + x) * C + ch
                                                                : (((o * C + ch) * T + t) * P + y) * P + x;
                        // The target order is channel, time, row, column, which input patches must
                        // share. With T = 2 and P = 16, output 0's first value of channel 1 goes
                        // to index 512; it is read from index 1 when channels come last and from
                        // 512 when they come first.
                        patchWeights_[o * width + ((ch * T + t) * P + y) * P + x] = valueAt(conv, source);
                    }
                }
            }
        }
    }
    // The pointer is taken only once patchWeights_ is filled and at its final size, because
    // resizing could move its storage.
    patchEmbedding_ = Linear(DenseMatrix{D, width, DType::F32, patchWeights_.data()});
    patchBias_ = floats(weights_.tensor(prefix_ + "patch_embed.proj.bias"), D);
    positions_ = weights_.linear(prefix_ + "pos_embed");
    if (positions_.rows() != c.positionEmbeddings || positions_.columns() != D) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "model weights: " + prefix_ + "pos_embed does not fit config.json");
    }
    for (std::size_t b = 0; b < c.depth; ++b) {
        const std::string p = "blocks." + std::to_string(b) + ".";
        // One product yields query, key and value together, hence 3 * D outputs.
        blocks_.push_back({norm(p + "norm1", D), norm(p + "norm2", D), affine(p + "attn.qkv", 3 * D, D),
                           affine(p + "attn.proj", D, D), affine(p + "mlp.linear_fc1", c.intermediateSize, D),
                           affine(p + "mlp.linear_fc2", D, c.intermediateSize)});
    }
    merger_ = merger("merger", false);
    // Merger i belongs to deepstackLayers[i]; the forward pass relies on the two lists running in
    // parallel.
    for (std::size_t i = 0; i < c.deepstackLayers.size(); ++i) {
        deepstackMergers_.push_back(merger("deepstack_merger_list." + std::to_string(i), true));
    }
}

// Computes weight times x plus bias for each token. `y` needs room for tokens times the weight's
// rows.
void Qwen3VisionModel::apply(ThreadPool& pool, const Affine& layer, const float* x, std::size_t tokens, float* y,
                             std::stop_token stop) const {
    parallelGemm(pool, kernels_, layer.weight, x, tokens, y, stop);
    addBias(y, tokens, layer.bias);
}

// Returns one frame's positions in plain row-major order, not merge-block order, so the caller has
// to look each patch up by row and column.
std::vector<float> Qwen3VisionModel::positionEmbeddings(const PatchGrid& grid) const {
    // Bilinear interpolation of the learned square grid onto the patch grid,
    // corners aligned.
    const std::size_t side = config_.gridPerSide();
    const std::size_t D = config_.hiddenSize;
    // Maps the first index to 0 and the last to side - 1. With a side of 48 and 24 rows, row 1
    // lands at 47 / 23, about 2.04, and so blends learned rows 2 and 3. A single row or column
    // takes position 0, which avoids dividing by zero.
    auto spread = [side](std::size_t i, std::size_t count) {
        return count == 1 ? 0.0 : double(i) * double(side - 1) / double(count - 1);
    };
    std::vector<float> rowOf(D), out(grid.height * grid.width * D, 0.0f);
    for (std::size_t r = 0; r < grid.height; ++r) {
        const double h = spread(r, grid.height);
        const auto h0 = std::size_t(h);
        // On the last learned row h0 + 1 would leave the grid; the clamp makes both rows the same,
        // and their weights still sum to 1.
        const std::size_t h1 = std::min(h0 + 1, side - 1);
        const double dh = h - double(h0);
        for (std::size_t col = 0; col < grid.width; ++col) {
            const double w = spread(col, grid.width);
            const auto w0 = std::size_t(w);
            const std::size_t w1 = std::min(w0 + 1, side - 1);
            const double dw = w - double(w0);
            float* target = out.data() + (r * grid.width + col) * D;
            // The four weights sum to 1: dh = 0.25 and dw = 0.5 give 0.375, 0.375, 0.125 and
            // 0.125.
            const std::pair<std::size_t, double> corners[] = {{h0 * side + w0, (1 - dh) * (1 - dw)},
                                                              {h0 * side + w1, (1 - dh) * dw},
                                                              {h1 * side + w0, dh * (1 - dw)},
                                                              {h1 * side + w1, dh * dw}};
            for (const auto& [index, weight] : corners) {
                positions_.readRow(index, rowOf.data());
                for (std::size_t i = 0; i < D; ++i) target[i] += float(weight) * rowOf[i];
            }
        }
    }
    return out;
}

// Joining needs no data movement: the patches of a square are adjacent, so the same buffer is read
// as `patches` rows of hiddenSize or as `tokens` rows of `width`. `patches` must be a multiple of
// the square's size, which forward checks through the grid's sides.
std::vector<float> Qwen3VisionModel::mergePatches(ThreadPool& pool, const Merger& m, const std::vector<float>& x,
                                           std::size_t patches, std::stop_token stop) const {
    const auto& c = config_;
    const std::size_t group = c.spatialMergeSize * c.spatialMergeSize;
    const std::size_t tokens = patches / group;
    const std::size_t width = c.hiddenSize * group;
    // Normalization works in place, and the caller still needs x as its residual stream.
    std::vector<float> h = x;
    if (m.normAfterShuffle) {
        layerNormAffine(h.data(), tokens, width, m.norm.weight.data(), m.norm.bias.data(), kNormEpsilon);
    } else {
        layerNormAffine(h.data(), patches, c.hiddenSize, m.norm.weight.data(), m.norm.bias.data(), kNormEpsilon);
    }
    std::vector<float> inner(tokens * width), out(tokens * c.outHiddenSize);
    apply(pool, m.fc1, h.data(), tokens, inner.data(), stop);
    // Mergers use the exact GELU whatever tanhGelu says; that setting governs the blocks' MLPs.
    for (float& v : inner) v = geluErf(v);
    apply(pool, m.fc2, inner.data(), tokens, out.data(), stop);
    return out;
}

VisionFeatures Qwen3VisionModel::forward(ThreadPool& pool, const std::vector<float>& patches, const PatchGrid& grid,
                                         std::stop_token stop) const {
    const auto& c = config_;
    const std::size_t merge = c.spatialMergeSize;
    const std::size_t N = grid.patches();
    const std::size_t D = c.hiddenSize;
    const std::size_t heads = c.heads;
    const std::size_t headDim = c.headDim();
    // Sides that are multiples of the merge size guarantee whole squares, which the index
    // arithmetic below and the mergers depend on.
    if (N == 0 || grid.height % merge != 0 || grid.width % merge != 0 || patches.size() != N * patchEmbedding_.columns()) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "vision input: the patches do not fit the grid");
    }
    checkStop(stop);
    std::vector<float> x(N * D);
    // Each patch is already a flat row, so the convolution reduces to one matrix product per
    // patch.
    apply(pool, {patchEmbedding_, patchBias_}, patches.data(), N, x.data(), stop);

    // Patch n of the merge-block order sits at (row, column) of the grid.
    const std::size_t blocksPerRow = grid.width / merge;
    const std::size_t perFrame = grid.height * grid.width;
    std::vector<std::size_t> rows(N), columns(N);
    // With a merge size of 2 and a grid 4 wide there are 2 blocks per row. Patch 6 is then in
    // block 1 at place 2, which gives row 1 and column 2. The count restarts with each frame, so
    // frames share their positions.
    for (std::size_t n = 0; n < N; ++n) {
        const std::size_t inFrame = n % perFrame;
        const std::size_t block = inFrame / (merge * merge);
        const std::size_t inside = inFrame % (merge * merge);
        rows[n] = (block / blocksPerRow) * merge + inside / merge;
        columns[n] = (block % blocksPerRow) * merge + inside % merge;
    }
    const auto positions = positionEmbeddings(grid);
    for (std::size_t n = 0; n < N; ++n) {
        const float* p = positions.data() + (rows[n] * grid.width + columns[n]) * D;
        for (std::size_t i = 0; i < D; ++i) x[n * D + i] += p[i];
    }

    // 2-D rotary positions: the first quarter of each head turns with the row,
    // the second with the column, and the other half pairs with them.
    const std::size_t half = headDim / 2;
    const std::size_t quarter = headDim / 4;
    // Computed once, as every block uses the same angles. For a headDim of 64, half is 32 and
    // quarter 16: entries 8 and 24 both have frequency 10000^-0.5 = 0.01, so a patch at row 3 and
    // column 5 turns by 0.03 and 0.05 there.
    std::vector<float> cosine(N * half), sine(N * half);
    for (std::size_t n = 0; n < N; ++n) {
        for (std::size_t i = 0; i < half; ++i) {
            const std::size_t j = i % quarter;
            const double frequency = std::pow(kVisionRopeTheta, -2.0 * double(j) / double(half));
            const double angle = double(i < quarter ? rows[n] : columns[n]) * frequency;
            cosine[n * half + i] = float(std::cos(angle));
            sine[n * half + i] = float(std::sin(angle));
        }
    }

    VisionFeatures out;
    out.tokens = N / (merge * merge);
    std::vector<float> h(N * D), qkv(N * 3 * D), q(N * D), k(N * D), v(N * D), attended(N * D);
    std::vector<float> inner(N * c.intermediateSize);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        checkStop(stop);
        const Block& block = blocks_[b];
        // The norm applies to a copy; x must keep the unnormalized stream for the residual sum.
        std::copy(x.begin(), x.end(), h.begin());
        layerNormAffine(h.data(), N, D, block.norm1.weight.data(), block.norm1.bias.data(), kNormEpsilon);
        apply(pool, block.qkv, h.data(), N, qkv.data(), stop);
        // Splits each row of 3 * D values into its query, key and value thirds.
        for (std::size_t n = 0; n < N; ++n) {
            std::copy_n(qkv.data() + n * 3 * D, D, q.data() + n * D);
            std::copy_n(qkv.data() + n * 3 * D + D, D, k.data() + n * D);
            std::copy_n(qkv.data() + n * 3 * D + 2 * D, D, v.data() + n * D);
        }
        // Values are left unrotated, since positions should affect only how strongly patches
        // attend to each other.
        rotateHalves(q.data(), N, heads, headDim, cosine.data(), sine.data());
        rotateHalves(k.data(), N, heads, headDim, cosine.data(), sine.data());
        pool.parallelFor(
            N * heads, 4,
            [&](std::size_t first, std::size_t last) {
                // Head by head, so a chunk of queries reads one head's keys and
                // values while they are still in cache.
                for (std::size_t unit = first; unit < last; ++unit) {
                    // A unit is one head of one query: with N = 1024, unit 2500 is head 2 of patch
                    // 452. No two units share a pair.
                    const std::size_t head = unit / N;
                    const std::size_t n = unit % N;
                    // Every patch sees every patch of its own frame.
                    const std::size_t frame = n / perFrame;
                    AttentionShape shape{.queries = 1,
                                         .keys = perFrame,
                                         .queryHeads = heads,
                                         .keyHeads = heads,
                                         .headDim = headDim,
                                         .queryOffset = 0,
                                         .causal = false,
                                         .headBegin = head,
                                         .headEnd = head + 1};
                    // Keys and values start at the first patch of the query's frame, so the work
                    // grows with the square of a frame's size, not of the whole input's.
                    attention(shape, q.data() + n * D, k.data() + frame * perFrame * D, v.data() + frame * perFrame * D,
                              attended.data() + n * D);
                }
            },
            stop);
        // h can be overwritten here because the queries, keys and values were already copied out
        // of its product.
        apply(pool, block.proj, attended.data(), N, h.data(), stop);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += h[i];

        std::copy(x.begin(), x.end(), h.begin());
        layerNormAffine(h.data(), N, D, block.norm2.weight.data(), block.norm2.bias.data(), kNormEpsilon);
        apply(pool, block.fc1, h.data(), N, inner.data(), stop);
        // Millions of activations a block: spread over the pool like the products.
        pool.parallelFor(
            inner.size(), 4096,
            [&](std::size_t first, std::size_t last) {
                for (std::size_t i = first; i < last; ++i) inner[i] = c.tanhGelu ? geluTanh(inner[i]) : geluErf(inner[i]);
            },
            stop);
        apply(pool, block.fc2, inner.data(), N, h.data(), stop);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += h[i];

        // Runs after both residual sums, so a merger sees the block's finished output; x itself is
        // not changed. With layers 5, 11 and 17, blocks 5, 11 and 17 use mergers 0, 1 and 2.
        for (std::size_t d = 0; d < c.deepstackLayers.size(); ++d) {
            if (c.deepstackLayers[d] == b) out.deepstack.push_back(mergePatches(pool, deepstackMergers_[d], x, N, stop));
        }
    }
    out.merged = mergePatches(pool, merger_, x, N, stop);
    return out;
}

}  // namespace sorvane::workspace::engine
