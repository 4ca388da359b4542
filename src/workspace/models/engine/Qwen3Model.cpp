/*
 * Loads a Qwen3 decoder from a folder and runs token sequences through it to give hidden states or
 * next-token logits. The constructor checks tensor shapes against the config, so that passes can
 * index by config sizes. forward, lastHiddenStates and forwardEmbeddings prepare the input rows
 * and segments, then share run, which takes all tokens through the layers, fills each segment's
 * key-value cache and moves its length on at the end. run leaves its result without the final
 * norm; the callers apply it and, where logits are wanted, the head.
 */
#include "workspace/models/engine/Qwen3Model.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/HalfFloat.h"
#include "workspace/models/engine/JsonFile.h"
#include "workspace/models/engine/ParallelLinear.h"
#include "workspace/models/engine/TensorOps.h"

#include <algorithm>
#include <cstring>

namespace sorvane::workspace::engine {

namespace {

// Queries of a prompt that attend together (with every query head of one key head).
constexpr std::size_t kAttentionQueryBlock = 16;
// From this many tokens the token-wise steps of a pass run on the pool.
constexpr std::size_t kPoolTokensFrom = 16;

// Copies a one-dimensional tensor into floats, widening F16 and BF16. The length is compared
// first, so the loop stays within the tensor's stated shape and the norms can rely on the config's
// sizes.
std::vector<float> vectorOf(const ModelWeights& weights, const std::string& name, std::size_t length) {
    const TensorView& tensor = weights.tensor(name);
    if (tensor.shape.size() != 1 || std::size_t(tensor.shape[0]) != length) {
        throw EngineError(EngineErrorCode::ShapeMismatch,
                          "model weights: tensor " + name + " should hold " + std::to_string(length) + " values");
    }
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        switch (tensor.dtype) {
        case DType::F32: out[i] = tensor.as<float>()[i]; break;
        case DType::F16: out[i] = halfToFloat(tensor.as<std::uint16_t>()[i]); break;
        case DType::BF16: out[i] = bfloat16ToFloat(tensor.as<std::uint16_t>()[i]); break;
        default:
            throw EngineError(EngineErrorCode::MalformedWeights, "model weights: tensor " + name + " is not float");
        }
    }
    return out;
}

// Rows are outputs and columns are inputs: a projection from hiddenSize to n values must be n x
// hiddenSize. A mismatch is reported at load, before a pass could index by the wrong sizes.
void expectShape(const Linear& linear, const std::string& module, std::size_t rows, std::size_t columns) {
    if (linear.rows() != rows || linear.columns() != columns) {
        throw EngineError(EngineErrorCode::ShapeMismatch,
                          "model weights: " + module + " is " + std::to_string(linear.rows()) + "x" +
                              std::to_string(linear.columns()) + ", config.json needs " + std::to_string(rows) + "x" +
                              std::to_string(columns));
    }
}

std::uint64_t bytesOf(const Linear& linear) {
    if (const auto* q = std::get_if<QuantisedMatrix>(&linear.matrix())) {
        // Each code word takes 4 bytes, and each group takes 4 for a 2-byte scale and a 2-byte
        // bias. At 4 bits in groups of 64, a row of 1024 columns has 128 words and 16 groups: 512
        // + 64 = 576 bytes, against 2048 in f16.
        return std::uint64_t(q->rows) * (q->wordsPerRow * 4 + q->groupsPerRow() * 4);
    }
    const auto& dense = std::get<DenseMatrix>(linear.matrix());
    return std::uint64_t(dense.rows) * dense.columns * byteSize(dense.dtype);
}

void add(float* x, const float* y, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) x[i] += y[i];
}

// Turns a stop request into an exception. run calls it at the start of each layer, when no cache
// length has been changed yet.
void checkStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw EngineError(EngineErrorCode::Cancelled, "model pass stopped");
}

