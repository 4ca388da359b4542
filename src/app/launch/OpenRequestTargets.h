#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace sorvane::app {

/// The local path an open request names: a "file:" URI, a project-folder URL
/// ("velmora://file" followed by the percent-encoded absolute path, as a
/// relaunch passes folders) or an absolute path. Nothing for anything else
/// (other schemes, relative paths, encoded NUL bytes).
std::optional<std::filesystem::path> openRequestTargetPath(std::string_view uriOrPath);

}  // namespace sorvane::app
