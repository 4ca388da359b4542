#pragma once

#include <filesystem>
#include <string_view>

namespace sorvane::test {

/// A fresh private folder under the system temporary folder, removed with
/// everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "sorvane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    /// Writes `contents` to `relative` (creating folders); returns the full path.
    std::filesystem::path write(std::string_view relative, std::string_view contents) const;

private:
    std::filesystem::path path_;
};

/// Reads a whole file; an unreadable file gives an empty string.
std::string readFile(const std::filesystem::path& path);

}  // namespace sorvane::test
