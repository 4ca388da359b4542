#pragma once

#include <filesystem>
#include <string>

namespace sorvane::app {

/// The text that tells the user changes to `file` on disk will go unnoticed
/// because the system refused to watch it with `error` (an errno value):
/// the watch limit and the instance limit are named with the setting that
/// raises them.
std::string fileWatchProblemText(const std::filesystem::path& file, int error);

}  // namespace sorvane::app
