#pragma once

#include "platform/defaults/UserDefaults.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::exporting {

/// The file formats the export dialog offers, in the order it lists them.
enum class DocumentExportFormat { pdf, html, png, epub };

inline constexpr std::array<DocumentExportFormat, 4> kAllDocumentExportFormats = {
    DocumentExportFormat::pdf, DocumentExportFormat::html, DocumentExportFormat::png, DocumentExportFormat::epub};

/// "pdf", "html", "png" or "epub".
std::string_view rawValue(DocumentExportFormat format);
/// The format of an exact, case-sensitive raw value; nothing for any other text.
std::optional<DocumentExportFormat> documentExportFormatFromRawValue(std::string_view raw);

/// The localised name shown in the format list ("PDF Document", ...).
std::string displayName(DocumentExportFormat format);

/// The MIME type the file chooser filters by: "text/html", "image/png",
/// "application/epub+zip"; empty for PDF, which is not saved through it.
std::string_view mimeType(DocumentExportFormat format);

/// The extension a proposed file name gets, without the dot; empty for PDF.
/// The MIME database names no preferred extension, so these are fixed.
std::string_view fileExtension(DocumentExportFormat format);

/// The defaults key of the last format the user picked (no "Sorvane." prefix).
inline constexpr std::string_view kDocumentExportFormatKey = "DocumentExportFormat";

/// The last format picked, from `defaults` (the application's own domain);
/// pdf when the key is absent, not a text or not a raw value, or without a
/// store. Any thread.
DocumentExportFormat storedExportFormat(const platform::UserDefaults* defaults);
/// The same from the application's own defaults domain.
DocumentExportFormat storedExportFormat();

/// Remembers a format the user picked; nothing without a store.
void storeExportFormat(DocumentExportFormat format, platform::UserDefaults* defaults);
void storeExportFormat(DocumentExportFormat format);

}  // namespace sorvane::exporting
