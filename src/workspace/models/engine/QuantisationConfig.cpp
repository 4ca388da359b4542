/*
 * Turns the quantisation object of a parsed config into a default spec and a map of per-module
 * exceptions, then answers which spec a module has. fromConfig reads the defaults first, because
 * overrides inherit the fields they leave out. specFor tells three cases apart: a listed spec, a
 * listed nullopt (unquantised) and an unlisted module, which takes the defaults.
 */
#include "workspace/models/engine/QuantisationConfig.h"

#include "workspace/models/engine/EngineError.h"

namespace sorvane::workspace::engine {

namespace {

// Fields missing from `object` keep the fallback's value: {"bits": 8} over a default of 4 bits and
// groups of 64 gives 8 bits and 64. The check comes after the merge, so it judges the final
// combination.
QuantisationSpec readSpec(const nlohmann::json& object, QuantisationSpec fallback, const std::string& where) {
    QuantisationSpec spec = fallback;
    for (const auto& [key, field] : {std::pair{"bits", &spec.bits}, std::pair{"group_size", &spec.groupSize}}) {
        if (!object.contains(key)) {
            continue;
        }
        const auto& value = object[key];
        if (!value.is_number_integer()) {
            throw EngineError(EngineErrorCode::MalformedConfig, where + ": " + key + " is not an integer");
        }
        *field = value.get<int>();
    }
    if (!isSupported(spec)) {
        throw EngineError(EngineErrorCode::UnsupportedQuantisation,
                          where + ": " + std::to_string(spec.bits) + "-bit codes in groups of " +
                              std::to_string(spec.groupSize) + " are not supported");
    }
    return spec;
}

}  // namespace

QuantisationConfig QuantisationConfig::fromConfig(const nlohmann::json& config, const std::string& file) {
    QuantisationConfig result;
    if (!config.is_object()) {
        throw EngineError(EngineErrorCode::MalformedConfig, file + ": not a JSON object");
    }
    // Hub configs name it "quantization" (MLX) or "quantization_config"; the first wins.
    const char* key = config.contains("quantization") ? "quantization" : "quantization_config";
    // contains comes first because operator[] on a const json needs the key to exist.
    if (!config.contains(key) || config[key].is_null()) {
        return result;
    }
    const auto& object = config[key];
    if (!object.is_object()) {
        throw EngineError(EngineErrorCode::MalformedConfig, file + ": " + key + " is not an object");
    }
    result.quantised_ = true;
    result.defaults_ = readSpec(object, QuantisationSpec{}, file + ": " + key);
    for (const auto& [name, value] : object.items()) {
        if (name == "bits" || name == "group_size" || name == "mode") {
            continue;
        }
        if (value.is_object()) {
            result.overrides_[name] = readSpec(value, result.defaults_, file + ": " + key + "." + name);
        } else if (value.is_boolean()) {
            // true restates the defaults; false stores nullopt, which keeps the module
            // unquantised. Entries that are neither object nor boolean are ignored.
            result.overrides_[name] = value.get<bool>() ? std::optional(result.defaults_) : std::nullopt;
        }
    }
    if (object.contains("mode") && !(object["mode"].is_string() && object["mode"] == "affine")) {
        throw EngineError(EngineErrorCode::UnsupportedQuantisation, file + ": " + key + ".mode is not affine");
    }
    return result;
}

std::optional<QuantisationSpec> QuantisationConfig::specFor(std::string_view module) const {
    if (!quantised_) {
        return std::nullopt;
    }
    // The match is on the whole module path; a parent's entry does not reach its children.
    if (const auto where = overrides_.find(module); where != overrides_.end()) {
        return where->second;
    }
    return defaults_;
}

}  // namespace sorvane::workspace::engine
