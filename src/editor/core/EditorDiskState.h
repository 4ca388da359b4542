#pragma once

#include <optional>
#include <string>

namespace sorvane::editor {

/// The file on disk compared with the text the window last knew to be there.
struct EditorDiskState {
    enum class Kind {
        unchanged,   ///< the file's text is canonically equivalent to the baseline
        removed,     ///< the file cannot be read and does not exist
        unreadable,  ///< it exists but is not readable UTF-8; also without a file or baseline
        changed,     ///< its text differs; `diskText` holds it
    };

    Kind kind = Kind::unreadable;
    std::string diskText;  ///< only for changed
    /// The file begins with a byte-order mark (unchanged and changed only);
    /// what is written over it keeps the mark.
    bool byteOrderMark = false;

    static EditorDiskState unchanged() { return {Kind::unchanged, {}}; }
    static EditorDiskState removed() { return {Kind::removed, {}}; }
    static EditorDiskState unreadable() { return {Kind::unreadable, {}}; }
    static EditorDiskState changed(std::string text) { return {Kind::changed, std::move(text)}; }

    bool operator==(const EditorDiskState&) const = default;
};

/// What a verified save reports.
struct EditorSaveOutcome {
    enum class Kind {
        saved,     ///< written to the current file (or to the one chosen in a panel)
        notSaved,  ///< nothing written: failure, cancel, no longer current, or autosave met a question
        reloaded,  ///< the user chose the disk version; `diskText` holds it
    };

    Kind kind = Kind::notSaved;
    std::string diskText;  ///< only for reloaded

    static EditorSaveOutcome saved() { return {Kind::saved, {}}; }
    static EditorSaveOutcome notSaved() { return {Kind::notSaved, {}}; }
    static EditorSaveOutcome reloaded(std::string text) { return {Kind::reloaded, std::move(text)}; }

    bool operator==(const EditorSaveOutcome&) const = default;
};

}  // namespace sorvane::editor
