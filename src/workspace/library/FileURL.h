#pragma once

#include <filesystem>

namespace sorvane::workspace {

/// The lexically normal absolute form of a path, without a trailing "/":
/// the form in which library roots and files are stored and compared.
/// Does not touch the file system's links.
std::filesystem::path standardizedFileURL(const std::filesystem::path& path);

}  // namespace sorvane::workspace
