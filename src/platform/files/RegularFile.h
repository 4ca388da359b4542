#pragma once

#include <filesystem>

#include <sys/stat.h>

namespace sorvane::platform {

/// Whether `path` (links followed) names a regular file. Opening anything
/// else for reading (a pipe, a device) may block or never end.
inline bool isRegularFile(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace sorvane::platform
