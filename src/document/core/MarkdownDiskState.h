#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::document {

/// The file on disk compared with the text the window last knew there.
struct EditorDiskState {
    enum class Kind {
        /// The file's text equals the baseline.
        unchanged,
        /// The file cannot be read and does not exist.
        removed,
        /// The file exists but cannot be read as UTF-8; also without a file
        /// or a baseline.
        unreadable,
        /// The file's text (in `text`) differs from the baseline.
        changed,
    };
    Kind kind = Kind::unreadable;
    std::string text;
    /// The file begins with a UTF-8 byte-order mark, which the text (like the
    /// document's) leaves out.
    bool hasByteOrderMark = false;

    bool operator==(const EditorDiskState&) const = default;
};

/// Reads `url` as UTF-8 and compares its text, without a leading byte-order
/// mark, with `baseline`: canonically equivalent texts are equal, nothing
/// else is normalised (line endings and trailing white space count). Blocks
/// on the read.
EditorDiskState diskState(const std::optional<std::filesystem::path>& url, const std::optional<std::string>& baseline);

/// Replaces `url` with `markdown` atomically, behind a byte-order mark when
/// `byteOrderMark`; true when written. Blocks on the write.
bool writeMarkdown(const std::filesystem::path& url, std::string_view markdown, bool byteOrderMark);

}  // namespace sorvane::document
