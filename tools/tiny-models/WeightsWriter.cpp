/*
 * Writes model weights, random or crafted, as one safetensors file with an index beside it. Each
 * tensor is first described by an Entry holding its name, type, shape, byte count and a deferred
 * writer; the header is computed from these descriptions, then the writers run in the same order
 * and produce the data. Large tensors therefore need not exist in memory together. In the
 * quantised fill the writers of a matrix share one holder, so its codes must be written before its
 * scales and biases. Crafted values are referred to, not copied, and have to outlive the writing.
 */
#include "tiny-models/WeightsWriter.h"

#include "tiny-models/SeededRandom.h"
#include "workspace/models/engine/AffineQuantiser.h"
#include "workspace/models/engine/HalfFloat.h"
#include "workspace/models/engine/TensorView.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace sorvane::tools::tinymodels {
namespace {

using engine::DType;

// A tensor that is described but not yet made. The header goes out before any data, so `bytes`
// must equal exactly what `write` will put into the stream; writeEntries checks this for each
// entry.
struct Entry {
    std::string name;
    DType dtype;
    std::vector<std::int64_t> shape;
    std::uint64_t bytes = 0;
    std::function<void(std::ofstream&)> write;
};

// Copies the values as they lie in memory, so the little-endian layout of safetensors rests on a
// little-endian host.
template <typename T>
void writeValues(std::ofstream& out, const std::vector<T>& values) {
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(T)));
}

std::vector<std::uint16_t> toBfloat16(const std::vector<float>& values) {
    std::vector<std::uint16_t> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = engine::floatToBfloat16(values[i]);
    return out;
}

// Writes `count` values made by `make` in pieces of about a mebibyte.
template <typename T, typename Make>
void writeInPieces(std::ofstream& out, std::uint64_t count, Make make) {
    // Counted in elements, not bytes: 262144 for 32-bit codes and 524288 for bf16 values.
    constexpr std::uint64_t piece = (1u << 20) / sizeof(T);
    std::vector<T> buffer;
    // The last piece holds what is left, and a count of zero writes nothing. `make` runs once per
    // value in file order, so the piece size has no effect on the bytes.
    for (std::uint64_t done = 0; done < count; done += piece) {
        const std::uint64_t n = std::min(piece, count - done);
        buffer.resize(n);
        for (auto& value : buffer) value = make();
        writeValues(out, buffer);
    }
}

// The seed of one tensor, so tensors do not depend on the order they are made in.
std::uint64_t tensorSeed(std::uint64_t seed, std::size_t index) {
    // Adding one makes index 0 change the seed too. The product may wrap, which is well defined
    // for unsigned integers.
    SeededRandom mix(seed ^ (0xA0761D6478BD642Full * (index + 1)));
    return mix.next();
}

// Random codes, scales and biases streamed in pieces (any size in bounded memory).
void fillRandomCodes(Entry& codes, Entry& scales, Entry& biases, std::uint64_t rows, std::uint64_t words,
                     std::uint64_t groups, std::uint64_t tensorRandom) {
    // The writers run after this function has returned, so they capture their values by copy. Each
    // one starts its own generator from a neighbouring seed, which keeps the three streams
    // independent of each other and of the order of writing.
    const std::uint64_t groupCount = rows * groups;
    codes.write = [=](std::ofstream& out) {
        SeededRandom random(tensorRandom);
        writeInPieces<std::uint32_t>(out, rows * words, [&] { return random.nextWord(); });
    };
    scales.write = [=](std::ofstream& out) {
        SeededRandom random(tensorRandom + 1);
        writeInPieces<std::uint16_t>(out, groupCount, [&] { return engine::floatToBfloat16(random.between(0.002f, 0.02f)); });
    };
    // A weight is scale * code + bias, and this range is the scale range times minus eight. With
    // 4-bit codes 0 to 15, a scale of 0.01 and a bias of -0.08 give weights from -0.08 to 0.07,
    // about centred on zero.
    biases.write = [=](std::ofstream& out) {
        SeededRandom random(tensorRandom + 2);
        writeInPieces<std::uint16_t>(out, groupCount,
                                     [&] { return engine::floatToBfloat16(random.between(-0.16f, -0.016f)); });
    };
}

