#pragma once

#include "workspace/models/engine/TensorView.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {

/// Builds a safetensors file in memory: tensors in the order added, the header
/// padded with spaces to 8 bytes so every tensor is aligned.
class SafetensorsWriter {
public:
    void add(std::string name, DType dtype, std::vector<std::int64_t> shape, std::vector<std::byte> data);
    void addF32(std::string name, std::vector<std::int64_t> shape, const std::vector<float>& values);
    void addU32(std::string name, std::vector<std::int64_t> shape, const std::vector<std::uint32_t>& values);
    /// Values stored as F16 or BF16 (rounded to nearest even).
    void addHalf(std::string name, DType dtype, std::vector<std::int64_t> shape, const std::vector<float>& values);
    void setMetadata(std::string key, std::string value);

    std::vector<std::byte> bytes() const;
    /// Throws EngineError(FileUnreadable) when the file cannot be written.
    void write(const std::filesystem::path& path) const;

private:
    struct Entry {
        std::string name;
        DType dtype;
        std::vector<std::int64_t> shape;
        std::vector<std::byte> data;
    };
    std::vector<Entry> entries_;
    std::map<std::string, std::string> metadata_;
};

}  // namespace sorvane::workspace::engine
