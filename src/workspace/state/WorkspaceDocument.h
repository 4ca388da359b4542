#pragma once

#include "workspace/library/LibraryFile.h"
#include "workspace/state/WorkspaceMedia.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// The item of every workspace list and the document of the reader, for
/// library files and built-in samples alike. A plain value; equal when all
/// twelve fields are equal.
struct WorkspaceDocument {
    /// A library file's relative path; a short fixed word for a sample.
    std::string id;
    std::string title;
    /// One-sentence summary.
    std::string summary;
    /// The path shown in lists.
    std::string path;
    /// document, image or video.
    WorkspaceMedia kind = WorkspaceMedia::document;
    /// Name of the symbol shown beside the item.
    std::string symbol;
    /// Second-level heading of a sample text.
    std::string heading;
    /// Shown in lists and previews.
    std::string excerpt;
    /// The reader's text; empty in list items of the real library.
    std::string markdown;
    /// The library file; absent for samples.
    std::optional<std::filesystem::path> fileURL;
    std::optional<LibraryDate> modified;
    std::optional<std::int64_t> byteCount;

    bool operator==(const WorkspaceDocument&) const = default;

    /// True exactly when there is no file behind the document.
    bool isSampleDocument() const { return !fileURL.has_value(); }

    // ---- Display texts (main thread; never fail) --------------------------

    /// The lines of the information popover, joined by line feeds.
    std::string infoText() const;
    /// The line of facts above the reader: date, reading time, size.
    std::string readerMetaLine() const;
    /// The detail line under a list row; `onStarsRoute` when the list is the
    /// GitHub stars list.
    std::string listDetail(bool onStarsRoute) const;

    // ---- Built-in documents -----------------------------------------------

    /// The eight documents of the sample library, in their fixed order.
    static const std::vector<WorkspaceDocument>& samples();
    /// The two GitHub stars entries of the sample library.
    static const std::vector<WorkspaceDocument>& starSamples();
    /// The document shown when nothing is: empty texts, kind document,
    /// symbol "doc.text", no file.
    static const WorkspaceDocument& empty();
};

/// The symbol name shown beside items of a media kind: "doc.text", "photo"
/// or "play.rectangle".
std::string_view symbolName(WorkspaceMedia kind);

/// `markdown` without its leading "# " heading when that heading's text is
/// exactly `title` (both trimmed of spaces and tabs), along with one empty
/// line after it; otherwise `markdown` unchanged.
std::string markdownRemovingLeadingTitle(std::string_view markdown, std::string_view title);

}  // namespace sorvane::workspace