// The decoder's tensors, each name after `prefix`.
std::vector<Entry> qwen3Entries(const Qwen3Shape& shape, const engine::QuantisationSpec& spec, std::uint64_t seed,
                                WeightFill fill, const CraftedWeights& crafted, const std::string& prefix) {
    std::vector<Entry> entries;
    // The quantised form of the matrix being written, made with its codes and
    // kept for the scales and biases that follow.
    auto pending = std::make_shared<engine::QuantisedTensors>();
    // The position in this list goes into the seed, so reordering the matrices changes their
    // random values.
    const auto matrices = quantisedMatrices(shape);
    for (std::size_t m = 0; m < matrices.size(); ++m) {
        const LinearPlan plan = matrices[m];
        // Codes are packed into 32-bit words: 1024 columns at 4 bits make 128 words per row, and
        // with groups of 64 there are 16 scales and 16 biases. Both divisions drop a remainder, so
        // the columns must fill whole words and whole groups.
        const std::int64_t words = plan.columns * spec.bits / 32;
        const std::int64_t groups = plan.columns / spec.groupSize;
        const std::uint64_t tensorRandom = tensorSeed(seed, m);
        const auto rows = std::uint64_t(plan.rows);
        Entry codes{prefix + plan.module + ".weight", DType::U32, {plan.rows, words}, rows * std::uint64_t(words) * 4, {}};
        Entry scales{prefix + plan.module + ".scales", DType::BF16, {plan.rows, groups}, rows * std::uint64_t(groups) * 2, {}};
        Entry biases{prefix + plan.module + ".biases", DType::BF16, {plan.rows, groups}, rows * std::uint64_t(groups) * 2, {}};
        if (fill == WeightFill::Quantised) {
            // The embedding table gets a wider range of random values than the other matrices.
            const float limit = plan.module == "model.embed_tokens" ? 0.5f : 0.08f;
            const auto given = crafted.values.find(plan.module);
            // Points into the caller's map to avoid copying a whole matrix into the closure; null
            // means random values.
            const std::vector<float>* values = given == crafted.values.end() ? nullptr : &given->second;
            // Checked while the entries are built, so a matrix of the wrong size is refused before
            // any file is opened.
            if (values && values->size() != std::size_t(plan.rows * plan.columns)) {
                throw std::invalid_argument("crafted " + plan.module + " has the wrong size");
            }
            // Quantises the matrix at the moment its codes are due and leaves the result in
            // `pending`. The next matrix overwrites it, which is why only one is held at a time.
            codes.write = [=](std::ofstream& out) {
                SeededRandom random(tensorRandom);
                std::vector<float> weights(std::size_t(plan.rows * plan.columns));
                if (values) {
                    weights = *values;
                } else {
                    for (auto& w : weights) w = random.symmetric(limit);
                }
                *pending = engine::quantiseAffine(weights, std::size_t(plan.rows), std::size_t(plan.columns), spec,
                                                  DType::BF16);
                writeValues(out, pending->codes);
            };
            // `pending` is still empty when this closure is made; it is read when the closure
            // runs, after the codes' writer has filled it.
            scales.write = [=](std::ofstream& out) { writeValues(out, toBfloat16(pending->scales)); };
            biases.write = [=](std::ofstream& out) { writeValues(out, toBfloat16(pending->biases)); };
        } else {
            fillRandomCodes(codes, scales, biases, rows, std::uint64_t(words), std::uint64_t(groups), tensorRandom);
        }
        // The writers run in the order of this list, so the codes have to stay ahead of the scales
        // and biases, with no other matrix in between.
        entries.push_back(std::move(codes));
        entries.push_back(std::move(scales));
        entries.push_back(std::move(biases));
    }
    const auto norms = normVectors(shape);
    for (std::size_t n = 0; n < norms.size(); ++n) {
        const LinearPlan plan = norms[n];
        // Norm indices continue after those of the matrices, so no two decoder tensors share an
        // index.
        const std::uint64_t tensorRandom = tensorSeed(seed, matrices.size() + n);
        entries.push_back({prefix + plan.module + ".weight", DType::BF16, {plan.columns}, std::uint64_t(plan.columns) * 2,
                           [=, &crafted](std::ofstream& out) {
                               // The length of a crafted norm is not compared here; a wrong one
                               // shows up as a byte count mismatch in writeEntries.
                               if (const auto given = crafted.values.find(plan.module); given != crafted.values.end()) {
                                   writeValues(out, toBfloat16(given->second));
                                   return;
                               }
                               SeededRandom random(tensorRandom);
                               writeInPieces<std::uint16_t>(out, std::uint64_t(plan.columns), [&] {
                                   return engine::floatToBfloat16(random.between(0.9f, 1.1f));
                               });
                           }});
    }

    return entries;
}