// Makes room in `cache` for `positions` positions per head, moving each head's run
// to its place in the larger blocks. Grows by half again at least, so a decode
// step seldom moves anything.
void reserve(KeyValueCache& cache, std::size_t positions, std::size_t heads, std::size_t headDim) {
    if (positions <= cache.capacity) return;
    // At capacity 100, a need for 101 positions gives max(101, 150) = 150.
    const std::size_t capacity = std::max(positions, cache.capacity + cache.capacity / 2);
    for (auto* blocks : {&cache.keys, &cache.values}) {
        for (auto& block : *blocks) {
            // Head h starts at h * capacity * headDim, so a new capacity shifts every head but the
            // first, and resizing in place would misplace them. Just the `length` positions in use
            // are copied.
            std::vector<float> grown(heads * capacity * headDim);
            for (std::size_t h = 0; h < heads; ++h) {
                std::copy_n(block.begin() + std::ptrdiff_t(h * cache.capacity * headDim), cache.length * headDim,
                            grown.begin() + std::ptrdiff_t(h * capacity * headDim));
            }
            block = std::move(grown);
        }
    }
    // Set last, because the copies above still need the old stride.
    cache.capacity = capacity;
}

}  // namespace

std::shared_ptr<const Qwen3Model> Qwen3Model::load(const std::filesystem::path& folder) {
    auto config = Qwen3Config::fromJson(readLimitedJson(folder / "config.json", {}, EngineErrorCode::MalformedConfig),
                                        "config.json");
    return std::shared_ptr<const Qwen3Model>(new Qwen3Model(folder, std::move(config), ""));
}

// Takes a config the caller already has; `prefix` goes in front of each tensor name.
std::shared_ptr<const Qwen3Model> Qwen3Model::load(const std::filesystem::path& folder, Qwen3Config config,
                                                   std::string prefix) {
    return std::shared_ptr<const Qwen3Model>(new Qwen3Model(folder, std::move(config), prefix));
}

Qwen3Model::Qwen3Model(const std::filesystem::path& folder, Qwen3Config config, const std::string& p)
    : config_(std::move(config)), weights_(folder), kernels_(bestKernelSet()) {
    // Refers to the member, as the parameter has been moved from.
    const auto& c = config_;
    // Widths come from headDim, not from hiddenSize: 16 heads of 128 make 2048 even when
    // hiddenSize is 1024.
    const std::size_t queries = c.attentionHeads * c.headDim;
    const std::size_t keys = c.keyValueHeads * c.headDim;
    embedding_ = weights_.linear(p + "model.embed_tokens");
    expectShape(embedding_, p + "model.embed_tokens", c.vocabularySize, c.hiddenSize);
    // Embedding and head have the same shape, one row per vocabulary entry: the first looks rows
    // up by id, the second multiplies by all of them. A tied model can therefore use one matrix
    // for both, and lm_head is not looked up.
    if (c.tieWordEmbeddings) {
        head_ = embedding_;
    } else {
        head_ = weights_.linear(p + "lm_head");
        expectShape(head_, p + "lm_head", c.vocabularySize, c.hiddenSize);
    }
    for (std::size_t l = 0; l < c.layers; ++l) {
        const std::string prefix = p + "model.layers." + std::to_string(l) + ".";
        Layer layer;
        layer.inputNorm = vectorOf(weights_, prefix + "input_layernorm.weight", c.hiddenSize);
        layer.postAttentionNorm = vectorOf(weights_, prefix + "post_attention_layernorm.weight", c.hiddenSize);
        layer.queryNorm = vectorOf(weights_, prefix + "self_attn.q_norm.weight", c.headDim);
        layer.keyNorm = vectorOf(weights_, prefix + "self_attn.k_norm.weight", c.headDim);
        auto linear = [&](const std::string& module, std::size_t rows, std::size_t columns) {
            Linear out = weights_.linear(prefix + module);
            expectShape(out, prefix + module, rows, columns);
            return out;
        };
        // q has one output block per query head, while k and v have one per key head. o_proj takes
        // the query width back to hiddenSize, since attention yields a result for each query head.
        layer.q = linear("self_attn.q_proj", queries, c.hiddenSize);
        layer.k = linear("self_attn.k_proj", keys, c.hiddenSize);
        layer.v = linear("self_attn.v_proj", keys, c.hiddenSize);
        layer.o = linear("self_attn.o_proj", c.hiddenSize, queries);
        layer.gate = linear("mlp.gate_proj", c.intermediateSize, c.hiddenSize);
        layer.up = linear("mlp.up_proj", c.intermediateSize, c.hiddenSize);
        layer.down = linear("mlp.down_proj", c.hiddenSize, c.intermediateSize);
        layers_.push_back(std::move(layer));
    }
    finalNorm_ = vectorOf(weights_, p + "model.norm.weight", c.hiddenSize);
}

