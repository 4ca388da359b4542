/*
 * Keeps scroll positions, visit history and annotations in step as documents are opened, scrolled,
 * renamed and removed. Each visit carries its own copy of a position, taken from the map when it
 * is recorded and refreshed only while it is the current visit. The cursor is a plain index that a
 * decoded memory may hold out of range, so it is checked before it is used to reach a visit.
 */
#include "workspace/library/ReadingMemory.h"

#include "workspace/library/detail/CanonicalOrder.h"

#include "platform/crypto/RandomUUID.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace sorvane::workspace {

namespace {

bool isRenameTarget(const FileRenames& renamed, std::string_view fileID)
{
    // The map is keyed by old id, so finding a new id takes a scan of the values.
    return std::any_of(renamed.begin(), renamed.end(), [&](const auto& rename) { return rename.second == fileID; });
}

}  // namespace

ReadingAnnotation ReadingAnnotation::make(std::string fileID, TextAnchor anchor, std::string note, double now)
{
    return ReadingAnnotation{platform::randomUUIDString(), std::move(fileID), std::move(anchor), std::move(note), now,
                             now, std::nullopt};
}

void ReadingAnnotation::applyLibraryChanges(const FileRenames& renamed, const FileRemovals& removed,
                                            const FileReturns& returned)
{
    // The rename is looked up first, so an id both renamed and removed follows its file. Only one
    // step is taken: with a to b and b to c, an annotation of a ends at b.
    if (const auto found = renamed.find(fileID); found != renamed.end()) {
        fileID = found->second;
    } else if (removed.contains(fileID)) {
        sourceMissing = true;
    } else if (sourceMissing.value_or(false) && (returned.contains(fileID) || isRenameTarget(renamed, fileID))) {
        // Back as it was before it left, made again or another file renamed
        // onto its name: the stored form leaves the key out.
        sourceMissing.reset();
    }
}

namespace {

bool cursorIndexesVisit(std::int64_t cursor, const std::vector<ReadingVisit>& visits)
{
    return cursor >= 0 && cursor < static_cast<std::int64_t>(visits.size());
}

}  // namespace

void ReadingMemory::recordVisit(std::string_view fileID, double now)
{
    if (cursorIndexesVisit(cursor, visits) && visits[static_cast<std::size_t>(cursor)].fileID == fileID) return;

    // Cursor 1 of four visits keeps two, and -1 keeps none. A cursor past the end gives a count
    // above the size; the check below then stops resize from growing the list with blank visits.
    const auto keepCount = static_cast<std::size_t>(std::max<std::int64_t>(cursor + 1, 0));
    if (keepCount < visits.size()) visits.resize(keepCount);

    ReadingVisit visit{platform::randomUUIDString(), std::string(fileID), std::nullopt, now};
    if (const auto found = positions.find(fileID); found != positions.end()) visit.position = found->second;
    visits.push_back(std::move(visit));

    if (visits.size() > kMaxVisits) {
        visits.erase(visits.begin(), visits.begin() + static_cast<std::ptrdiff_t>(visits.size() - kMaxVisits));
    }
    // Set last, because trimming the front shifts every index.
    cursor = static_cast<std::int64_t>(visits.size()) - 1;
}

void ReadingMemory::updatePosition(std::string_view fileID, double offset, double maximum)
{
    if (!std::isfinite(offset) || !std::isfinite(maximum)) return;
    const ReadingPosition position{offset, maximum};
    positions.insert_or_assign(std::string(fileID), position);
    if (cursorIndexesVisit(cursor, visits)) {
        auto& current = visits[static_cast<std::size_t>(cursor)];
        if (current.fileID == fileID) current.position = position;
    }
    if (positions.size() <= kMaxPositions) return;

    // These views point into `visits` and the argument, neither of which changes during the
    // pruning.
    std::set<std::string_view> kept{fileID};
    for (const auto& visit : visits) kept.insert(visit.fileID);
    std::vector<std::pair<std::string, std::string>> candidates;  // canonical form, key
    for (const auto& [key, value] : positions) {
        if (!kept.contains(key)) candidates.emplace_back(detail::canonicalForm(key), key);
    }
    // Names with the same canonical form keep the map's byte order, so the choice of what to prune
    // is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // With 503 positions and only two candidates, two are erased and 501 stay.
    const std::size_t surplus = std::min(positions.size() - kMaxPositions, candidates.size());
    for (std::size_t i = 0; i < surplus; ++i) positions.erase(candidates[i].second);
}

void ReadingMemory::applyLibraryChanges(const FileRenames& renamed, const FileRemovals& removed,
                                        const FileReturns& returned)
{
    // Renames read from this copy, so a swap (a to b, b to a) exchanges the two positions instead
    // of reading one already overwritten. All old ids are erased before any new one is written, or
    // the erase would take freshly moved entries with it.
    const auto before = positions;
    std::erase_if(positions, [&](const auto& entry) {
        return removed.contains(entry.first) || renamed.contains(entry.first);
    });
    for (const auto& [oldID, newID] : renamed) {
        if (const auto found = before.find(oldID); found != before.end()) positions.insert_or_assign(newID, found->second);
    }

    // Dropping visits shifts the indexes, so the current visit is found again by its id.
    std::optional<std::string> currentVisitID;
    if (cursorIndexesVisit(cursor, visits)) currentVisitID = visits[static_cast<std::size_t>(cursor)].id;
    std::vector<ReadingVisit> kept;
    kept.reserve(visits.size());
    for (auto& visit : visits) {
        if (const auto found = renamed.find(visit.fileID); found != renamed.end()) {
            visit.fileID = found->second;
            kept.push_back(std::move(visit));
        } else if (!removed.contains(visit.fileID)) {
            kept.push_back(std::move(visit));
        }
    }
    visits = std::move(kept);

    const auto current = currentVisitID ? std::find_if(visits.begin(), visits.end(),
                                                       [&](const ReadingVisit& v) { return v.id == *currentVisitID; })
                                        : visits.end();
    if (current != visits.end()) {
        cursor = current - visits.begin();
    } else {
        // An emptied history has size - 1 equal to -1, which is the cursor's value for no visit.
        cursor = std::min(static_cast<std::int64_t>(visits.size()) - 1, cursor);
    }

    for (auto& annotation : annotations) annotation.applyLibraryChanges(renamed, removed, returned);
}

void ReadingMemory::clampCursor()
{
    // The size is cast to signed before subtracting, so an empty history gives the bounds -1 and
    // -1 rather than a wrapped, huge upper one.
    cursor = std::clamp<std::int64_t>(cursor, -1, static_cast<std::int64_t>(visits.size()) - 1);
}

}  // namespace sorvane::workspace
