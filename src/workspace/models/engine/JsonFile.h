#pragma once

#include "workspace/models/engine/EngineError.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace sorvane::workspace::engine {

/// Limits for the JSON files that come with a model (downloaded, so untrusted).
struct JsonLimits {
    std::size_t maxBytes = 64u << 20;
    int maxDepth = 64;
};

/// Parses text under the limits; throws EngineError(code) naming `file`.
nlohmann::json parseLimitedJson(std::string_view text, const std::string& file, JsonLimits limits, EngineErrorCode code);
/// Reads and parses a file under the limits; throws EngineError naming the file.
nlohmann::json readLimitedJson(const std::filesystem::path& path, JsonLimits limits, EngineErrorCode code);

}  // namespace sorvane::workspace::engine