std::uint64_t writeEntries(const std::filesystem::path& folder, const std::vector<Entry>& entries) {
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    header["__metadata__"] = {{"format", "mlx"}};
    nlohmann::json weightMap = nlohmann::json::object();
    // Offsets count from the first byte after the header, and the tensors lie back to back:
    // entries of 512 and 64 bytes get [0, 512] and [512, 576].
    std::uint64_t offset = 0;
    for (const auto& entry : entries) {
        header[entry.name] = {{"dtype", engine::dtypeName(entry.dtype)},
                              {"shape", entry.shape},
                              {"data_offsets", {offset, offset + entry.bytes}}};
        offset += entry.bytes;
        weightMap[entry.name] = "model.safetensors";
    }
    // Trailing spaces are valid JSON padding and keep the data aligned to eight bytes. A header of
    // 1021 bytes grows to 1024, and the length field counts the padding.
    std::string text = header.dump();
    while (text.size() % 8 != 0) text.push_back(' ');

    const auto path = folder / "model.safetensors";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint8_t length[8];
    // The length is stored lowest byte first whatever the host's byte order: 1024 becomes 00 04
    // followed by six zero bytes.
    for (int i = 0; i < 8; ++i) length[i] = std::uint8_t((std::uint64_t(text.size()) >> (8 * i)) & 0xffu);
    out.write(reinterpret_cast<const char*>(length), 8);
    out.write(text.data(), std::streamsize(text.size()));
    for (const auto& entry : entries) {
        const auto before = out.tellp();
        entry.write(out);
        // A failed stream skips this comparison, so that a full disk is reported below as a file
        // that cannot be written and not as a wrong tensor size.
        if (out && std::uint64_t(out.tellp() - before) != entry.bytes) {
            throw std::logic_error("tensor " + entry.name + " wrote the wrong number of bytes");
        }
    }
    // Closing flushes the last buffered bytes, so the stream is tested only afterwards.
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");

    // The total covers tensor data alone, without the length field and the header.
    const nlohmann::json index = {{"metadata", {{"total_size", offset}}}, {"weight_map", weightMap}};
    std::ofstream indexOut(folder / "model.safetensors.index.json", std::ios::trunc);
    indexOut << index.dump(4) << '\n';
    indexOut.close();
    if (!indexOut) throw std::runtime_error((folder / "model.safetensors.index.json").string() + ": cannot be written");
    return offset;
}

// A plain bf16 tensor of random values in [low, high).
Entry randomTensor(std::string name, std::vector<std::int64_t> shape, std::uint64_t seed, float low, float high) {
    // The element count is taken before the shape is moved into the entry.
    std::uint64_t count = 1;
    for (auto d : shape) count *= std::uint64_t(d);
    return {std::move(name), DType::BF16, std::move(shape), count * 2, [=](std::ofstream& out) {
                SeededRandom random(seed);
                writeInPieces<std::uint16_t>(out, count, [&] { return engine::floatToBfloat16(random.between(low, high)); });
            }};
}

}  // namespace

std::uint64_t writeQwen3Weights(const std::filesystem::path& folder, const Qwen3Shape& shape,
                                const engine::QuantisationSpec& spec, std::uint64_t seed, WeightFill fill,
                                const CraftedWeights& crafted) {
    return writeEntries(folder, qwen3Entries(shape, spec, seed, fill, crafted, ""));
}

