#pragma once

#include "workspace/models/engine/Linear.h"
#include "workspace/models/engine/QuantisationConfig.h"
#include "workspace/models/engine/SafetensorsFile.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace sorvane::workspace::engine {

/// The weights of a model folder: its shards (through the index file's weight map
/// where there is one, else model.safetensors) and config.json's quantisation.
class ModelWeights {
public:
    static constexpr const char* kIndexFile = "model.safetensors.index.json";
    static constexpr const char* kSingleFile = "model.safetensors";

    /// Throws EngineError naming the file (and tensor) at fault.
    explicit ModelWeights(const std::filesystem::path& folder);

    const QuantisationConfig& quantisation() const { return quantisation_; }
    const TensorView* find(std::string_view name) const;
    const TensorView& tensor(std::string_view name) const;
    /// The linear of a module path ("model.layers.0.self_attn.q_proj"): quantised when
    /// the module has scales, else plain.
    Linear linear(std::string_view module) const;

private:
    const SafetensorsFile& shardOf(std::string_view name) const;

    std::map<std::string, std::unique_ptr<SafetensorsFile>, std::less<>> shards_;
    std::map<std::string, std::string, std::less<>> weightMap_;  // tensor -> shard file name
    QuantisationConfig quantisation_;
};

}  // namespace sorvane::workspace::engine
