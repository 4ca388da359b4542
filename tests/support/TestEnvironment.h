#pragma once

#include <filesystem>

namespace sorvane::test {

/// The source tree (for fixtures), the build tree (for the programs it
/// builds) and the build tree's resource folder, as CTest passes them; all
/// absolute.
std::filesystem::path sourceDirectory();
std::filesystem::path binaryDirectory();
std::filesystem::path resourceDirectory();

}  // namespace sorvane::test
