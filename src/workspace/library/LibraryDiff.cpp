/*
 * Compares two maps of files keyed by id and reports the differences as events. Ids found only in
 * the new map become candidates; each id found only in the old map then tries to claim one of them
 * by file identity. A claimed pair is a rename, and whatever is left over on either side becomes
 * an addition or a removal. The working lists point into newFiles, but the events hold copies and
 * outlive both maps.
 */
#include "workspace/library/LibraryScanner.h"

#include <unordered_map>

namespace sorvane::workspace::LibraryScanner {

namespace {

// Asked only about files with the same id. A summary that appears or vanishes is enough to count
// as a change, since summaryModified then goes between empty and a date.
bool contentDiffers(const LibraryFile& before, const LibraryFile& after)
{
    return before.byteCount != after.byteCount || before.modified != after.modified
        || before.fileID != after.fileID || before.summaryModified != after.summaryModified
        || before.created != after.created;
}

// The same inode number says little on its own: ext4 and tmpfs hand a freed
// inode to the next new file at once, so "delete a.md, create b.md" would
// otherwise read as a rename and carry a's reading memory over to b.
bool sameFile(const LibraryFile& before, const LibraryFile& after)
{
    if (before.fileID == 0 || before.fileID != after.fileID) return false;
    // Two known birth times settle the matter, even when size and modification time agree.
    if (before.created && after.created) return *before.created == *after.created;
    return before.byteCount == after.byteCount && before.modified == after.modified;
}

}  // namespace

std::vector<LibraryDiffEvent> diff(const LibraryFileMap& oldFiles, const LibraryFileMap& newFiles)
{
    std::vector<const LibraryFile*> addedCandidates;
    std::vector<const LibraryFile*> changed;
    for (const auto& [id, file] : newFiles) {
        const auto before = oldFiles.find(id);
        if (before == oldFiles.end()) {
            addedCandidates.push_back(&file);
        } else if (contentDiffers(before->second, file)) {
            changed.push_back(&file);
        }
    }

    // Holds positions rather than files, so that they also index `used`. Hard links share one
    // identity, hence a list per key.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> candidatesByFileID;
    for (std::size_t i = 0; i < addedCandidates.size(); ++i) {
        if (addedCandidates[i]->fileID != 0) candidatesByFileID[addedCandidates[i]->fileID].push_back(i);
    }

    std::vector<LibraryDiffEvent> events;
    std::vector<bool> used(addedCandidates.size(), false);
    std::vector<std::string> removed;
    for (const auto& [id, before] : oldFiles) {
        if (newFiles.contains(id)) continue;
        bool paired = false;
        if (before.fileID != 0) {
            const auto positions = candidatesByFileID.find(before.fileID);
            if (positions != candidatesByFileID.end()) {
                for (const auto position : positions->second) {
                    // If hard links a and b become c and d, a claims c, and b skips that used
                    // position and claims d.
                    if (!used[position] && sameFile(before, *addedCandidates[position])) {
                        used[position] = true;
                        events.push_back({LibraryDiffEvent::Renamed{id, addedCandidates[position]->id}});
                        paired = true;
                        break;
                    }
                }
            }
        }
        if (!paired) removed.push_back(id);
    }

    LibraryDiffEvent::Added added;
    for (std::size_t i = 0; i < addedCandidates.size(); ++i) {
        if (!used[i]) added.files.push_back(*addedCandidates[i]);
    }
    if (!added.files.empty()) events.push_back({std::move(added)});
    if (!changed.empty()) {
        LibraryDiffEvent::Changed event;
        event.files.reserve(changed.size());
        for (const auto* file : changed) event.files.push_back(*file);
        events.push_back({std::move(event)});
    }
    if (!removed.empty()) events.push_back({LibraryDiffEvent::Removed{std::move(removed)}});
    return events;
}

}  // namespace sorvane::workspace::LibraryScanner
