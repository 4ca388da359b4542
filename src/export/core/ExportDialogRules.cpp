/*
 * Decides what the export dialog proposes and tracks its state, without touching any widget. The
 * free functions derive the file name, folder, extension and MIME type from the document and the
 * format. The state object pairs the selected format with a flag that a save sets and that must be
 * cleared again before another can begin.
 */
#include "export/core/ExportDialogRules.h"

#include "platform/l10n/Localization.h"
#include "platform/text/Utf8.h"

namespace sorvane::exporting {

std::string proposedExportFileName(const std::optional<std::filesystem::path>& sourceURL,
                                   std::string_view windowTitle, DocumentExportFormat format)
{
    std::filesystem::path name;
    if (sourceURL && !sourceURL->filename().empty())
        name = sourceURL->filename();
    else if (!windowTitle.empty())
        name = std::filesystem::path(std::string(windowTitle)).filename();
    // A window title ending in "/" has an empty file name part, so it arrives here just as a
    // missing title does.
    if (name.empty()) name = SV_L10N("Untitled", "Window title when no document is open");
    // Drops the last extension only: "notes.draft.md" becomes "notes.draft", and as PDF the
    // proposal reads "notes.draft.pdf".
    name.replace_extension();
    // The chooser shows and returns UTF-8 names only: it would take a name
    // with other bytes for no name at all.
    return platform::sanitizeUtf8(name.string() + "." + std::string(exportChooserExtension(format)));
}

std::optional<std::filesystem::path> proposedExportFolder(const std::optional<std::filesystem::path>& sourceURL,
                                                          const std::optional<std::filesystem::path>& assetFolder)
{
    // A bare name such as "report.md" has no parent path, so it falls through to the asset folder.
    if (sourceURL && sourceURL->has_parent_path()) return sourceURL->parent_path();
    if (assetFolder && !assetFolder->empty()) return *assetFolder;
    return std::nullopt;
}

std::string_view exportChooserExtension(DocumentExportFormat format)
{
    return format == DocumentExportFormat::pdf ? std::string_view("pdf") : fileExtension(format);
}

std::string_view exportChooserMimeType(DocumentExportFormat format)
{
    return format == DocumentExportFormat::pdf ? std::string_view("application/pdf") : mimeType(format);
}

ExportDialogState::ExportDialogState(std::optional<DocumentExportFormat> preselected,
                                     const platform::UserDefaults* defaults)
    : selectedFormat_(preselected ? *preselected : storedExportFormat(defaults))
{
}

void ExportDialogState::selectFormat(DocumentExportFormat format, platform::UserDefaults* defaults)
{
    selectedFormat_ = format;
    storeExportFormat(format, defaults);
}

bool ExportDialogState::beginSaving()
{
    if (saving_) return false;
    saving_ = true;
    return true;
}

}  // namespace sorvane::exporting
