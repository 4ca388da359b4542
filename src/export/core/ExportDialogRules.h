#pragma once

#include "export/core/DocumentExportFormat.h"
#include "platform/defaults/UserDefaults.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::exporting {

/// The file name the export chooser proposes: the source file's name, else
/// the window's title, else the localised "Untitled", with its extension
/// replaced by the format's ("report.md" as EPUB gives "report.epub"). Always
/// UTF-8: bytes of the name that are not read as U+FFFD.
std::string proposedExportFileName(const std::optional<std::filesystem::path>& sourceURL,
                                   std::string_view windowTitle, DocumentExportFormat format);

/// The folder the export chooser starts in: the source file's folder, else
/// the document's asset folder, else none (the chooser's own choice).
std::optional<std::filesystem::path> proposedExportFolder(const std::optional<std::filesystem::path>& sourceURL,
                                                          const std::optional<std::filesystem::path>& assetFolder);

/// The extension and MIME type the chooser offers for a format. Here PDF is
/// saved through the same chooser as the other formats: "pdf" and
/// "application/pdf".
std::string_view exportChooserExtension(DocumentExportFormat format);
std::string_view exportChooserMimeType(DocumentExportFormat format);

/// What the export dialog's Save button acts on and whether it can: one save
/// at a time, and a format picked by the user is remembered while one a
/// command preselected is not.
class ExportDialogState {
public:
    /// `preselected`: the format a command asked for; none starts with the
    /// last format the user picked (from `defaults`).
    ExportDialogState(std::optional<DocumentExportFormat> preselected, const platform::UserDefaults* defaults);

    DocumentExportFormat selectedFormat() const { return selectedFormat_; }
    /// The user picked `format` in the dialog: selected and stored.
    void selectFormat(DocumentExportFormat format, platform::UserDefaults* defaults);

    bool isSaving() const { return saving_; }
    bool saveEnabled() const { return !saving_; }
    /// Starts a save; false (and nothing changes) while one is under way.
    bool beginSaving();
    /// The chooser was cancelled or the write failed: Save works again.
    void endSaving() { saving_ = false; }

private:
    DocumentExportFormat selectedFormat_;
    bool saving_ = false;
};

}  // namespace sorvane::exporting
