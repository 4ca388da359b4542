/*
 * Turns a library file into the reader's open document and reads its text in the background.
 * openLibraryFile shows the file's facts at once, then starts loadDocument, which hands the text
 * to finishDocumentLoad. Selection and library can change while the read runs, so the result is
 * checked against both before it is shown. One task slot holds the load, and opening another file
 * cancels the earlier one.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/library/FileURL.h"
#include "workspace/state/WorkspaceTextFormats.h"

#include <asio/awaitable.hpp>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

// One fixed description for every file that cannot be opened or read (gone,
// not permitted, a link or no regular file in its place): the reader shows
// that the text is unavailable, not why.
constexpr std::string_view kNoPermissionDescription = "没有读取此文件的权限。";

std::string tooLargeMessage(std::int64_t bytes)
{
    return "文件过大（" + formattedByteCount(bytes) + "），暂不支持加载正文。";
}

// Brings both sides to one spelling, so that the same folder written differently still compares
// equal; no root stays distinct from any path.
std::optional<std::string> normalizedRootPath(const std::optional<fs::path>& root)
{
    if (!root) return std::nullopt;
    return standardizedFileURL(*root).string();
}

// The parameters are taken by value because they must live in the coroutine across the wait, after
// the caller's own variables are gone.
asio::awaitable<void> loadDocument(std::weak_ptr<WorkspaceState> weak, LibraryFile file,
                                   std::optional<fs::path> rootURL, std::stop_token stop,
                                   WorkspaceStateDependencies::DocumentReader read)
{
    auto result = co_await read(file.url);
    // Locked after the read, not before, so that a slow read does not keep a closed workspace
    // alive.
    auto state = weak.lock();
    if (!state) co_return;
    state->finishDocumentLoad(file, rootURL, stop, std::move(result));
}

}  // namespace

WorkspaceDocument WorkspaceState::makeDocument(const LibraryFile& file, std::string markdown) const
{
    WorkspaceDocument document;
    document.id = file.id;
    document.title = file.name;
    if (auto found = summaryTexts.get().find(file.id); found != summaryTexts.get().end()) document.summary = found->second;
    document.path = file.id;
    document.kind = workspaceMedia(file.kind);
    document.symbol = std::string(symbolName(document.kind));
    document.markdown = std::move(markdown);
    document.fileURL = file.url;
    // The library marks an unknown time with the distant past; no date is shown for it.
    if (file.modified != kDistantPast) document.modified = file.modified;
    document.byteCount = file.byteCount;
    return document;
}

void WorkspaceState::openLibraryFile(const LibraryFile& file)
{
    // The file is being reloaded while shown: its place is captured first, then queued so the new
    // text opens there. A position already waiting takes precedence.
    if (openDocument.get() && openDocument.get()->id == file.id && !isLoadingDocument.get()) {
        if (captureReadingPosition) captureReadingPosition();
        if (!pendingReadingPosition.get()) {
            const auto& positions = readingMemory.get().positions;
            if (auto found = positions.find(file.id); found != positions.end()) pendingReadingPosition.set(found->second);
        }
    }
    openFileTask.cancel();
    openDocumentError.set(std::nullopt);
    if (file.kind != LibraryFileKind::document) {
        isLoadingDocument.set(false);
        openDocument.set(makeDocument(file, {}));
        return;
    }
    // A file of exactly the limit is still loaded. The size comes from the snapshot, so the read
    // can report a file that has grown as too large too.
    if (file.byteCount > kMaxLoadedDocumentBytes) {
        isLoadingDocument.set(false);
        openDocument.set(makeDocument(file, {}));
        openDocumentError.set(tooLargeMessage(file.byteCount));
        return;
    }
    isLoadingDocument.set(true);
    openDocument.set(makeDocument(file, {}));
    // Noted now and compared when the read ends, since the same relative id can exist in two
    // libraries.
    const auto rootURL = library->rootURL();
    auto read = dependencies_.readDocument;
    auto body = [weak = weak_from_this(), file, rootURL, read](std::stop_token stop) {
        return loadDocument(weak, file, rootURL, std::move(stop), read);
    };
    openFileTask = concurrency::spawnTask(main_.executor(), std::move(body), [](concurrency::TaskOutcome<void>) {});
}

void WorkspaceState::finishDocumentLoad(const LibraryFile& file, const std::optional<fs::path>& rootURL,
                                        const std::stop_token& stop, DocumentTextRead result)
{
    // These checks come before any change: a load that has been replaced must not clear the
    // loading mark of its successor.
    if (stop.stop_requested()) return;
    // A list selection moved elsewhere while the reader still shows this
    // file: its text belongs there, or the reader would wait on it forever.
    const bool shownInReader = openDocument.get() && openDocument.get()->id == file.id;
    if (selectedID.get() != file.id && !shownInReader) return;
    if (usingSample.get()) return;
    if (normalizedRootPath(library->rootURL()) != normalizedRootPath(rootURL)) return;

    isLoadingDocument.set(false);
    if (result.text) {
        openDocument.set(makeDocument(file, std::move(*result.text)));
        return;
    }
    // The document stays open without text, so the error appears with the file's title and facts.
    openDocument.set(makeDocument(file, {}));
    openDocumentError.set(result.tooLarge ? tooLargeMessage(result.byteCount)
                                          : "无法读取文件：" + std::string(kNoPermissionDescription));
}

}  // namespace sorvane::workspace
