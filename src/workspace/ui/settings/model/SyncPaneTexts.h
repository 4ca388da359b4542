#pragma once

#include "workspace/sync/SyncUIState.h"

#include <string>

namespace sorvane::workspace {

/// The sync pane's status title for a sync state.
std::string syncStatusTitle(const SyncUIState& state);

/// Whether the action row offers "取消" (a run is going) instead of "立即同步".
bool syncOffersCancel(const SyncUIState& state);

/// "立即同步" is enabled with sync switched on and a library open.
bool canSyncNow(bool syncEnabled, bool hasLibrary);

/// The folder row: the library folder's name, or "未打开文件夹".
std::string syncFolderText(bool hasLibrary, const std::string& folderName);

}  // namespace sorvane::workspace
