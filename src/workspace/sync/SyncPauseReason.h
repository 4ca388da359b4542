#pragma once

#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// Why a sync run hands the repository to a person or a coding agent. The raw
/// value of each case is its name.
enum class SyncPauseReason {
    stagedChangesPresent,
    unresolvedMergeConflicts,
    mergeConclusionRequired,
    rebaseInProgress,
    cherryPickInProgress,
    revertInProgress,
    bisectInProgress,
    detachedHead,
    indexLocked,
    localChangesWouldBeOverwrittenByMerge,
};

std::string_view rawValue(SyncPauseReason reason);
/// Case-sensitive; any other text gives nothing.
std::optional<SyncPauseReason> syncPauseReasonFromRaw(std::string_view raw);

}  // namespace sorvane::workspace
