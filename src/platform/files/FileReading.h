#pragma once

#include "platform/files/FileResult.h"

#include <filesystem>
#include <string>

namespace sorvane::platform {

/// The whole contents of `path` as raw bytes (no text decoding). Fails with
/// notFound, permissionDenied, isADirectory, ... Any thread; blocking.
FileResult<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace sorvane::platform