// One empty block per layer; reserve gives the blocks their size on the first pass.
KeyValueCache Qwen3Model::emptyCache() const {
    KeyValueCache cache;
    cache.keys.resize(config_.layers);
    cache.values.resize(config_.layers);
    return cache;
}

// Adds up the matrices a decoded token is multiplied by, without the norm vectors. With tied
// embeddings the shared matrix counts once, as the head.
std::uint64_t Qwen3Model::weightBytesPerToken() const {
    std::uint64_t total = bytesOf(head_);  // the embedding reads one row only
    for (const auto& layer : layers_) {
        for (const Linear* linear : {&layer.q, &layer.k, &layer.v, &layer.o, &layer.gate, &layer.up, &layer.down}) {
            total += bytesOf(*linear);
        }
    }
    return total;
}

std::vector<float> Qwen3Model::embed(std::span<const std::int32_t> ids) const {
    std::vector<float> x(ids.size() * config_.hiddenSize, 0.0f);
    embeddingRows(embedding_, ids, x.data());
    return x;
}

// x holds tokens x hiddenSize values and is updated in place as the residual stream; h is the
// scratch copy that gets normalised and multiplied. The matrix products treat all tokens as one
// batch, while attention stays within a segment and its cache. Segments must cover rows 0 to
// tokens - 1 without overlap, each with a cache of its own.
void Qwen3Model::run(ThreadPool& pool, std::size_t tokens, std::span<Segment> segments, std::vector<float>& x,
                     const RotaryTable* rotary, const LayerHook* afterLayer, std::stop_token stop) const {
    const auto& c = config_;
    const std::size_t queryWidth = c.attentionHeads * c.headDim;
    const std::size_t keyWidth = c.keyValueHeads * c.headDim;

    std::vector<std::int32_t> positions(tokens);
    for (const Segment& segment : segments) {
        for (std::size_t i = 0; i < segment.count; ++i) {
            // Positions go on from what the cache holds: segments of 3 and 2 tokens on empty
            // caches get 0 1 2 0 1, and one token after 10 cached ones gets 10.
            positions[segment.begin + i] = std::int32_t(segment.cache->length + i);
        }
        // Room is made before the first layer, so the capacity, and with it the stride between
        // heads, stays fixed during the pass.
        reserve(*segment.cache, segment.cache->length + segment.count, c.keyValueHeads, c.headDim);
    }
    // Every layer turns a token by the same angles: a pass without a table of its
    // own works them out once.
    RotaryTable angles;
    // The table has headDim / 2 angles per token, row after row. A table from the caller takes the
    // place of the positions worked out above.
    if (!rotary) {
        angles.cosine.resize(tokens * (c.headDim / 2));
        angles.sine.resize(angles.cosine.size());
        ropeAngles(positions, c.headDim, c.ropeTheta, angles.cosine.data(), angles.sine.data());
        rotary = &angles;
    }
    std::vector<float> h(tokens * c.hiddenSize);
    std::vector<float> q(tokens * queryWidth), k(tokens * keyWidth), v(tokens * keyWidth);
    std::vector<float> attended(tokens * queryWidth);
    std::vector<float> gate(tokens * c.intermediateSize), up(tokens * c.intermediateSize);

    // The token-wise steps between the products: each token on its own, so a
    // prompt's tokens are split over the pool (a decoded token runs in place).
    auto perToken = [&](const auto& step) {
        // A step gets a half-open token range and offsets its buffers by `first`, so the result is
        // the same whether the range comes whole or in pieces.
        if (tokens < kPoolTokensFrom) {
            step(std::size_t{0}, tokens);
            return;
        }
        pool.parallelFor(tokens, 1, [&](std::size_t first, std::size_t last) { step(first, last); }, stop);
    };
    const std::size_t half = c.headDim / 2;

    for (std::size_t l = 0; l < layers_.size(); ++l) {
        checkStop(stop);
        const Layer& layer = layers_[l];
        perToken([&](std::size_t first, std::size_t last) {
            const std::size_t at = first * c.hiddenSize;
            // The norm works in place, so it gets a copy: x must keep its values for the residual
            // sum.
            std::copy(x.begin() + std::ptrdiff_t(at), x.begin() + std::ptrdiff_t(last * c.hiddenSize),
                      h.begin() + std::ptrdiff_t(at));
            rmsNorm(h.data() + at, last - first, c.hiddenSize, layer.inputNorm.data(), c.rmsNormEpsilon);
        });
        // One token makes these matrix-vector products over the same input, handed to the pool in
        // a single call; a prompt takes one batched product per projection.
        if (tokens == 1) {
            const Linear* const projections[] = {&layer.q, &layer.k, &layer.v};
            float* const outputs[] = {q.data(), k.data(), v.data()};
            parallelGemvs(pool, kernels_, projections, h.data(), outputs, stop);
        } else {
            parallelGemm(pool, kernels_, layer.q, h.data(), tokens, q.data(), stop);
            parallelGemm(pool, kernels_, layer.k, h.data(), tokens, k.data(), stop);
            parallelGemm(pool, kernels_, layer.v, h.data(), tokens, v.data(), stop);
        }
        perToken([&](std::size_t first, std::size_t last) {
            const std::size_t count = last - first;
            float* queries = q.data() + first * queryWidth;
            float* ownKeys = k.data() + first * keyWidth;
            // These norms work per head, so each token counts as attentionHeads or keyValueHeads
            // rows of headDim values. They come before the rotation, and v gets neither.
            rmsNorm(queries, count * c.attentionHeads, c.headDim, layer.queryNorm.data(), c.rmsNormEpsilon);
            rmsNorm(ownKeys, count * c.keyValueHeads, c.headDim, layer.keyNorm.data(), c.rmsNormEpsilon);
            const float* cosine = rotary->cosine.data() + first * half;
            const float* sine = rotary->sine.data() + first * half;
            rotateHalves(queries, count, c.attentionHeads, c.headDim, cosine, sine);
            rotateHalves(ownKeys, count, c.keyValueHeads, c.headDim, cosine, sine);
        });

        for (const Segment& segment : segments) {
            auto& keys = segment.cache->keys[l];
            auto& values = segment.cache->values[l];
            const std::size_t before = segment.cache->length;
            const std::size_t headRun = segment.cache->capacity * c.headDim;
            // The whole segment is stored before its attention starts, since a query also reads
            // the keys of earlier tokens in the same pass.
            for (std::size_t i = 0; i < segment.count; ++i) {
                const std::size_t row = (segment.begin + i) * keyWidth;
                for (std::size_t head = 0; head < c.keyValueHeads; ++head) {
                    // Positions of one head lie together. With capacity 150 and headDim 128, head
                    // 2 at position 10 starts at (2 * 150 + 10) * 128 = 39680.
                    const std::size_t at = head * headRun + (before + i) * c.headDim;
                    std::copy_n(k.begin() + std::ptrdiff_t(row + head * c.headDim), c.headDim,
                                keys.begin() + std::ptrdiff_t(at));
                    std::copy_n(v.begin() + std::ptrdiff_t(row + head * c.headDim), c.headDim,
                                values.begin() + std::ptrdiff_t(at));
                }
            }
            // One unit per key head and block of queries (a decoded token is a
            // block of one): the query heads and queries of a unit share each
            // key and value the head reads.
            const std::size_t group = c.attentionHeads / c.keyValueHeads;
            const std::size_t queriesPerUnit = segment.count == 1 ? 1 : kAttentionQueryBlock;
            const std::size_t headsPerUnit = group;
            // Rounded up, so a short last block still counts. With 16 query heads, 8 key heads and
            // 40 tokens there are 3 query blocks and 8 head blocks, 24 units in all.
            const std::size_t queryBlocks = (segment.count + queriesPerUnit - 1) / queriesPerUnit;
            const std::size_t headBlocks = c.attentionHeads / headsPerUnit;
            pool.parallelFor(
                queryBlocks * headBlocks, 1,
                [&](std::size_t first, std::size_t last) {
                    for (std::size_t unit = first; unit < last; ++unit) {
                        // Units go through the head blocks first, then the query blocks. In the
                        // example above, unit 17 gives i = 17 / 8 * 16 = 32, head = 1 * 2 = 2 and,
                        // as 8 tokens are left, count = 8.
                        const std::size_t i = (unit / headBlocks) * queriesPerUnit;
                        const std::size_t head = (unit % headBlocks) * headsPerUnit;
                        const std::size_t count = std::min(queriesPerUnit, segment.count - i);
                        // The keys end at the block's own last query: with 10 cached positions,
                        // the block at i = 16 with 16 queries gets 42 keys and an offset of 26.
                        // Later tokens of the segment are not passed in at all; `causal` concerns
                        // the order within the block.
                        AttentionShape shape{.queries = count,
                                             .keys = before + i + count,
                                             .queryHeads = c.attentionHeads,
                                             .keyHeads = c.keyValueHeads,
                                             .headDim = c.headDim,
                                             .queryOffset = before + i,
                                             .causal = true,
                                             .headBegin = head,
                                             .headEnd = head + headsPerUnit,
                                             .keyStride = c.headDim,
                                             .keyHeadStride = headRun};
                        // i counts within the segment, but q and attended hold the rows of all
                        // segments, hence the added begin.
                        const std::size_t row = segment.begin + i;
                        attention(shape, q.data() + row * queryWidth, keys.data(), values.data(),
                                  attended.data() + row * queryWidth);
                    }
                },
                stop);
        }
        // h can be overwritten here, as its normalised input was last needed by the projections.
        parallelGemm(pool, kernels_, layer.o, attended.data(), tokens, h.data(), stop);
        perToken([&](std::size_t first, std::size_t last) {
            const std::size_t at = first * c.hiddenSize;
            const std::size_t count = (last - first) * c.hiddenSize;
            // The attention result joins the residual first; the copy normalised for the gated
            // block is then taken from that sum.
            add(x.data() + at, h.data() + at, count);
            std::copy_n(x.begin() + std::ptrdiff_t(at), count, h.begin() + std::ptrdiff_t(at));
            rmsNorm(h.data() + at, last - first, c.hiddenSize, layer.postAttentionNorm.data(), c.rmsNormEpsilon);
        });
        // Both branches have to leave the gated product in `gate`, which down_proj reads next. The
        // batched one needs swiglu for this, after both products are complete.
        if (tokens == 1) {
            parallelGatedGemv(pool, kernels_, layer.gate, layer.up, h.data(), gate.data(), up.data(), stop);
        } else {
            parallelGemm(pool, kernels_, layer.gate, h.data(), tokens, gate.data(), stop);
            parallelGemm(pool, kernels_, layer.up, h.data(), tokens, up.data(), stop);
            perToken([&](std::size_t first, std::size_t last) {
                const std::size_t at = first * c.intermediateSize;
                swiglu(gate.data() + at, up.data() + at, (last - first) * c.intermediateSize);
            });
        }
        parallelGemm(pool, kernels_, layer.down, gate.data(), tokens, h.data(), stop);
        perToken([&](std::size_t first, std::size_t last) {
            add(x.data() + first * c.hiddenSize, h.data() + first * c.hiddenSize, (last - first) * c.hiddenSize);
        });
        // The hook sees x after both residual sums of layer l. A null pointer or an empty hook is
        // skipped.
        if (afterLayer && *afterLayer) (*afterLayer)(l, x.data());
    }
    // Lengths move on after the last layer, because each layer writes at the same old offset. When
    // checkStop ends a pass early they keep their old value, and the next pass overwrites what was
    // stored beyond it.
    for (Segment& segment : segments) segment.cache->length += segment.count;
}

