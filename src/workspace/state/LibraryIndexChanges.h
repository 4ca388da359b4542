#pragma once

#include "workspace/library/LibraryDiffEvent.h"
#include "workspace/library/LibrarySnapshot.h"

#include <string>
#include <vector>

namespace sorvane::workspace {

/// The index work of one library delivery.
struct LibraryIndexChanges {
    /// Ids of added and changed files in event order, then every rename's new id.
    std::vector<std::string> upserts;
    /// Ids of removed files in event order, then every rename's old id,
    /// leaving out any id the new snapshot holds (a file renamed away from A
    /// and a new file at A in one delivery leave A in the library).
    std::vector<std::string> removals;
};

LibraryIndexChanges libraryIndexChanges(const std::vector<LibraryDiffEvent>& events, const LibrarySnapshot& snapshot);

}  // namespace sorvane::workspace
