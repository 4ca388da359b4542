/*
 * Builds the localized words and dialog data that the edit session shows, without presenting
 * anything or keeping state. Alerts fill a one-argument template with a file name or a reason and
 * list their buttons in a fixed order. The session reads the answers by index, so that order is
 * part of the contract. Save panels are described as plain data in the same way.
 */
#include "editor/core/EditSessionTexts.h"

#include "platform/l10n/Localization.h"
#include "platform/text/Utf8.h"

namespace sorvane::editor {
namespace {

// The alerts' templates take one argument, written "%@" as in the catalogs.
std::string fillPlaceholder(std::string text, const std::string& value) {
    // Only the first placeholder is replaced and the inserted value is not searched again, so a
    // file named a%@b.md appears as it is. A text without a placeholder comes back unchanged.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// A file's name as the alerts show it: names need not be UTF-8, the alerts'
// texts must be (as the window's title is).
std::string shownName(const std::filesystem::path& file) { return platform::sanitizeUtf8(file.filename().string()); }

}  // namespace

// A failed automatic save takes precedence over plain unsaved changes: with both flags set the
// subtitle reports the failure. With neither it is empty.
std::string saveStatusSubtitle(bool hasUnsavedChanges, bool autoSaveFailed) {
    if (autoSaveFailed) return SV_L10N("Auto-save failed", "Window subtitle after an automatic save failure");
    if (hasUnsavedChanges) return SV_L10N("Edited", "Window subtitle for unsaved changes");
    return {};
}

EditButtonState editButtonState(bool isEditing, bool hasText) {
    EditButtonState state;
    state.on = isEditing;
    // Stays enabled while editing even when there is no text, so that the user can always go back
    // to the preview.
    state.enabled = isEditing || hasText;
    state.tooltip = isEditing ? SV_L10N("Stop editing and return to preview", "Edit toolbar item tooltip while editing")
                              : SV_L10N("Edit document", "Edit toolbar item tooltip");
    return state;
}

EditSessionAlert unsavedChangesAlert(const std::optional<std::filesystem::path>& file) {
    // A document without a file has no name to show, so a general phrase takes its place in the
    // sentence.
    const std::string name = file ? shownName(*file)
                                  : SV_L10N("this document", "Fallback document name in alerts");
    return {EditSessionAlert::Kind::unsavedChanges,
            SV_L10N("Do you want to save your changes?", "Unsaved changes alert title"),
            fillPlaceholder(SV_L10N("Your changes to %@ will be lost if you don\u2019t save them.",
                                    "Unsaved changes alert message"),
                            name),
            {SV_L10N("Save", "Alert button"), SV_L10N("Cancel", "Alert button"),
             SV_L10N("Don\u2019t Save", "Alert button")}};
}

EditSessionAlert unavailableFileAlert(EditorDiskState::Kind state) {
    // Any state other than removed gets the wording for an unreadable file, so callers should pass
    // just those two kinds.
    const bool removed = state == EditorDiskState::Kind::removed;
    const std::string reason =
        removed ? SV_L10N("The file was removed while it was open.", "Unavailable file conflict reason")
                : SV_L10N("The file could not be read to verify that it is unchanged.", "Unavailable file conflict reason");
    return {EditSessionAlert::Kind::unavailableFile,
            SV_L10N("Unable to verify the document on disk", "Unavailable file conflict alert title"),
            fillPlaceholder(SV_L10N("%@ Cancel keeps your changes unsaved.", "Unavailable file conflict alert message"),
                            reason),
            {removed ? SV_L10N("Recreate File", "Unavailable file conflict button")
                     : SV_L10N("Save Anyway", "Unavailable file conflict button"),
             SV_L10N("Cancel", "Alert button")}};
}

EditSessionAlert externalEditAlert(const std::filesystem::path& file) {
    return {EditSessionAlert::Kind::externalEdit,
            SV_L10N("This document changed on disk", "External edit conflict alert title"),
            fillPlaceholder(SV_L10N("Another app changed %@. Cancel keeps your changes unsaved. Choose which version "
                                    "to keep.",
                                    "External edit conflict alert message"),
                            shownName(file)),
            {SV_L10N("Keep My Changes", "Conflict alert button"), SV_L10N("Reload from Disk", "Conflict alert button"),
             SV_L10N("Cancel", "Alert button")}};
}

// Opens at the refused file itself: for /docs/a.txt the folder is /docs and the name a.txt, so
// confirming without a change retries the same path. The extension list stays empty, which lets a
// file keep an ending other than md.
EditSessionSavePanel permissionSavePanel(const std::filesystem::path& file) {
    EditSessionSavePanel panel;
    panel.kind = EditSessionSavePanel::Kind::permission;
    panel.directory = file.parent_path();
    // Not passed through shownName, because this name becomes part of a path to write and a
    // cleaned one could point to a different file.
    panel.nameField = file.filename().string();
    panel.message = SV_L10N("Sorvane needs your permission to save this file.", "Save panel permission message");
    return panel;
}

// No folder is suggested, as there is no file to take one from. The name already ends in the one
// extension the panel allows.
EditSessionSavePanel newFileSavePanel() {
    EditSessionSavePanel panel;
    panel.kind = EditSessionSavePanel::Kind::newFile;
    panel.nameField = "Untitled.md";
    panel.message = SV_L10N("Choose a name and location for the new Markdown file.", "New Markdown file panel prompt");
    panel.prompt = SV_L10N("Save", "Untitled Markdown file save panel button");
    panel.allowedExtensions = {"md"};
    panel.canCreateDirectories = true;
    return panel;
}

}  // namespace sorvane::editor
