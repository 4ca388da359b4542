#pragma once

#include <filesystem>

namespace sorvane::panels::detail {

/// Called by the project folder walk with each folder it is about to enter,
/// on the walk's thread; tests put a function here to change the tree at
/// that moment (remove the folder, say). Not thread-safe: set it while no
/// walk runs. Null (the default) calls nothing.
using FolderEnteredFunction = void (*)(const std::filesystem::path& folder);
void setFolderEnteredFunction(FolderEnteredFunction function);

}  // namespace sorvane::panels::detail
