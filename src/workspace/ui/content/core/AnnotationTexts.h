#pragma once

#include "workspace/library/ReadingMemory.h"
#include "workspace/state/WorkspaceState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::ui {

/// The longest note the editor saves, in UTF-16 code units.
inline constexpr std::size_t kMaximumNoteUnits = 20'000;
/// Whether `note` is over the limit (a character outside the BMP counts two).
bool annotationNoteTooLong(std::string_view note);

/// Whether the note's document is gone: marked so, or not in the snapshot.
bool annotationSourceMissing(const WorkspaceState& state, const ReadingAnnotation& annotation);
/// The row's status label: missing source, then an unlocated quote; none
/// otherwise.
std::optional<std::string> annotationStatusText(const WorkspaceState& state, const ReadingAnnotation& annotation);
/// The notes of one document, in stored order.
std::vector<ReadingAnnotation> documentAnnotations(const WorkspaceState& state, const std::string& documentID);
/// What the notes section of one document shows: its notes in stored order,
/// each with its status label and whether its source is missing, and whether
/// the last removal can be undone. Equal values show the same section.
struct DocumentAnnotationsView {
    struct Row {
        ReadingAnnotation note;
        std::optional<std::string> status;
        bool sourceMissing = false;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    bool offersUndo = false;
    bool operator==(const DocumentAnnotationsView&) const = default;
};
DocumentAnnotationsView documentAnnotationsView(const WorkspaceState& state, const std::string& documentID);
/// "阅读笔记（N）".
std::string annotationsSectionTitle(std::size_t count);
inline constexpr const char* kAnnotationsHint = "选中正文中的文字，点击底部「高亮与批注」留下摘录和想法。";

/// Every note of the library, newest saved first, equal times in stored order.
std::vector<ReadingAnnotation> notebookAnnotations(const WorkspaceState& state);

}  // namespace sorvane::workspace::ui