// Appends ids to the cache and returns what was asked for. Empty ids give an empty output and
// leave the cache as it is.
Qwen3Model::Output Qwen3Model::forward(ThreadPool& pool, std::span<const std::int32_t> ids, KeyValueCache& cache,
                                       bool wantHidden, bool wantLogits, std::stop_token stop) const {
    Output out;
    if (ids.empty()) return out;
    // A cache with a different number of layer blocks is replaced, and what it held is dropped.
    if (cache.keys.size() != config_.layers) cache = emptyCache();
    Segment segment{0, ids.size(), &cache};
    std::vector<float> x = embed(ids);
    run(pool, ids.size(), std::span(&segment, 1), x, nullptr, nullptr, stop);
    const std::size_t width = config_.hiddenSize;
    const std::size_t last = ids.size() - 1;
    // Either branch normalises the last row exactly once, which the head relies on. Without hidden
    // states to return, the other rows are not worth the work.
    if (wantHidden) {
        rmsNorm(x.data(), ids.size(), width, finalNorm_.data(), config_.rmsNormEpsilon);
        out.hidden = x;
    } else {
        rmsNorm(x.data() + last * width, 1, width, finalNorm_.data(), config_.rmsNormEpsilon);
    }
    if (wantLogits) {
        out.logits.resize(config_.vocabularySize);
        parallelGemv(pool, kernels_, head_, x.data() + last * width, out.logits.data(), stop);
    }
    return out;
}

