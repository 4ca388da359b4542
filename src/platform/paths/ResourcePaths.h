#pragma once

#include <filesystem>
#include <string_view>

namespace sorvane::platform {

/// The absolute folder of the installed resources (page libraries under
/// "Vendor/", other data files). Looked up once: $SORVANE_RESOURCE_DIR when it
/// is an absolute folder, else share/sorvane beside the running program's
/// prefix, else the build tree's resource folder, else the install prefix.
/// Never relative to the working directory.
const std::filesystem::path& resourceDirectory();

/// resourceDirectory() / relative; no check that the file exists.
std::filesystem::path resourcePath(std::string_view relative);

}  // namespace sorvane::platform
