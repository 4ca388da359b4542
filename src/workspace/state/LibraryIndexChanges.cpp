/*
 * Sorts the file ids of one library delivery into those to index again and those to drop, in two
 * passes over the events and a final check against the snapshot.
 */
#include "workspace/state/LibraryIndexChanges.h"

#include <algorithm>

namespace sorvane::workspace {

LibraryIndexChanges libraryIndexChanges(const std::vector<LibraryDiffEvent>& events, const LibrarySnapshot& snapshot)
{
    LibraryIndexChanges changes;
    for (const auto& event : events) {
        if (const auto* added = std::get_if<LibraryDiffEvent::Added>(&event.value)) {
            for (const auto& file : added->files) changes.upserts.push_back(file.id);
        } else if (const auto* changed = std::get_if<LibraryDiffEvent::Changed>(&event.value)) {
            for (const auto& file : changed->files) changes.upserts.push_back(file.id);
        } else if (const auto* removed = std::get_if<LibraryDiffEvent::Removed>(&event.value)) {
            changes.removals.insert(changes.removals.end(), removed->ids.begin(), removed->ids.end());
        }
    }
    // Repeated ids are kept: a file both added and renamed to in one delivery is listed twice in
    // `upserts`.
    for (const auto& event : events) {
        if (const auto* renamed = std::get_if<LibraryDiffEvent::Renamed>(&event.value)) {
            changes.upserts.push_back(renamed->to);
            changes.removals.push_back(renamed->from);
        }
    }
    // Without this, an id both removed and added again would stand in both lists, and removing it
    // last would lose a present file.
    std::erase_if(changes.removals, [&](const std::string& id) { return snapshot.filesByID.contains(id); });
    return changes;
}

}  // namespace sorvane::workspace