std::uint64_t writeQwen3VLWeights(const std::filesystem::path& folder, const Qwen3VLShape& shape,
                                  const engine::QuantisationSpec& spec, std::uint64_t seed, const CraftedWeights& crafted,
                                  WeightFill fill) {
    // Crafted values are looked up by module path without the prefix, which goes only into the
    // tensor names.
    auto entries = qwen3Entries(shape.text, spec, seed, fill, crafted, "language_model.");
    const auto& v = shape.vision;
    const std::int64_t D = v.hiddenSize;
    // Width of one square of neighbouring patches joined into a single vector: a hidden size of 64
    // with a merge size of 2 gives 256.
    const std::int64_t merged = D * v.spatialMergeSize * v.spatialMergeSize;
    const std::int64_t out = shape.text.hiddenSize;
    // Starts well above zero to keep the tower's seeds apart from the decoder's, which holds while
    // the decoder has at most 1000 tensors. Each use advances it, so a tensor inserted below
    // changes the random values of those after it.
    std::size_t index = 1000;
    auto add = [&](const std::string& name, std::vector<std::int64_t> dims, float low, float high) {
        entries.push_back(randomTensor("vision_tower." + name, std::move(dims), tensorSeed(seed, index++), low, high));
    };
    // Adds one linear layer, either as packed random codes or as a plain matrix. The layer's own
    // ".bias" is a plain vector in both cases and is not to be confused with ".biases", the
    // offsets of the quantised groups.
    auto affine = [&](const std::string& module, std::int64_t rows, std::int64_t columns, float limit) {
        if (fill == WeightFill::RandomCodes) {
            const std::string name = "vision_tower." + module;
            const std::int64_t words = columns * spec.bits / 32;
            const std::int64_t groups = columns / spec.groupSize;
            const auto r = std::uint64_t(rows);
            Entry codes{name + ".weight", DType::U32, {rows, words}, r * std::uint64_t(words) * 4, {}};
            Entry scales{name + ".scales", DType::BF16, {rows, groups}, r * std::uint64_t(groups) * 2, {}};
            Entry biases{name + ".biases", DType::BF16, {rows, groups}, r * std::uint64_t(groups) * 2, {}};
            // One index serves the three tensors, as fillRandomCodes derives their separate
            // streams from it.
            fillRandomCodes(codes, scales, biases, r, std::uint64_t(words), std::uint64_t(groups), tensorSeed(seed, index++));
            entries.push_back(std::move(codes));
            entries.push_back(std::move(scales));
            entries.push_back(std::move(biases));
        } else {
            add(module + ".weight", {rows, columns}, -limit, limit);
        }
        add(module + ".bias", {rows}, -0.05f, 0.05f);
    };
    // Unlike the decoder's norms, these have a bias as well as a weight.
    auto norm = [&](const std::string& module, std::int64_t width) {
        add(module + ".weight", {width}, 0.9f, 1.1f);
        add(module + ".bias", {width}, -0.05f, 0.05f);
    };
    // The final 3 is the colour channel, which comes last in this layout.
    add("patch_embed.proj.weight", {D, v.temporalPatchSize, v.patchSize, v.patchSize, 3}, -0.05f, 0.05f);
    add("patch_embed.proj.bias", {D}, -0.05f, 0.05f);
    add("pos_embed.weight", {v.positionEmbeddings, D}, -0.5f, 0.5f);
    for (std::int64_t b = 0; b < v.depth; ++b) {
        const std::string p = "blocks." + std::to_string(b) + ".";
        norm(p + "norm1", D);
        norm(p + "norm2", D);
        // Query, key and value come from one matrix, hence three times the hidden size in rows.
        affine(p + "attn.qkv", 3 * D, D, 0.25f);
        affine(p + "attn.proj", D, D, 0.2f);
        affine(p + "mlp.linear_fc1", v.intermediateSize, D, 0.2f);
        affine(p + "mlp.linear_fc2", D, v.intermediateSize, 0.15f);
    }
    // The flag says which width the norm sees: single patches of width D, or patches already
    // joined to the merged width. In both cases the second linear layer ends at the decoder's
    // hidden size, so the result can stand among its token embeddings.
    auto merger = [&](const std::string& module, bool normAfterShuffle) {
        norm(module + ".norm", normAfterShuffle ? merged : D);
        affine(module + ".linear_fc1", merged, merged, 0.1f);
        affine(module + ".linear_fc2", out, merged, 0.1f);
    };
    merger("merger", false);
    // The names count positions in the list, not the layer numbers it holds; an empty list adds no
    // such mergers.
    for (std::size_t i = 0; i < v.deepstackLayers.size(); ++i) merger("deepstack_merger_list." + std::to_string(i), true);
    return writeEntries(folder, entries);
}

}  // namespace sorvane::tools::tinymodels