// Runs the sequences as one batch, each with a temporary cache, so none attends to another. An
// empty sequence gets a row of zeros in the result.
std::vector<float> Qwen3Model::lastHiddenStates(ThreadPool& pool,
                                                const std::vector<std::vector<std::int32_t>>& sequences) const {
    const std::size_t width = config_.hiddenSize;
    std::vector<float> out(sequences.size() * width, 0.0f);
    std::vector<std::int32_t> ids;
    // Sized up front: segments keep pointers to its elements, so it must not grow afterwards.
    std::vector<KeyValueCache> caches(sequences.size(), emptyCache());
    std::vector<Segment> segments;
    std::vector<std::size_t> owners;  // the sequence of each segment
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        if (sequences[s].empty()) continue;
        segments.push_back({ids.size(), sequences[s].size(), &caches[s]});
        owners.push_back(s);
        ids.insert(ids.end(), sequences[s].begin(), sequences[s].end());
    }
    if (ids.empty()) return out;
    std::vector<float> x = embed(ids);
    run(pool, ids.size(), segments, x, nullptr, nullptr, {});
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // For sequences of 3, 0 and 2 tokens the segments begin at 0 and 3, the last rows are 2
        // and 4, and owners sends them to output rows 0 and 2.
        const std::size_t row = segments[i].begin + segments[i].count - 1;
        float* target = out.data() + owners[i] * width;
        std::copy_n(x.data() + row * width, width, target);
        rmsNorm(target, 1, width, finalNorm_.data(), config_.rmsNormEpsilon);
    }
    return out;
}

}  // namespace sorvane::workspace::engine

