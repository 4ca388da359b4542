/*
 * Keeps what the reader remembers for each library: visits with a cursor, positions and
 * annotations. All of it lives in readingMemory and is stored as JSON under a key built from the
 * library root. Changes are made on a copy, which is then set whole and saved. Most entry points
 * first ask currentLibraryRootPath, so the sample library or a tree from another root leaves the
 * stored memory alone. The reader supplies captureReadingPosition, which has to run before a
 * session change clears it.
 */
#include "workspace/state/WorkspaceState.h"

#include "platform/text/Utf8.h"
#include "workspace/library/FileURL.h"
#include "workspace/state/detail/LibraryStorageKey.h"
#include "workspace/state/detail/WorkspaceUUID.h"

#include <algorithm>
#include <set>

namespace sorvane::workspace {

namespace {

// Longest note an annotation keeps, in UTF-16 code units.
constexpr std::size_t kMaxAnnotationNoteLength = 20000;

}  // namespace

// A returned path means that libraryTree holds a snapshot whose standardized root equals the
// identity's root. Callers lean on this and dereference libraryTree without a null check of their
// own.
std::optional<std::string> WorkspaceState::currentLibraryRootPath() const
{
    const auto& snapshot = libraryTree.get();
    if (usingSample.get() || !snapshot) return std::nullopt;
    const std::string root = standardizedFileURL(snapshot->root).string();
    if (root != libraryIdentity->rootPath()) return std::nullopt;
    return root;
}

bool WorkspaceState::hasCurrentLibrarySession() const { return currentLibraryRootPath().has_value(); }

// With `fromHistory` the position comes from the visit under the cursor and no visit is recorded,
// so the history keeps its shape. Otherwise the file's last known position is used and a new visit
// is added.
void WorkspaceState::beginReadingSession(const std::string& fileID, bool fromHistory)
{
    // Runs first, while the hook still belongs to the document being left; the lines below clear
    // it.
    if (captureReadingPosition) captureReadingPosition();
    readingNavigationID = detail::newUUID();
    captureReadingPosition = nullptr;
    requestReadingSelection = nullptr;
    revealReadingAnnotation = nullptr;
    readerSessionID.reset();
    // The undo slot and the notebook survive a change of document.
    annotationDraft.set(std::nullopt);
    pendingAnnotation.reset();
    unresolvedAnnotations.set({});
    recommendations.set({});
    recommendationsLoading.set(false);

    const ReadingMemory& memory = readingMemory.get();
    std::optional<ReadingPosition> position;
    if (fromHistory) {
        // The cursor has to lie within the visits: with three of them 0, 1 and 2 pass, while -1
        // and 3 leave the position empty.
        if (memory.cursor >= 0 && memory.cursor < static_cast<std::int64_t>(memory.visits.size()))
            position = memory.visits[static_cast<std::size_t>(memory.cursor)].position;
    } else if (auto found = memory.positions.find(fileID); found != memory.positions.end()) {
        position = found->second;
    }
    pendingReadingPosition.set(position);

    if (!fromHistory) {
        ReadingMemory updated = memory;
        updated.recordVisit(fileID);
        readingMemory.set(std::move(updated));
    }
    // Saved for history moves too, as moveInReadingHistory sets the new cursor without saving it.
    saveReadingMemory();
}

// Unlike beginReadingSession, this also empties the undo slot and closes the notebook. It does not
// clear readingMemory itself.
void WorkspaceState::resetReadingSession()
{
    if (captureReadingPosition) captureReadingPosition();
    captureReadingPosition = nullptr;
    requestReadingSelection = nullptr;
    revealReadingAnnotation = nullptr;
    readerSessionID.reset();
    annotationDraft.set(std::nullopt);
    recentlyRemovedAnnotation.set(std::nullopt);
    unresolvedAnnotations.set({});
    pendingReadingPosition.set(std::nullopt);
    recommendations.set({});
    recommendationsLoading.set(false);
    readingNotebookPresented.set(false);
    pendingAnnotation.reset();
}

void WorkspaceState::saveReadingMemory()
{
    const auto root = currentLibraryRootPath();
    if (!root) return;
    const std::string text = readingMemory.get().toJSONText();
    settings.defaults()->setData(detail::libraryStorageKey(detail::kReadingMemoryKeyPrefix, *root),
                                 std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Takes the root as an argument, so it does not depend on that library being the current one.
// Absent data and text that fails to decode both give an empty memory.
ReadingMemory WorkspaceState::storedReadingMemory(const std::string& rootPath) const
{
    const auto data = settings.defaults()->dataValue(detail::libraryStorageKey(detail::kReadingMemoryKeyPrefix, rootPath));
    if (!data) return {};
    auto decoded = ReadingMemory::fromJSONText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!decoded) return {};
    ReadingMemory memory = std::move(decoded).value();
    // The cursor comes from stored text, so it is clamped before other code uses it as an index.
    memory.clampCursor();
    return memory;
}

// `root` names the library the position was measured in, so a report that arrives after a switch
// to another library is dropped.
void WorkspaceState::recordReadingPosition(const std::string& fileID, const std::string& root, double offset,
                                           double maximum)
{
    const auto current = currentLibraryRootPath();
    if (!current || *current != root) return;
    if (!libraryTree.get()->filesByID.contains(fileID)) return;
    const auto& positions = readingMemory.get().positions;
    // An unchanged report ends here, without setting readingMemory or writing to the defaults.
    // Exact comparison of the doubles is enough to spot a repeat.
    if (auto found = positions.find(fileID);
        found != positions.end() && found->second.offset == offset && found->second.maximum == maximum)
        return;
    ReadingMemory updated = readingMemory.get();
    updated.updatePosition(fileID, offset, maximum);
    readingMemory.set(std::move(updated));
    saveReadingMemory();
}

namespace {

// The index of the nearest visit `step` away from the cursor whose file is
// in `files`, skipping visits of files that are gone.
std::optional<std::size_t> historyTarget(const ReadingMemory& memory, const LibraryFileMap& files, int step)
{
    // A step of 0 would keep the loop below on the same index for good if that visit's file were
    // gone.
    if (step != 1 && step != -1) return std::nullopt;
    const auto count = static_cast<std::int64_t>(memory.visits.size());
    // With visits a, b, c, the cursor on 2 and b gone, a step of -1 passes over index 1 and
    // returns 0.
    for (std::int64_t index = memory.cursor + step; index >= 0 && index < count; index += step) {
        if (files.contains(memory.visits[static_cast<std::size_t>(index)].fileID))
            return static_cast<std::size_t>(index);
    }
    return std::nullopt;
}

}  // namespace

// Uses the same lookup as moveInReadingHistory, so both agree on whether there is somewhere to go.
bool WorkspaceState::canMoveInReadingHistory(int step) const
{
    if (!hasCurrentLibrarySession()) return false;
    return historyTarget(readingMemory.get(), libraryTree.get()->filesByID, step).has_value();
}

void WorkspaceState::moveInReadingHistory(int step)
{
    if (!hasCurrentLibrarySession()) return;
    // Checked before the capture, so a move with no target has no side effects.
    if (!historyTarget(readingMemory.get(), libraryTree.get()->filesByID, step)) return;
    if (captureReadingPosition) captureReadingPosition();
    // The capture may have stored a position or changed the snapshot's view
    // of things; look the target up again on what is current now.
    const auto snapshot = libraryTree.get();
    // `snapshot` is a copy of its own, so the file passed on below does not depend on libraryTree
    // staying unchanged.
    if (!snapshot || !hasCurrentLibrarySession()) return;
    const auto target = historyTarget(readingMemory.get(), snapshot->filesByID, step);
    if (!target) return;
    ReadingMemory updated = readingMemory.get();
    // The cursor moves before the file is selected, because a session begun from history reads its
    // position from the visit under the cursor.
    updated.cursor = static_cast<std::int64_t>(*target);
    const std::string fileID = updated.visits[*target].fileID;
    readingMemory.set(std::move(updated));
    selectLibraryFile(snapshot->filesByID.find(fileID)->second, true);
}

// Walks the visits from the back and keeps the last one of each file still in the library, 20 at
// most. Visits a, b, a give the second a, then b.
std::vector<ReadingVisit> WorkspaceState::recentReadingVisits() const
{
    constexpr std::size_t kMaxRecentVisits = 20;
    std::vector<ReadingVisit> recent;
    const auto& snapshot = libraryTree.get();
    if (!snapshot) return recent;
    std::set<std::string, std::less<>> seen;
    const auto& visits = readingMemory.get().visits;
    for (auto visit = visits.rbegin(); visit != visits.rend() && recent.size() < kMaxRecentVisits; ++visit) {
        if (!snapshot->filesByID.contains(visit->fileID)) continue;
        if (!seen.insert(visit->fileID).second) continue;
        recent.push_back(*visit);
    }
    return recent;
}

namespace {

// The id of the document the reader shows.
std::optional<std::string> shownDocumentID(const WorkspaceState& state)
{
    if (state.usingSample.get()) return state.selectedDocument().id;
    if (const auto& document = state.openDocument.get()) return document->id;
    return std::nullopt;
}

}  // namespace

// Only fills the draft; nothing reaches readingMemory until saveAnnotationDraft accepts it. The
// library and document checks reject a selection made before the reader moved on.
void WorkspaceState::beginAnnotation(const TextAnchor& anchor, const std::string& fileID, const std::string& root)
{
    const auto current = currentLibraryRootPath();
    if (!current || *current != root) return;
    if (shownDocumentID(*this) != fileID) return;
    if (!anchor.isValid()) return;
    annotationDraft.set(ReadingAnnotation::make(fileID, anchor, {}, referenceSecondsNow()));
}

// Takes only the note from `edited`; the anchor, file and other fields come from the draft held
// here. A false return leaves the draft in place, so the text can be corrected and saved again.
bool WorkspaceState::saveAnnotationDraft(const ReadingAnnotation& edited, const std::string& root)
{
    const auto current = currentLibraryRootPath();
    if (!current || *current != root) return false;
    const auto& draft = annotationDraft.get();
    if (!draft || draft->id != edited.id) return false;
    if (shownDocumentID(*this) != draft->fileID) return false;
    const auto& files = libraryTree.get()->filesByID;
    const auto file = files.find(draft->fileID);
    if (file == files.end() || file->second.kind != LibraryFileKind::document) return false;
    if (draft->sourceMissing.value_or(false)) return false;
    if (!draft->anchor.isValid()) return false;
    // Counted in UTF-16 units, where an emoji outside the basic plane takes two: 10000 of them
    // make exactly 20000 and still pass.
    if (platform::utf16Length(edited.note) > kMaxAnnotationNoteLength) return false;

    ReadingAnnotation result = *draft;
    result.note = edited.note;
    result.updated = referenceSecondsNow();
    ReadingMemory updated = readingMemory.get();
    auto& annotations = updated.annotations;
    // A draft whose id is already stored replaces that entry where it stands; a new id goes to the
    // end.
    auto existing = std::ranges::find(annotations, result.id, &ReadingAnnotation::id);
    if (existing != annotations.end()) {
        *existing = std::move(result);
    } else {
        annotations.push_back(std::move(result));
    }
    readingMemory.set(std::move(updated));
    annotationDraft.set(std::nullopt);
    saveReadingMemory();
    return true;
}

// The undo slot holds one annotation, so a second removal replaces the first, which can then no
// longer be restored.
void WorkspaceState::removeAnnotation(const ReadingAnnotation& annotation)
{
    if (!hasCurrentLibrarySession()) return;
    const auto& stored = readingMemory.get().annotations;
    if (std::ranges::find(stored, annotation.id, &ReadingAnnotation::id) == stored.end()) return;
    recentlyRemovedAnnotation.set(annotation);
    ReadingMemory updated = readingMemory.get();
    std::erase_if(updated.annotations, [&](const ReadingAnnotation& item) { return item.id == annotation.id; });
    readingMemory.set(std::move(updated));
    saveReadingMemory();
}

void WorkspaceState::undoRemoveAnnotation()
{
    if (!hasCurrentLibrarySession()) return;
    const auto removed = recentlyRemovedAnnotation.get();
    if (!removed) return;
    const auto& stored = readingMemory.get().annotations;
    // If the id is already stored again, nothing is added and only the slot is emptied. A restored
    // annotation goes to the end of the list, not to its former place.
    if (std::ranges::find(stored, removed->id, &ReadingAnnotation::id) == stored.end()) {
        ReadingMemory updated = readingMemory.get();
        updated.annotations.push_back(*removed);
        readingMemory.set(std::move(updated));
    }
    recentlyRemovedAnnotation.set(std::nullopt);
    saveReadingMemory();
}

void WorkspaceState::openAnnotation(const ReadingAnnotation& annotation)
{
    const auto& snapshot = libraryTree.get();
    const LibraryFile* file = nullptr;
    if (snapshot) {
        if (auto found = snapshot->filesByID.find(annotation.fileID); found != snapshot->filesByID.end())
            file = &found->second;
    }
    if (!file || annotation.sourceMissing.value_or(false) || !hasCurrentLibrarySession()) {
        notice.set("原文件已不在资料库中，摘录与笔记仍保留在本机。");
        return;
    }
    readingNotebookPresented.set(false);
    // Copied because `file` points into the current tree, which could be replaced during the
    // selection.
    const LibraryFile target = *file;
    selectLibraryFile(target, false);
    // Set after the selection, since beginReadingSession clears pendingAnnotation and would
    // discard a value set earlier.
    pendingAnnotation = annotation;
}

}  // namespace sorvane::workspace
