#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace sorvane::workspace::engine {

/// A whole file mapped read-only. Weights are read in place, never copied.
class MappedFile {
public:
    /// Throws EngineError(FileUnreadable) naming the file.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::byte> bytes() const { return {data_, size_}; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace sorvane::workspace::engine
