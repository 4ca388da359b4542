#pragma once

#include "app/core/MarkdownDocumentError.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::app {

/// One read-only document: the UTF-8 text of a file, or a folder shown in a
/// project navigator (an untitled document has neither). The document never
/// writes; the editor saves files itself and hands the text back through
/// replaceContents/replaceMarkdown. Each field sits behind its own lock, so
/// every accessor may be called from any thread; no call holds two locks.
class MarkdownDocument {
public:
    MarkdownDocument() = default;
    MarkdownDocument(const MarkdownDocument&) = delete;
    MarkdownDocument& operator=(const MarkdownDocument&) = delete;

    /// A document read from `url` (file or folder) whose fileURL is `url`, the
    /// way the document controller opens one; the read's error otherwise.
    static std::variant<std::unique_ptr<MarkdownDocument>, MarkdownDocumentError>
    open(const std::filesystem::path& url);

    // ---- State ----------------------------------------------------------

    /// The current text ("" for folder and new documents).
    std::string markdown() const;
    /// The standardized folder of a folder document; nothing otherwise.
    std::optional<std::filesystem::path> folderURL() const;
    /// Where the document lives on disk; nothing for an untitled one.
    std::optional<std::filesystem::path> fileURL() const;
    void setFileURL(std::optional<std::filesystem::path> url);

    /// True only for a document with a fileURL that is not a directory.
    bool allowsDocumentSharing() const;

    // ---- Reading --------------------------------------------------------

    /// A directory becomes a folder document with empty text. Anything else is
    /// read whole and decoded as readFromData does; a failed read is returned
    /// unchanged (readFailed) and leaves the document as it was.
    MarkdownDocumentStatus readFromURL(const std::filesystem::path& url);

    /// Strict UTF-8 (no other encoding, no repair). One leading byte-order
    /// mark is dropped so that front matter and a first heading are seen at
    /// the start; NUL bytes are kept. Success clears the folder and stores
    /// the text; invalid bytes give corruptFile and change nothing.
    MarkdownDocumentStatus readFromData(std::string_view data);

    /// Always writeNoPermission: the document is never written through here.
    MarkdownDocumentError dataOfType() const { return MarkdownDocumentError::writeNoPermission(); }

    // ---- Updates from the editor ---------------------------------------

    /// Stores the text, then the file location (after a save, reload or rename).
    void replaceContents(std::string markdown, std::filesystem::path fileURL);
    /// Stores the text; the file location stays.
    void replaceMarkdown(std::string markdown);

private:
    mutable std::mutex markdownLock_;
    std::string markdownStorage_;
    mutable std::mutex folderLock_;
    std::optional<std::filesystem::path> folderStorage_;
    mutable std::mutex fileURLLock_;
    std::optional<std::filesystem::path> fileURL_;
};

}  // namespace sorvane::app
