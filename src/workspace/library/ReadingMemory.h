#pragma once

#include "workspace/library/ReadingAnnotation.h"
#include "workspace/library/ReadingPosition.h"
#include "workspace/library/ReadingVisit.h"
#include "workspace/library/ReferenceDate.h"
#include "workspace/library/StoredDocumentError.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// How the user has read the documents of one library: the last scroll
/// position of each document, the visit history with its cursor, and the
/// annotations. A plain value owned by the workspace on the main thread;
/// none of its operations fails.
struct ReadingMemory {
    /// Most visits the history keeps.
    static constexpr std::size_t kMaxVisits = 100;
    /// Most positions kept, beyond those of files in the history.
    static constexpr std::size_t kMaxPositions = 500;

    std::map<std::string, ReadingPosition, std::less<>> positions;
    /// Oldest first.
    std::vector<ReadingVisit> visits;
    /// Index of the current visit; -1 when there is none.
    std::int64_t cursor = -1;
    /// In the user's order; no operation here reorders or drops them.
    std::vector<ReadingAnnotation> annotations;

    /// A document was opened in the reader. Nothing happens when the current
    /// visit is already of this file. Otherwise, like a browser's history,
    /// the visits after the cursor are cut off, a visit with the file's
    /// stored position is appended, the oldest visits beyond 100 go and the
    /// cursor moves to the new last visit.
    void recordVisit(std::string_view fileID, double now = referenceSecondsNow());

    /// The reader reported its scroll position. Non-finite values are
    /// ignored. The file's position is replaced, and so is the current
    /// visit's when it is of this file. Past 500 positions, those of files
    /// neither in the history nor just updated are pruned in code-point
    /// order of their NFC form until 500 remain (or none of them is left).
    void updatePosition(std::string_view fileID, double offset, double maximum);

    /// Follows a rescan's renames (old to new id) and removals: positions
    /// move one step along the renames (a removed file's position goes),
    /// visits of renamed files move, visits of removed files go, the cursor
    /// stays on its visit where that still exists (else on the nearest
    /// earlier index), and every annotation follows its own rule.
    void applyLibraryChanges(const FileRenames& renamed, const FileRemovals& removed, const FileReturns& returned = {});

    /// The cursor of a decoded memory clamped into -1 ... visits count - 1.
    void clampCursor();

    // ---- Stored form --------------------------------------------------------

    /// The JSON object with the keys "positions", "visits", "cursor" and
    /// "annotations"; absent optional values are left out, never null.
    nlohmann::json toJSON() const;
    /// toJSON() as compact UTF-8 text. File names that are not UTF-8 (Linux
    /// allows any bytes) are written with U+FFFD in place of the bad bytes
    /// rather than failing the whole save.
    std::string toJSONText() const;

    /// Decodes the stored object. Every required key must be present with its
    /// JSON type ("cursor" and the anchors' "start" and "end" must be
    /// integers, dates any number); unknown keys are ignored; the first
    /// failure rejects the whole memory and names its key. The cursor is
    /// returned as stored: the loader clamps it.
    static StoredDocumentResult<ReadingMemory> fromJSON(const nlohmann::json& json);
    /// The same from UTF-8 JSON text; text that is not JSON is `malformed`.
    static StoredDocumentResult<ReadingMemory> fromJSONText(std::string_view text);
};

}  // namespace sorvane::workspace
