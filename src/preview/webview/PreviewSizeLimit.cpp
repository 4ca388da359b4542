/*
 * Builds the Markdown shown in place of a document too large to preview: a localized heading, then
 * a sentence with both sizes filled in.
 */
#include "preview/webview/PreviewSizeLimit.h"

#include "platform/l10n/Localization.h"
#include "platform/text/NumberFormatting.h"

namespace sorvane::preview {
namespace {

// Counts 1024 * 1024 bytes to the megabyte, so 3670016 bytes come out as 3.5.
std::string megabytes(std::size_t bytes) {
    return platform::formatFixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 1) + " MB";
}

// Replaces the first occurrence only; text without the placeholder comes back unchanged.
std::string replacing(std::string text, std::string_view placeholder, const std::string& value) {
    if (auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace

std::string previewSizeLimitNotice(std::size_t bytes) {
    std::string notice = "# " + SV_L10N("This document is too large to preview", "Preview size limit") + "\n\n";
    notice += replacing(replacing(SV_L10N("It holds %1 of text; the preview shows documents of up to %2. "
                                          "The text itself is open and kept unchanged.",
                                          "Preview size limit"),
                                  "%1", megabytes(bytes)),
                        "%2", megabytes(kPreviewSizeLimit));
    notice += "\n";
    return notice;
}

}  // namespace sorvane::preview
