/*
 * Turns pause reasons into text and back through one table indexed by enumerator value.
 */
#include "workspace/sync/SyncPauseReason.h"

#include <array>

namespace sorvane::workspace {

namespace {
// Keep the header's order: indexLocked has value 8, so its name must be names[8].
constexpr std::array<std::string_view, 10> names = {
    "stagedChangesPresent", "unresolvedMergeConflicts", "mergeConclusionRequired", "rebaseInProgress",
    "cherryPickInProgress", "revertInProgress",         "bisectInProgress",        "detachedHead",
    "indexLocked",          "localChangesWouldBeOverwrittenByMerge"};
}

std::string_view rawValue(SyncPauseReason reason) {
    // A value outside the table makes at() throw std::out_of_range.
    return names.at(static_cast<std::size_t>(reason));
}

std::optional<SyncPauseReason> syncPauseReasonFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == raw) return static_cast<SyncPauseReason>(i);
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace
