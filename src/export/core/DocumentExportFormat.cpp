/*
 * Maps each export format to its stored text, display name, MIME type and file extension, and
 * keeps the last choice in the user defaults. The raw value ties these together: it is what gets
 * stored, what is matched when reading back, and the extension for formats other than PDF. Reading
 * falls back to PDF at each step that yields nothing.
 */
#include "export/core/DocumentExportFormat.h"

#include "platform/l10n/Localization.h"

namespace sorvane::exporting {
namespace {

std::shared_ptr<platform::UserDefaults> applicationDefaults()
{
    return platform::openDefaultsDomain(platform::kApplicationDefaultsDomain);
}

}  // namespace

// Changing a text here would make choices already stored under it read back as pdf.
std::string_view rawValue(DocumentExportFormat format)
{
    switch (format) {
    case DocumentExportFormat::pdf: return "pdf";
    case DocumentExportFormat::html: return "html";
    case DocumentExportFormat::png: return "png";
    case DocumentExportFormat::epub: return "epub";
    }
    return "pdf";
}

std::optional<DocumentExportFormat> documentExportFormatFromRawValue(std::string_view raw)
{
    // Searching through rawValue keeps the two directions in step; a format left out of the array
    // would not be found.
    for (DocumentExportFormat format : kAllDocumentExportFormats)
        if (rawValue(format) == raw) return format;
    return std::nullopt;
}

std::string displayName(DocumentExportFormat format)
{
    switch (format) {
    case DocumentExportFormat::pdf: return SV_L10N("PDF Document", "Export format name");
    case DocumentExportFormat::html: return SV_L10N("HTML Document", "Export format name");
    case DocumentExportFormat::png: return SV_L10N("PNG Image", "Export format name");
    case DocumentExportFormat::epub: return SV_L10N("EPUB Book", "Export format name");
    }
    return {};
}

std::string_view mimeType(DocumentExportFormat format)
{
    switch (format) {
    case DocumentExportFormat::pdf: return {};
    case DocumentExportFormat::html: return "text/html";
    case DocumentExportFormat::png: return "image/png";
    case DocumentExportFormat::epub: return "application/epub+zip";
    }
    return {};
}

std::string_view fileExtension(DocumentExportFormat format)
{
    return format == DocumentExportFormat::pdf ? std::string_view() : rawValue(format);
}

DocumentExportFormat storedExportFormat(const platform::UserDefaults* defaults)
{
    if (!defaults) return DocumentExportFormat::pdf;
    const auto raw = defaults->stringValue(kDocumentExportFormatKey);
    if (!raw) return DocumentExportFormat::pdf;
    // Text that is no raw value, such as "PDF" in capitals, ends as pdf.
    return documentExportFormatFromRawValue(*raw).value_or(DocumentExportFormat::pdf);
}

// The temporary shared pointer lives until the call returns, so the raw pointer stays valid
// throughout.
DocumentExportFormat storedExportFormat() { return storedExportFormat(applicationDefaults().get()); }

void storeExportFormat(DocumentExportFormat format, platform::UserDefaults* defaults)
{
    if (defaults) defaults->setString(kDocumentExportFormatKey, rawValue(format));
}

void storeExportFormat(DocumentExportFormat format) { storeExportFormat(format, applicationDefaults().get()); }

}  // namespace sorvane::exporting
