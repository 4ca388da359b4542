#pragma once

#include "editor/core/EditSessionPromptPort.h"
#include "editor/core/EditSessionWindowPort.h"
#include "editor/core/EditorDiskState.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::editor {

// The dialogs and subtitles of the edit session, localised, as data.

/// "Edited", "Auto-save failed" or "".
std::string saveStatusSubtitle(bool hasUnsavedChanges, bool autoSaveFailed);

/// The Edit button while editing or not; enabled while editing or with a text.
EditButtonState editButtonState(bool isEditing, bool hasText);

/// "Do you want to save your changes?" with Save, Cancel, Don’t Save; the
/// document is named by the file's last component, else "this document".
EditSessionAlert unsavedChangesAlert(const std::optional<std::filesystem::path>& file);

/// For a removed ("Recreate File") or unreadable ("Save Anyway") file.
EditSessionAlert unavailableFileAlert(EditorDiskState::Kind state);

/// "This document changed on disk" with Keep My Changes, Reload from Disk, Cancel.
EditSessionAlert externalEditAlert(const std::filesystem::path& file);

/// The panel that retries a refused write at a location the user confirms.
EditSessionSavePanel permissionSavePanel(const std::filesystem::path& file);

/// The panel that gives an untitled document its first file ("Untitled.md").
EditSessionSavePanel newFileSavePanel();

}  // namespace sorvane::editor
