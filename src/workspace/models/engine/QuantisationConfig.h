#pragma once

#include "workspace/models/engine/QuantisedMatrix.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace::engine {

/// The `quantization` object of a model's config.json: the default bits and group
/// size and per-module overrides (mixed-precision models), where a module may also
/// be left unquantised.
class QuantisationConfig {
public:
    QuantisationConfig() = default;
    /// From a parsed config.json; a model without the key is unquantised.
    /// Throws EngineError(MalformedConfig / UnsupportedQuantisation) naming `file`.
    static QuantisationConfig fromConfig(const nlohmann::json& config, const std::string& file);

    bool quantised() const { return quantised_; }
    /// The spec for a module path (e.g. "model.layers.0.mlp.down_proj"); nullopt when
    /// that module stays in f16/bf16.
    std::optional<QuantisationSpec> specFor(std::string_view module) const;

private:
    bool quantised_ = false;
    QuantisationSpec defaults_;
    std::map<std::string, std::optional<QuantisationSpec>, std::less<>> overrides_;
};

}  // namespace sorvane::workspace::engine
