/*
 * Writes full-size models with random weights, one function for the decoder-only roles and one for
 * the vision-language model. Each takes its shape from ModelShape, writes the JSON configs first
 * and then hands the same shape and quantisation to the weights writer, whose byte count it
 * returns. No tokenizer files are written.
 */
#include "tiny-models/RealShapeModels.h"

#include "tiny-models/ModelShape.h"
#include "tiny-models/WeightsWriter.h"

#include <fstream>
#include <stdexcept>

namespace sorvane::tools::tinymodels {

std::uint64_t writeRealShapeModel(const std::filesystem::path& folder, workspace::LocalModelRole role, std::uint64_t seed) {
    // Looked up before the folder is created, so a role without a shape leaves nothing on disk.
    const auto shape = realShape(role);
    if (!shape) {
        throw std::invalid_argument("no published shape for the role " + std::string(workspace::rawValue(role)));
    }
    const engine::QuantisationSpec spec{.bits = 4, .groupSize = 64};
    std::filesystem::create_directories(folder);
    std::ofstream config(folder / "config.json", std::ios::trunc);
    config << qwen3Config(*shape, spec).dump(2) << '\n';
    config.close();
    // Checked after close, because buffered text may fail to reach the disk only then.
    if (!config) throw std::runtime_error((folder / "config.json").string() + ": cannot be written");
    return writeQwen3Weights(folder, *shape, spec, seed, WeightFill::RandomCodes);
}

std::uint64_t writeRealShapeCaptionModel(const std::filesystem::path& folder, std::uint64_t seed) {
    const auto shape = realVisionLanguageShape();
    const engine::QuantisationSpec spec{.bits = 4, .groupSize = 64};
    std::filesystem::create_directories(folder);
    for (const auto& [name, json] : {std::pair{"config.json", qwen3VLConfig(shape, spec)},
                                     std::pair{"preprocessor_config.json", qwen3VLPreprocessorConfig(shape)}}) {
        std::ofstream out(folder / name, std::ios::trunc);
        out << json.dump(2) << '\n';
        out.close();
        if (!out) throw std::runtime_error((folder / name).string() + ": cannot be written");
    }
    // The empty braces pass no crafted weights.
    return writeQwen3VLWeights(folder, shape, spec, seed, {}, WeightFill::RandomCodes);
}

}  // namespace sorvane::tools::tinymodels
