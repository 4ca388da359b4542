#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sorvane::workspace {

/// The size attribute of the item at `path` (links followed), or nothing when
/// it cannot be read.
std::optional<std::int64_t> fileSize(const std::filesystem::path& path);

/// Creates `folder` and each missing level above it with mode 0700; model
/// folders are private to the user. Throws std::filesystem::filesystem_error.
void createPrivateDirectories(const std::filesystem::path& folder);

/// Flushes a file's bytes, or a folder's entries, to the disk. Throws
/// std::filesystem::filesystem_error.
void syncToDisk(const std::filesystem::path& path);

}  // namespace sorvane::workspace
