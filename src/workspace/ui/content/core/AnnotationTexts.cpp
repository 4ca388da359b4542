/*
 * Derives what the note views show from the state, without touching widgets or changing the state.
 * The missing-source test feeds the status text, and both feed the rows of a document's section.
 * Notes are returned as copies, so callers may keep or move them.
 */
#include "workspace/ui/content/core/AnnotationTexts.h"

#include "platform/text/Utf8.h"

#include <algorithm>

namespace sorvane::workspace::ui {

bool annotationNoteTooLong(std::string_view note)
{
    // The limit itself is allowed: 20,000 units pass and 20,001 do not. An emoji of two units
    // counts twice, so 10,000 of them fill the note.
    return platform::utf16Length(note) > kMaximumNoteUnits;
}

bool annotationSourceMissing(const WorkspaceState& state, const ReadingAnnotation& annotation)
{
    if (annotation.sourceMissing.value_or(false)) return true;
    const auto& snapshot = state.libraryTree.get();
    // Without a snapshot every note counts as missing its source.
    return !snapshot || !snapshot->filesByID.contains(annotation.fileID);
}

std::optional<std::string> annotationStatusText(const WorkspaceState& state, const ReadingAnnotation& annotation)
{
    // Tested first, so a note that is both missing and unresolved reports only the missing file.
    if (annotationSourceMissing(state, annotation)) return "原文件已不在资料库中，笔记仍保留。";
    if (state.unresolvedAnnotations.get().contains(annotation.id)) return "原文已变化，定位待核对。";
    return std::nullopt;
}

std::vector<ReadingAnnotation> documentAnnotations(const WorkspaceState& state, const std::string& documentID)
{
    std::vector<ReadingAnnotation> notes;
    for (const auto& note : state.readingMemory.get().annotations)
        if (note.fileID == documentID) notes.push_back(note);
    return notes;
}

DocumentAnnotationsView documentAnnotationsView(const WorkspaceState& state, const std::string& documentID)
{
    DocumentAnnotationsView view;
    for (auto& note : documentAnnotations(state, documentID)) {
        auto status = annotationStatusText(state, note);
        const bool missing = annotationSourceMissing(state, note);
        // Status and flag are worked out before this line because both read the note, which is
        // moved away here.
        view.rows.push_back({std::move(note), std::move(status), missing});
    }
    view.offersUndo = state.recentlyRemovedAnnotation.get().has_value();
    return view;
}

std::string annotationsSectionTitle(std::size_t count)
{
    return "阅读笔记（" + std::to_string(count) + "）";
}

std::vector<ReadingAnnotation> notebookAnnotations(const WorkspaceState& state)
{
    // A copy, so sorting leaves the stored order alone.
    auto notes = state.readingMemory.get().annotations;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const ReadingAnnotation& a, const ReadingAnnotation& b) { return a.updated > b.updated; });
    return notes;
}

}  // namespace sorvane::workspace::ui
