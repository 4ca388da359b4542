#pragma once

#include "workspace/models/LocalModelRole.h"

#include <cstdint>
#include <filesystem>

namespace sorvane::tools::tinymodels {

/// Writes config.json, model.safetensors and its index for a random-weight model of
/// the role's published shape (4-bit, groups of 64) into `folder`: about 0.3 GB for
/// the embedding model and 1 GB for the summary model. For benchmarks; made when
/// they run, never kept in the repository. Returns the bytes of tensor data.
/// Throws std::invalid_argument for a role without a known shape, std::runtime_error
/// when a file cannot be written.
std::uint64_t writeRealShapeModel(const std::filesystem::path& folder, workspace::LocalModelRole role, std::uint64_t seed);

/// The same for the vision-language model (config.json, preprocessor_config.json
/// and the weights, about 1.4 GB), its tower's linears quantised like the decoder's.
std::uint64_t writeRealShapeCaptionModel(const std::filesystem::path& folder, std::uint64_t seed);

}  // namespace sorvane::tools::tinymodels
