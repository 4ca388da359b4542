#pragma once

#include "tiny-models/ModelShape.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sorvane::tools::tinymodels {

/// How the weight values are made.
enum class WeightFill {
    /// Random float weights quantised group by group, so dequantised rows are
    /// ordinary small matrices. Holds one matrix in memory at a time.
    Quantised,
    /// Random codes, scales and biases written in pieces: any size streams to
    /// disk in bounded memory (the real shapes, for benchmarks).
    RandomCodes,
};

/// Values written in place of random ones (with WeightFill::Quantised): by module
/// path, a matrix [rows * columns] row-major or a norm weight [columns].
struct CraftedWeights {
    std::map<std::string, std::vector<float>> values;
};

/// Writes `model.safetensors` (MLX layout: U32 codes, bf16 scales, biases and norms,
/// format "mlx" in the metadata) and `model.safetensors.index.json` into `folder`,
/// the same bytes for the same seed. Returns the bytes of tensor data. Throws
/// std::runtime_error when a file cannot be written.
std::uint64_t writeQwen3Weights(const std::filesystem::path& folder, const Qwen3Shape& shape,
                                const engine::QuantisationSpec& spec, std::uint64_t seed, WeightFill fill,
                                const CraftedWeights& crafted = {});

/// Writes the weights of a Qwen3-VL model the same way: the decoder's tensors
/// under "language_model." (crafted values keyed by their names without it), the
/// vision tower's under "vision_tower." as plain bf16 tensors of random values
/// (the patch embedding [out, time, row, column, channel], as MLX keeps it).
/// With WeightFill::RandomCodes the decoder and the tower's linears are random
/// quantised codes instead (the real shapes, for benchmarks).
std::uint64_t writeQwen3VLWeights(const std::filesystem::path& folder, const Qwen3VLShape& shape,
                                  const engine::QuantisationSpec& spec, std::uint64_t seed,
                                  const CraftedWeights& crafted = {}, WeightFill fill = WeightFill::Quantised);

}  // namespace sorvane::tools::tinymodels
