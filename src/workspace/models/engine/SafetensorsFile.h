#pragma once

#include "workspace/models/engine/MappedFile.h"
#include "workspace/models/engine/TensorView.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace sorvane::workspace::engine {

/// A safetensors file mapped into memory. Every tensor's dtype, shape and byte range
/// is checked when the file opens; a bad file throws EngineError naming file and tensor.
class SafetensorsFile {
public:
    static constexpr std::size_t kMaxHeaderBytes = 100u << 20;

    explicit SafetensorsFile(const std::filesystem::path& path);

    /// nullptr when the file has no tensor of that name.
    const TensorView* find(std::string_view name) const;
    /// Throws EngineError(MissingTensor) when absent.
    const TensorView& tensor(std::string_view name) const;
    const std::map<std::string, TensorView, std::less<>>& tensors() const { return tensors_; }
    const std::map<std::string, std::string, std::less<>>& metadata() const { return metadata_; }
    std::string fileName() const { return file_.path().filename().string(); }

private:
    MappedFile file_;
    std::map<std::string, TensorView, std::less<>> tensors_;
    std::map<std::string, std::string, std::less<>> metadata_;
};

}  // namespace sorvane::workspace::engine
