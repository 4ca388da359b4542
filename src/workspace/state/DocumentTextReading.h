#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// Largest document whose text the reader loads, in bytes (10 MiB).
inline constexpr std::int64_t kMaxLoadedDocumentBytes = 10 * 1024 * 1024;

/// What reading one document gave.
struct DocumentTextRead {
    /// The text as valid UTF-8; nothing when the read failed or the file was
    /// too large.
    std::optional<std::string> text;
    /// More than kMaxLoadedDocumentBytes were there to read.
    bool tooLarge = false;
    /// The file's size as far as it is known (at least what was read).
    std::int64_t byteCount = 0;
};

/// Reads the regular file at `url` without following a symbolic link in its
/// place, at most one byte past kMaxLoadedDocumentBytes, so a file that grew
/// since it was scanned is still caught. Bytes that are valid UTF-8 are the
/// text; any others are read as ISO Latin-1 (one character per byte). A file
/// that cannot be opened or read, or is not a regular file, gives no text.
/// Blocking; any thread.
DocumentTextRead readDocumentText(const std::filesystem::path& url);

}  // namespace sorvane::workspace
