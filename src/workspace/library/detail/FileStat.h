#pragma once

#include "workspace/library/LibraryFile.h"

#include <cstdint>
#include <optional>

namespace sorvane::workspace::detail {

/// What a scan records about one entry, from one statx call.
struct FileStat {
    enum class Type { regular, directory, symbolicLink, other };
    Type type = Type::other;
    std::int64_t byteCount = 0;
    LibraryDate modified = kDistantPast;
    std::optional<LibraryDate> created;
    std::uint64_t fileID = 0;
};

/// Reads `name` relative to the open folder `dirFd` without following a
/// final symbolic link (unless `followLinks`); nothing when it cannot be read.
std::optional<FileStat> statAt(int dirFd, const char* name, bool followLinks = false);

/// One number for device and inode together, never 0.
std::uint64_t fileIdentity(std::uint32_t deviceMajor, std::uint32_t deviceMinor, std::uint64_t inode);

}  // namespace sorvane::workspace::detail
