#pragma once

#include <filesystem>

namespace sorvane::test {

/// The source tree (for fixtures) and the build tree's resource folder, as
/// CTest passes them; both absolute.
std::filesystem::path sourceDirectory();
std::filesystem::path resourceDirectory();

}  // namespace sorvane::test
