#pragma once

#include "editor/core/EditSessionDiskPort.h"
#include "editor/core/EditorDiskState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::editor {

/// True when the texts are canonically equivalent Unicode (NFC and NFD forms
/// of one text are equal); nothing else is normalised, so line endings,
/// trailing newlines and spaces count.
bool editorTextsEqual(std::string_view a, std::string_view b);

/// The file's bytes decoded the way a document is opened: strict UTF-8, one
/// leading byte-order mark dropped. Nothing for invalid UTF-8.
std::optional<std::string> decodeEditorText(std::string bytes);

/// Reads `file` through `disk` and compares it with `baseline`. No file or no
/// baseline gives unreadable; a failed read gives unreadable when something
/// exists at the path, else removed.
EditorDiskState editorDiskState(EditSessionDiskPort& disk, const std::optional<std::filesystem::path>& file,
                                const std::optional<std::string>& baseline);

}  // namespace sorvane::editor
