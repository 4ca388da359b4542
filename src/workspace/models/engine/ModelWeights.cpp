/*
 * Resolves tensor names to the shard files that hold them and builds linear layers from the
 * result. The constructor reads the quantisation settings, then fills two maps: tensor name to
 * file name, and file name to opened shard. Lookups go through them in that order, so each file
 * name in the first must be a key of the second. linear combines the lookups with the quantisation
 * settings to choose a dense or a quantised matrix.
 */
#include "workspace/models/engine/ModelWeights.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JsonFile.h"

namespace sorvane::workspace::engine {

namespace {

// Shard names come from a downloaded file: only plain names inside the folder.
bool isPlainFileName(const std::string& name) {
    // A slash could lead out of the folder, and joining an absolute name would replace the folder
    // altogether. JSON strings can carry a NUL, at which the system would end the path early.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

ModelWeights::ModelWeights(const std::filesystem::path& folder) {
    const auto config = readLimitedJson(folder / "config.json", {}, EngineErrorCode::MalformedConfig);
    quantisation_ = QuantisationConfig::fromConfig(config, "config.json");

    const auto indexPath = folder / kIndexFile;
    if (std::filesystem::exists(indexPath)) {
        const auto index = readLimitedJson(indexPath, {}, EngineErrorCode::MalformedWeights);
        if (!index.is_object() || !index.contains("weight_map") || !index["weight_map"].is_object()) {
            throw EngineError(EngineErrorCode::MalformedWeights, std::string(kIndexFile) + ": no weight_map object");
        }
        for (const auto& [name, shard] : index["weight_map"].items()) {
            if (!shard.is_string() || !isPlainFileName(shard.get<std::string>())) {
                throw EngineError(EngineErrorCode::MalformedWeights,
                                  std::string(kIndexFile) + ": tensor " + name + ": shard is not a plain file name");
            }
            const auto file = shard.get<std::string>();
            weightMap_[name] = file;
            // Several tensors can share a shard, so it is opened once, at the first tensor that
            // names it.
            if (!shards_.contains(file)) {
                shards_.emplace(file, std::make_unique<SafetensorsFile>(folder / file));
            }
        }
        // Checking the whole index now makes a wrong entry fail at load and not at a later lookup.
        for (const auto& [name, file] : weightMap_) {
            if (shards_.at(file)->find(name) == nullptr) {
                throw EngineError(EngineErrorCode::MissingTensor,
                                  std::string(kIndexFile) + ": tensor " + name + " is not in " + file);
            }
        }
    } else {
        auto single = std::make_unique<SafetensorsFile>(folder / kSingleFile);
        for (const auto& [name, view] : single->tensors()) {
            weightMap_[name] = kSingleFile;
        }
        shards_.emplace(kSingleFile, std::move(single));
    }
}

const SafetensorsFile& ModelWeights::shardOf(std::string_view name) const {
    const auto where = weightMap_.find(name);
    if (where == weightMap_.end()) {
        throw EngineError(EngineErrorCode::MissingTensor, "model weights: no tensor " + std::string(name));
    }
    return *shards_.at(where->second);
}

const TensorView* ModelWeights::find(std::string_view name) const {
    const auto where = weightMap_.find(name);
    // An unknown name gives null here, where tensor throws. The at call finds its key because the
    // constructor opened a shard for each mapped file name.
    return where == weightMap_.end() ? nullptr : shards_.at(where->second)->find(name);
}

const TensorView& ModelWeights::tensor(std::string_view name) const { return shardOf(name).tensor(name); }

Linear ModelWeights::linear(std::string_view module) const {
    const std::string base(module);
    const auto& weight = tensor(base + ".weight");
    const std::string file = shardOf(base + ".weight").fileName();
    // The presence of scales decides, not config.json: without them, a module that config.json
    // quantises still loads as dense.
    if (find(base + ".scales") == nullptr) {
        return Linear(DenseMatrix::fromTensor(file, weight));
    }
    const auto spec = quantisation_.specFor(module);
    if (!spec) {
        throw EngineError(EngineErrorCode::MalformedConfig,
                          file + ": tensor " + weight.name + ": has scales but config.json leaves it unquantised");
    }
    const TensorView* biases = find(base + ".biases");
    if (biases == nullptr) {
        throw EngineError(EngineErrorCode::MissingTensor, file + ": no tensor " + base + ".biases");
    }
    // Each tensor is looked up by its own name, so weight, scales and biases may sit in different
    // shards; `file` is the weight's.
    return Linear(QuantisedMatrix::fromTensors(file, weight, tensor(base + ".scales"), *biases, *spec));
}

}  // namespace sorvane::workspace::engine
