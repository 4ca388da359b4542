/*
 * Turns sync phases into text and back by position in one table.
 */
#include "workspace/sync/SyncPhase.h"

#include <array>

namespace sorvane::workspace {

namespace {
// Follows declaration order, not run order: concludeMerge is at index 4 though it runs second.
constexpr std::array<std::string_view, 6> names = {"preflight", "snapshot", "fetch", "merge", "concludeMerge", "push"};
}

std::string_view rawValue(SyncPhase phase) {
    return names.at(static_cast<std::size_t>(phase));
}

std::optional<SyncPhase> syncPhaseFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == raw) return static_cast<SyncPhase>(i);
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace
