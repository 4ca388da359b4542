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

struct Entry {
    std::string name;
    DType dtype;
    std::vector<std::int64_t> shape;
    std::uint64_t bytes = 0;
    std::function<void(std::ofstream&)> write;
};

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
    constexpr std::uint64_t piece = (1u << 20) / sizeof(T);
    std::vector<T> buffer;
    for (std::uint64_t done = 0; done < count; done += piece) {
        const std::uint64_t n = std::min(piece, count - done);
        buffer.resize(n);
        for (auto& value : buffer) value = make();
        writeValues(out, buffer);
    }
}

// The seed of one tensor, so tensors do not depend on the order they are made in.
std::uint64_t tensorSeed(std::uint64_t seed, std::size_t index) {
    SeededRandom mix(seed ^ (0xA0761D6478BD642Full * (index + 1)));
    return mix.next();
}

}  // namespace

std::uint64_t writeQwen3Weights(const std::filesystem::path& folder, const Qwen3Shape& shape,
                                const engine::QuantisationSpec& spec, std::uint64_t seed, WeightFill fill,
                                const CraftedWeights& crafted) {
    std::vector<Entry> entries;
    // The quantised form of the matrix being written, made with its codes and
    // kept for the scales and biases that follow.
    auto pending = std::make_shared<engine::QuantisedTensors>();
    const auto matrices = quantisedMatrices(shape);
    for (std::size_t m = 0; m < matrices.size(); ++m) {
        const LinearPlan plan = matrices[m];
        const std::int64_t words = plan.columns * spec.bits / 32;
        const std::int64_t groups = plan.columns / spec.groupSize;
        const std::uint64_t tensorRandom = tensorSeed(seed, m);
        const auto rows = std::uint64_t(plan.rows);
        Entry codes{plan.module + ".weight", DType::U32, {plan.rows, words}, rows * std::uint64_t(words) * 4, {}};
        Entry scales{plan.module + ".scales", DType::BF16, {plan.rows, groups}, rows * std::uint64_t(groups) * 2, {}};
        Entry biases{plan.module + ".biases", DType::BF16, {plan.rows, groups}, rows * std::uint64_t(groups) * 2, {}};
        if (fill == WeightFill::Quantised) {
            const float limit = plan.module == "model.embed_tokens" ? 0.5f : 0.08f;
            const auto given = crafted.values.find(plan.module);
            const std::vector<float>* values = given == crafted.values.end() ? nullptr : &given->second;
            if (values && values->size() != std::size_t(plan.rows * plan.columns)) {
                throw std::invalid_argument("crafted " + plan.module + " has the wrong size");
            }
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
            scales.write = [=](std::ofstream& out) { writeValues(out, toBfloat16(pending->scales)); };
            biases.write = [=](std::ofstream& out) { writeValues(out, toBfloat16(pending->biases)); };
        } else {
            const std::uint64_t groupCount = rows * std::uint64_t(groups);
            codes.write = [=](std::ofstream& out) {
                SeededRandom random(tensorRandom);
                writeInPieces<std::uint32_t>(out, rows * std::uint64_t(words), [&] { return random.nextWord(); });
            };
            scales.write = [=](std::ofstream& out) {
                SeededRandom random(tensorRandom + 1);
                writeInPieces<std::uint16_t>(out, groupCount,
                                             [&] { return engine::floatToBfloat16(random.between(0.002f, 0.02f)); });
            };
            biases.write = [=](std::ofstream& out) {
                SeededRandom random(tensorRandom + 2);
                writeInPieces<std::uint16_t>(out, groupCount,
                                             [&] { return engine::floatToBfloat16(random.between(-0.16f, -0.016f)); });
            };
        }
        entries.push_back(std::move(codes));
        entries.push_back(std::move(scales));
        entries.push_back(std::move(biases));
    }
    const auto norms = normVectors(shape);
    for (std::size_t n = 0; n < norms.size(); ++n) {
        const LinearPlan plan = norms[n];
        const std::uint64_t tensorRandom = tensorSeed(seed, matrices.size() + n);
        entries.push_back({plan.module + ".weight", DType::BF16, {plan.columns}, std::uint64_t(plan.columns) * 2,
                           [=, &crafted](std::ofstream& out) {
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

    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    header["__metadata__"] = {{"format", "mlx"}};
    nlohmann::json weightMap = nlohmann::json::object();
    std::uint64_t offset = 0;
    for (const auto& entry : entries) {
        header[entry.name] = {{"dtype", engine::dtypeName(entry.dtype)},
                              {"shape", entry.shape},
                              {"data_offsets", {offset, offset + entry.bytes}}};
        offset += entry.bytes;
        weightMap[entry.name] = "model.safetensors";
    }
    std::string text = header.dump();
    while (text.size() % 8 != 0) text.push_back(' ');

    const auto path = folder / "model.safetensors";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = std::uint8_t((std::uint64_t(text.size()) >> (8 * i)) & 0xffu);
    out.write(reinterpret_cast<const char*>(length), 8);
    out.write(text.data(), std::streamsize(text.size()));
    for (const auto& entry : entries) {
        const auto before = out.tellp();
        entry.write(out);
        if (out && std::uint64_t(out.tellp() - before) != entry.bytes) {
            throw std::logic_error("tensor " + entry.name + " wrote the wrong number of bytes");
        }
    }
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");

    const nlohmann::json index = {{"metadata", {{"total_size", offset}}}, {"weight_map", weightMap}};
    std::ofstream indexOut(folder / "model.safetensors.index.json", std::ios::trunc);
    indexOut << index.dump(4) << '\n';
    indexOut.close();
    if (!indexOut) throw std::runtime_error((folder / "model.safetensors.index.json").string() + ": cannot be written");
    return offset;
}

}  // namespace sorvane::tools::tinymodels
