#pragma once

#include "workspace/sync/SyncEvents.h"
#include "workspace/sync/SyncRepoStatus.h"

#include <string>

namespace sorvane::workspace {

/// The one line the sync footer shows for a repository status: unresolved
/// conflicts or an unfinished merge alone, else how far ahead and behind and
/// whether there are local changes, or "已是最新".
std::string syncStatusLine(const SyncRepoStatus& status);

/// The line shown after a completed sync: what was committed, pulled and
/// pushed, or "已是最新" when nothing was.
std::string completedSyncText(const SyncSummary& summary);

}  // namespace sorvane::workspace
