/*
 * Turns document metadata into label and value rows for an inspector. The document rows come in
 * sections: file facts first, then text counts, markup counts and, when known, the modification
 * date. Sizes, numbers, dates and the display path go through the shared formatting helpers, with
 * locale, time zone and home folder taken from the caller's format, so nothing is remembered
 * between calls. Front matter becomes a separate flat list.
 */
#include "panels/core/InspectorContent.h"

#include "panels/core/InspectorFormatting.h"
#include "platform/l10n/Localization.h"
#include "platform/text/Utf8.h"

namespace sorvane::panels {

std::vector<std::vector<InspectorRow>> inspectorDocumentSections(const DocumentMetadata& metadata,
                                                                 const InspectorFormat& format) {
    auto count = [&](std::int64_t value) { return formatWholeNumber(value, format.locale); };
    // A name in another encoding than UTF-8 is shown with replacement
    // characters; the labels take UTF-8 only.
    std::vector<InspectorRow> file{
        {SV_L10N("File Name", "Inspector field label"), platform::sanitizeUtf8(metadata.fileName)}};
    if (metadata.fileURL) {
        // The row carries the path twice, since its value may be shortened. With home "/home/ann",
        // "/home/ann/a/../b.md" gives the value "~/b.md" and the full path "/home/ann/b.md".
        const auto full = platform::sanitizeUtf8(metadata.fileURL->lexically_normal().string());
        file.push_back({SV_L10N("Full Path", "Inspector field label"),
                        platform::sanitizeUtf8(displayPath(*metadata.fileURL, format.home)), InspectorRow::Kind::path,
                        full});
    }
    file.push_back({SV_L10N("Document Type", "Inspector field label"),
                    SV_L10N("Markdown Document", "Inspector document type")});
    if (metadata.fileSize) {
        file.push_back(
            {SV_L10N("File Size", "Inspector field label"), formatByteCount(*metadata.fileSize, format.locale)});
    }
    std::vector<std::vector<InspectorRow>> sections{
        std::move(file),
        {{SV_L10N("Words", "Inspector field label"), count(metadata.wordCount)},
         {SV_L10N("Characters", "Inspector field label"), count(metadata.characterCount)},
         {SV_L10N("Lines", "Inspector field label"), count(metadata.lineCount)}},
        {{SV_L10N("Headings", "Inspector field label"), count(metadata.headingCount)},
         {SV_L10N("Links", "Inspector field label"), count(metadata.linkCount)},
         {SV_L10N("Images", "Inspector field label"), count(metadata.imageCount)}},
    };
    // The date is appended last, so the three sections before it keep indexes 0 to 2 whether or
    // not it is known.
    if (metadata.modifiedDate) {
        sections.push_back({{SV_L10N("Modified", "Inspector field label"),
                             formatModifiedDate(*metadata.modifiedDate, format.locale, format.timeZone)}});
    }
    return sections;
}

std::vector<InspectorRow> inspectorPropertyRows(const DocumentMetadata& metadata) {
    std::vector<InspectorRow> rows;
    rows.reserve(metadata.frontmatter.size());
    for (const auto& entry : metadata.frontmatter) rows.push_back({entry.key, entry.value});
    return rows;
}

}  // namespace sorvane::panels
