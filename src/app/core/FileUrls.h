#pragma once

#include <filesystem>

namespace sorvane::app {

/// The path with "." and ".." segments folded and any trailing "/" dropped
/// (the root stays "/"). Purely textual: symbolic links are not resolved.
std::filesystem::path standardizedFileURL(const std::filesystem::path& url);

/// True when `url` names a directory (following symbolic links); false when
/// it does not exist or cannot be examined.
bool urlIsDirectory(const std::filesystem::path& url);

/// True when `url` is `container` or lies inside it, comparing the
/// standardized paths as strings: case-sensitive, links not resolved.
bool urlIsSameOrInside(const std::filesystem::path& url, const std::filesystem::path& container);

}  // namespace sorvane::app
