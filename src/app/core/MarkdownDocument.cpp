/*
 * Loads a text file or a folder into a document and hands out copies of its state. open() calls
 * readFromURL, which passes a file's bytes on to readFromData; stored fields change only once
 * reading and validation have succeeded. As text, folder and location are locked one at a time,
 * another thread may see one already updated and the next still old.
 */
#include "app/core/MarkdownDocument.h"

#include "app/core/FileUrls.h"
#include "platform/files/FileReading.h"
#include "platform/text/Utf8.h"

namespace sorvane::app {

std::variant<std::unique_ptr<MarkdownDocument>, MarkdownDocumentError>
MarkdownDocument::open(const std::filesystem::path& url) {
    auto document = std::make_unique<MarkdownDocument>();
    const MarkdownDocumentStatus status = document->readFromURL(url);
    // A status other than success holds the error alternative, so std::get cannot throw here.
    if (!succeeded(status)) return std::get<MarkdownDocumentError>(status);
    // readFromURL leaves the location alone, so it has to be set here, after the read succeeded.
    document->setFileURL(url);
    return document;
}

std::string MarkdownDocument::markdown() const {
    std::lock_guard lock(markdownLock_);
    return markdownStorage_;
}

std::optional<std::filesystem::path> MarkdownDocument::folderURL() const {
    std::lock_guard lock(folderLock_);
    return folderStorage_;
}

std::optional<std::filesystem::path> MarkdownDocument::fileURL() const {
    std::lock_guard lock(fileURLLock_);
    return fileURL_;
}

void MarkdownDocument::setFileURL(std::optional<std::filesystem::path> url) {
    std::lock_guard lock(fileURLLock_);
    fileURL_ = std::move(url);
}

bool MarkdownDocument::allowsDocumentSharing() const {
    // Works on one copy, so the check for a value and the directory test see the same location
    // even if setFileURL runs in between.
    const auto url = fileURL();
    return url && !urlIsDirectory(*url);
}

MarkdownDocumentStatus MarkdownDocument::readFromURL(const std::filesystem::path& url) {
    if (urlIsDirectory(url)) {
        {
            // The inner scope frees this lock before the next is taken. Methods take the locks in
            // different orders, which could deadlock if they were nested.
            std::lock_guard lock(folderLock_);
            folderStorage_ = standardizedFileURL(url);
        }
        std::lock_guard lock(markdownLock_);
        markdownStorage_.clear();
        return {};
    }
    auto data = platform::readWholeFile(url);
    if (!data) return MarkdownDocumentError::readFailed(data.error());
    return readFromData(data.value());
}

MarkdownDocumentStatus MarkdownDocument::readFromData(std::string_view data) {
    if (!platform::isValidUtf8(data)) return MarkdownDocumentError::corruptFile();
    // Only the view's start moves, so the caller's bytes stay untouched. A second mark would
    // remain in the text.
    if (data.starts_with(platform::kUtf8ByteOrderMark)) data.remove_prefix(platform::kUtf8ByteOrderMark.size());
    {
        std::lock_guard lock(folderLock_);
        folderStorage_.reset();
    }
    std::lock_guard lock(markdownLock_);
    markdownStorage_.assign(data);
    return {};
}

void MarkdownDocument::replaceContents(std::string markdown, std::filesystem::path fileURL) {
    {
        std::lock_guard lock(markdownLock_);
        markdownStorage_ = std::move(markdown);
    }
    setFileURL(std::move(fileURL));
}

void MarkdownDocument::replaceMarkdown(std::string markdown) {
    std::lock_guard lock(markdownLock_);
    markdownStorage_ = std::move(markdown);
}

}  // namespace sorvane::app
