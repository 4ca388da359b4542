#pragma once

#include "workspace/sync/SyncEvents.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::workspace {

// ---- Restore face ----------------------------------------------------------

/// "下载并打开" is enabled while no clone runs, the address is not blank
/// (spaces and tabs; a newline counts as text) and a folder is chosen.
bool canStartRestore(bool isCloning, const std::string& cloneURL, const std::optional<std::filesystem::path>& destination);

/// The destination row: the chosen folder's path, or "尚未选择".
std::string restoreDestinationText(const std::optional<std::filesystem::path>& destination);
/// The chooser link: "选择文件夹…", or "重新选择…" once a folder is chosen.
std::string restoreChooseLinkTitle(const std::optional<std::filesystem::path>& destination);

// ---- Conflict face ---------------------------------------------------------

/// The title of a pause by its reason; "同步状态" without one.
std::string pauseTitle(const std::optional<SyncPause>& pause);

/// The fixed task text of the demonstration, naming the sample library.
std::string demoConflictTaskText(const std::string& sampleFolderName);

}  // namespace sorvane::workspace
