#pragma once

#include <filesystem>

namespace sorvane::app::test {

/// Saves what the test's X server shows (its root window, with every
/// program's windows on it) as a PNG.
bool saveScreen(const std::filesystem::path& file);

}  // namespace sorvane::app::test
