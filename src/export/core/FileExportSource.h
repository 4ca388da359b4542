#pragma once

#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileResult.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::exporting {

/// Why a file export did not happen; `cancelled` marks a closed export
/// session, which is never shown.
struct ExportError {
    std::string message;
    bool cancelled = false;
    bool operator==(const ExportError&) const = default;
};

/// Called once when a writer is done: with the error, or with none.
using ExportCompletion = std::function<void(std::optional<ExportError>)>;
/// Writes one format to the destination and then calls the completion.
using ExportWriter = std::function<void(const std::filesystem::path& destination, ExportCompletion completion)>;

/// What an export needs from one document, copied into the export dialog
/// when it opens.
struct FileExportSource {
    /// The document's text when the dialog opened.
    std::string markdown;
    /// The document's file; none for a document never saved.
    std::optional<std::filesystem::path> sourceURL;
    /// The absolute URL of the folder against which relative links and
    /// pictures resolve ("file:///home/ann/notes/"); none without one.
    std::optional<std::string> assetBaseURL;
    ExportWriter writePNG;
    ExportWriter writeEPUB;

    /// Writes the self-contained HTML page of `markdown` to `destination`,
    /// replacing an existing file whole or leaving it untouched (it keeps its
    /// mode; a new file gets 0644). Reads the reader settings from the shared
    /// suite. Blocks while the page is built and written; the file error
    /// comes back unchanged.
    platform::FileStatus writeHTML(const std::filesystem::path& destination) const;
    /// The same with the reader settings from `suite` (null: the defaults).
    platform::FileStatus writeHTML(const std::filesystem::path& destination, const platform::UserDefaults* suite) const;
};

/// The "file:" URL of a folder, ending in "/", as an asset base URL.
std::string folderFileURL(const std::filesystem::path& folder);

/// The fallback title of a book: the source file's name without its last
/// extension ("notes.draft.md" gives "notes.draft"), else the window's title;
/// the localised "Untitled" when that is empty.
std::string exportTitle(const std::optional<std::filesystem::path>& sourceURL, std::string_view windowTitle);

}  // namespace sorvane::exporting
