#pragma once

#include "platform/files/FileResult.h"
#include "platform/files/UniqueFd.h"

#include <filesystem>
#include <sys/types.h>

namespace sorvane::platform {

/// Creates `path` and opens it for writing, failing with alreadyExists when
/// anything (a dangling symbolic link too) is already there. The descriptor is
/// close-on-exec; the mode is `mode` as filtered by the umask. Any thread.
FileResult<UniqueFd> createFileExclusively(const std::filesystem::path& path, mode_t mode = 0600);

}  // namespace sorvane::platform
