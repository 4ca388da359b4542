#pragma once

#include "platform/concurrency/Actor.h"
#include "workspace/summaries/SummaryDocument.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sorvane::workspace {

/// Every summary the summary service has made or imported, in memory and in
/// one JSON file per library, so summaries survive a restart.
///
/// A library's file is read the first time an operation names the library,
/// and rewritten in full (atomically, mode 0600) after every change. Nothing
/// is ever reported to callers: a file that cannot be read or does not hold a
/// valid cache of that library counts as absent. Such a rejected file is not
/// overwritten, though: before the next write of that library it is renamed
/// aside to "<name>.rejected-1" (or -2, ...), and when that rename fails the
/// write is skipped and the summaries stay in memory, so a cache written by
/// another version or damaged on disk is never silently destroyed.
///
/// An actor: operations run one at a time on its strand and resume the
/// caller on its own executor. Returned summaries are copies.
class SummaryCacheStore : public concurrency::Actor {
public:
    /// The cache folder, $XDG_DATA_HOME/sorvane/Summaries (created 0700);
    /// nothing when it cannot be made, and the caller then keeps a memory-only
    /// store.
    static std::optional<std::filesystem::path> defaultDirectory();

    /// Without a directory the store keeps summaries in memory only and never
    /// touches the disk. With one, creates it (0700, missing parents too),
    /// ignoring failure. The actor runs on the shared pool, or on `base`.
    explicit SummaryCacheStore(std::optional<std::filesystem::path> directory);
    SummaryCacheStore(std::optional<std::filesystem::path> directory, asio::any_io_executor base);

    /// The document's summary, if any.
    asio::awaitable<std::optional<DocumentSummary>> summary(SummaryDocument document);
    /// Puts the summary under its own document (replacing one there) and
    /// writes its library's file.
    asio::awaitable<void> store(DocumentSummary summary);
    /// Marks the document's summary stale and returns it as it now is; writes
    /// only when the flag changed. Nothing (and no write) without a summary.
    asio::awaitable<std::optional<DocumentSummary>> markStale(SummaryDocument document);
    /// The library's summaries by relative path (NFC, scalar by scalar).
    asio::awaitable<std::vector<DocumentSummary>> summaries(std::string libraryID);
    /// Removes the document's summary and writes the file; nothing when absent.
    asio::awaitable<void> removeSummary(SummaryDocument document);
    /// Forgets every summary of the library and deletes its file (a rejected
    /// file is moved aside instead). The library stays loaded, so its file is
    /// not looked for again in this store's life.
    asio::awaitable<void> removeLibrary(std::string libraryID);

    /// The cache file of a library below `directory`: the 64 hex digits of the
    /// SHA-256 of the identifier's bytes, then ".json".
    static std::filesystem::path fileURL(const std::filesystem::path& directory, std::string_view libraryID);

private:
    // A summary with its JSON text, made at the first write after it changed,
    // so a write re-encodes only what changed since the last one.
    struct Entry {
        DocumentSummary summary;
        std::optional<std::string> encoded;
    };
    using LibraryEntries = std::map<std::string, Entry>;  // by NFC relative path

    asio::awaitable<std::optional<DocumentSummary>> summaryOnActor(SummaryDocument document);
    asio::awaitable<void> storeOnActor(DocumentSummary summary);
    asio::awaitable<std::optional<DocumentSummary>> markStaleOnActor(SummaryDocument document);
    asio::awaitable<std::vector<DocumentSummary>> summariesOnActor(std::string libraryID);
    asio::awaitable<void> removeSummaryOnActor(SummaryDocument document);
    asio::awaitable<void> removeLibraryOnActor(std::string libraryID);

    void loadLibraryIfNeeded(std::string_view libraryID);
    void saveLibrary(std::string_view libraryID);
    /// Renames a rejected file to the first free "<name>.rejected-N"; false
    /// when that fails (the file is still in the way).
    bool moveRejectedAside(const std::filesystem::path& file);
    std::vector<DocumentSummary> summariesIn(std::string_view libraryID) const;

    std::optional<std::filesystem::path> directory_;
    std::unordered_map<std::string, LibraryEntries> entries_;  // by NFC library identifier
    std::unordered_set<std::string> loadedLibraries_;          // NFC library identifiers
    std::set<std::filesystem::path> rejectedFiles_;
};

}  // namespace sorvane::workspace