namespace sorvane::workspace::engine {

// Does the work of forward for ready-made embeddings and a caller's rotary table, and returns the
// logits of the last token.
std::vector<float> Qwen3Model::forwardEmbeddings(ThreadPool& pool, std::vector<float> x, const RotaryTable& rotary,
                                                 KeyValueCache& cache, const LayerHook& afterLayer,
                                                 std::stop_token stop) const {
    const std::size_t width = config_.hiddenSize;
    const std::size_t tokens = x.size() / width;
    // The division drops a remainder, so the product is compared with the size: 2500 values at
    // width 1024 give 2 tokens, but 2048 is not 2500. Empty input is an error here, whereas
    // forward accepts it.
    if (tokens == 0 || x.size() != tokens * width || rotary.cosine.size() != tokens * (config_.headDim / 2) ||
        rotary.sine.size() != rotary.cosine.size()) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "decoder input: embeddings and rotary table do not match");
    }
    if (cache.keys.size() != config_.layers) cache = emptyCache();
    Segment segment{0, tokens, &cache};
    // The table decides the rotation, but the cache length still decides where the new keys are
    // stored and which earlier ones are read.
    run(pool, tokens, std::span(&segment, 1), x, &rotary, &afterLayer, stop);
    const std::size_t last = tokens - 1;
    rmsNorm(x.data() + last * width, 1, width, finalNorm_.data(), config_.rmsNormEpsilon);
    std::vector<float> logits(config_.vocabularySize);
    parallelGemv(pool, kernels_, head_, x.data() + last * width, logits.data(), stop);
    return logits;
}

}  // namespace sorvane::workspace::engine
