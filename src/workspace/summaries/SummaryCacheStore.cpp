/*
 * Keeps document summaries in maps in memory and mirrors each library to one JSON file. The public
 * operations wrap a private coroutine in the actor's `call`; that coroutine first makes sure the
 * library's file has been read, then works on `entries_`, and a change ends by writing the whole
 * library again. Lookups use the NFC form of library identifiers and paths, so composed and
 * decomposed spellings meet in one entry. Files that were found but could not be accepted are
 * remembered in `rejectedFiles_`, which a save consults so that it moves them aside before
 * writing.
 */
#include "workspace/summaries/SummaryCacheStore.h"

#include "platform/crypto/Sha256.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileReading.h"
#include "platform/paths/XdgPaths.h"
#include "workspace/summaries/detail/SummaryText.h"

#include <nlohmann/json.hpp>

#include <system_error>
#include <utility>

namespace sorvane::workspace {
namespace {

constexpr std::int64_t kFileVersion = 1;
// Enough for any real history of rejected files; past it nothing is written.
constexpr int kMaxRejectedNames = 1000;

// Accepts the number as an integer or a float, so both 1 and 1.0 match version 1, while the string
// "1" does not.
bool isVersion(const nlohmann::json& value, std::int64_t version)
{
    if (value.is_number_integer()) return value.get<std::int64_t>() == version;
    if (value.is_number_float()) return value.get<double>() == static_cast<double>(version);
    return false;
}

// The entries of a file written for `libraryID`, or nothing when the file
// is not one: not JSON, another version, another library, or any entry that
// does not decode.
std::optional<std::vector<DocumentSummary>> decodeLibraryFile(std::string_view bytes, std::string_view libraryID)
{
    // With exceptions turned off, malformed input comes back as a discarded value, which the next
    // line turns into a rejection.
    nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto version = json.find("version");
    auto library = json.find("libraryID");
    auto entries = json.find("entries");
    if (version == json.end() || library == json.end() || entries == json.end()) return std::nullopt;
    if (!isVersion(*version, kFileVersion)) return std::nullopt;
    if (!library->is_string() || detail::nfc(library->get<std::string>()) != detail::nfc(libraryID)) return std::nullopt;
    if (!entries->is_array()) return std::nullopt;
    std::vector<DocumentSummary> summaries;
    summaries.reserve(entries->size());
    for (const nlohmann::json& entry : *entries) {
        auto summary = documentSummaryFromJson(entry);
        // One bad entry rejects the whole file. Keeping only the good ones would let the next save
        // overwrite the file and lose the rest.
        if (!summary) return std::nullopt;
        summaries.push_back(std::move(*summary));
    }
    return summaries;
}

}  // namespace

std::optional<std::filesystem::path> SummaryCacheStore::defaultDirectory()
{
    return platform::appDataDirectory("Summaries");
}

namespace {

// Makes the path absolute so that a later change of the working directory cannot move the cache.
// When that fails the result is empty and the path is kept as given. Without a directory nothing
// is created and the store stays in memory.
std::optional<std::filesystem::path> preparedDirectory(std::optional<std::filesystem::path> directory)
{
    if (!directory) return std::nullopt;
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(*directory, ignored);
    if (!absolute.empty()) directory = std::move(absolute);
    platform::ensurePrivateDirectory(*directory);
    return directory;
}

}  // namespace

SummaryCacheStore::SummaryCacheStore(std::optional<std::filesystem::path> directory)
    : directory_(preparedDirectory(std::move(directory)))
{
}

SummaryCacheStore::SummaryCacheStore(std::optional<std::filesystem::path> directory, asio::any_io_executor base)
    : Actor(std::move(base)), directory_(preparedDirectory(std::move(directory)))
{
}

std::filesystem::path SummaryCacheStore::fileURL(const std::filesystem::path& directory, std::string_view libraryID)
{
    // Hashing gives a fixed-length name of plain hex digits, so an identifier holding slashes or
    // other special characters cannot affect the path.
    return directory / (platform::sha256Hex(libraryID) + ".json");
}

asio::awaitable<std::optional<DocumentSummary>> SummaryCacheStore::summary(SummaryDocument document)
{
    // Calling the coroutine only creates it, with the document moved into its frame; its body runs
    // once the actor awaits it. The other public operations follow the same pattern.
    return call(summaryOnActor(std::move(document)));
}

asio::awaitable<void> SummaryCacheStore::store(DocumentSummary summary)
{
    return call(storeOnActor(std::move(summary)));
}

asio::awaitable<std::optional<DocumentSummary>> SummaryCacheStore::markStale(SummaryDocument document)
{
    return call(markStaleOnActor(std::move(document)));
}

asio::awaitable<std::vector<DocumentSummary>> SummaryCacheStore::summaries(std::string libraryID)
{
    return call(summariesOnActor(std::move(libraryID)));
}

asio::awaitable<void> SummaryCacheStore::removeSummary(SummaryDocument document)
{
    return call(removeSummaryOnActor(std::move(document)));
}

asio::awaitable<void> SummaryCacheStore::removeLibrary(std::string libraryID)
{
    return call(removeLibraryOnActor(std::move(libraryID)));
}

asio::awaitable<std::optional<DocumentSummary>> SummaryCacheStore::summaryOnActor(SummaryDocument document)
{
    loadLibraryIfNeeded(document.libraryID);
    auto library = entries_.find(detail::nfc(document.libraryID));
    if (library == entries_.end()) co_return std::nullopt;
    auto found = library->second.find(detail::nfc(document.relativePath));
    if (found == library->second.end()) co_return std::nullopt;
    co_return found->second.summary;
}

// None of these actor coroutines suspends between its load, its change and its save, so no other
// operation on the strand sees a half-finished step.
asio::awaitable<void> SummaryCacheStore::storeOnActor(DocumentSummary summary)
{
    loadLibraryIfNeeded(summary.libraryID);
    // Copied because the summary is moved into the map before the save, which still needs the
    // identifier.
    std::string libraryID = summary.libraryID;
    std::string library = detail::nfc(summary.libraryID);
    std::string path = detail::nfc(summary.relativePath);
    // The new entry starts without encoded text, so the save below has to encode it.
    entries_[library].insert_or_assign(std::move(path), Entry{std::move(summary), std::nullopt});
    saveLibrary(libraryID);
    co_return;
}

asio::awaitable<std::optional<DocumentSummary>> SummaryCacheStore::markStaleOnActor(SummaryDocument document)
{
    loadLibraryIfNeeded(document.libraryID);
    auto library = entries_.find(detail::nfc(document.libraryID));
    if (library == entries_.end()) co_return std::nullopt;
    auto found = library->second.find(detail::nfc(document.relativePath));
    if (found == library->second.end()) co_return std::nullopt;
    Entry& entry = found->second;
    if (!entry.summary.isStale) {
        entry.summary.isStale = true;
        // Drops the cached JSON, which still holds the old flag; otherwise the save would write
        // the summary as not stale.
        entry.encoded.reset();
        DocumentSummary marked = entry.summary;
        saveLibrary(document.libraryID);
        co_return marked;
    }
    co_return entry.summary;
}

asio::awaitable<std::vector<DocumentSummary>> SummaryCacheStore::summariesOnActor(std::string libraryID)
{
    loadLibraryIfNeeded(libraryID);
    co_return summariesIn(libraryID);
}

asio::awaitable<void> SummaryCacheStore::removeSummaryOnActor(SummaryDocument document)
{
    loadLibraryIfNeeded(document.libraryID);
    auto library = entries_.find(detail::nfc(document.libraryID));
    if (library == entries_.end()) co_return;
    // Nothing was erased, so the file is left as it is. Removing the last entry does write,
    // leaving a file with an empty list.
    if (library->second.erase(detail::nfc(document.relativePath)) == 0) co_return;
    saveLibrary(document.libraryID);
}

asio::awaitable<void> SummaryCacheStore::removeLibraryOnActor(std::string libraryID)
{
    // Loading comes first even though the entries are about to go: only reading the file shows
    // whether it is a rejected one, which must be moved aside and not deleted.
    loadLibraryIfNeeded(libraryID);
    entries_.erase(detail::nfc(libraryID));
    if (!directory_) co_return;
    std::filesystem::path file = fileURL(*directory_, libraryID);
    if (rejectedFiles_.contains(file)) {
        // If the move fails, the file stays listed as rejected, so a later save tries again.
        moveRejectedAside(file);
    } else {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

std::vector<DocumentSummary> SummaryCacheStore::summariesIn(std::string_view libraryID) const
{
    std::vector<DocumentSummary> out;
    auto library = entries_.find(detail::nfc(libraryID));
    if (library == entries_.end()) return out;
    out.reserve(library->second.size());
    // The map orders its keys byte by byte, which for UTF-8 is the same as scalar order.
    for (const auto& [path, entry] : library->second) out.push_back(entry.summary);
    return out;
}

void SummaryCacheStore::loadLibraryIfNeeded(std::string_view libraryID)
{
    if (!directory_) return;
    // Marked before reading, so a failed read is not retried.
    if (!loadedLibraries_.insert(detail::nfc(libraryID)).second) return;
    std::filesystem::path file = fileURL(*directory_, libraryID);
    auto bytes = platform::readWholeFile(file);
    if (!bytes) {
        // A missing file is the normal start of a new library. Any other read failure means
        // something is there, so it is protected from being overwritten.
        if (bytes.error().kind != platform::FileErrorKind::notFound) rejectedFiles_.insert(file);
        return;
    }
    auto summaries = decodeLibraryFile(bytes.value(), libraryID);
    if (!summaries) {
        rejectedFiles_.insert(file);
        return;
    }
    for (DocumentSummary& summary : *summaries) {
        std::string library = detail::nfc(summary.libraryID);
        std::string path = detail::nfc(summary.relativePath);
        // When two entries share a path after normalisation, the later one wins.
        entries_[library].insert_or_assign(std::move(path), Entry{std::move(summary), std::nullopt});
    }
}

// Builds the file text by joining the cached JSON of each entry, encoding only those without one.
// A library with no entries gives an empty list. Failures end quietly, with the summaries still in
// memory.
void SummaryCacheStore::saveLibrary(std::string_view libraryID)
{
    if (!directory_) return;
    // The file is {"entries":[...],"libraryID":...,"version":1}: compact, keys
    // in sorted order (nlohmann's objects keep them sorted), entries in path
    // order (the map's), doubles in their shortest exact form.
    std::string bytes = "{\"entries\":[";
    auto library = entries_.find(detail::nfc(libraryID));
    if (library != entries_.end()) {
        bool first = true;
        for (auto& [path, entry] : library->second) {
            if (!entry.encoded) {
                try {
                    entry.encoded = toJson(entry.summary).dump();
                } catch (const nlohmann::json::exception&) {
                    // A text that is not UTF-8 (a file name in an older
                    // encoding) cannot be written as JSON: that entry stays
                    // in memory only, the rest of the library is written.
                    continue;
                }
            }
            if (!first) bytes += ',';
            // Cleared only once an entry is really written, so a skipped one leaves no stray
            // comma: with a, an unencodable b, and c, the list is a,c.
            first = false;
            bytes += *entry.encoded;
        }
    }
    try {
        // Going through a JSON value escapes quotes and control characters in the identifier. One
        // that is not UTF-8 throws, and then no file is written.
        bytes += "],\"libraryID\":" + nlohmann::json(std::string(libraryID)).dump() + ",\"version\":"
            + std::to_string(kFileVersion) + "}";
    } catch (const nlohmann::json::exception&) {
        return;
    }
    std::filesystem::path target = fileURL(*directory_, libraryID);
    // Must come before the write, which would otherwise replace the rejected file.
    if (rejectedFiles_.contains(target) && !moveRejectedAside(target)) return;
    platform::writeFileAtomically(target, bytes, 0600);
}

// Tries the numbered names in turn with a rename that never replaces. If "x.json.rejected-1" and
// "x.json.rejected-2" exist, the file becomes "x.json.rejected-3".
bool SummaryCacheStore::moveRejectedAside(const std::filesystem::path& file)
{
    for (int n = 1; n <= kMaxRejectedNames; ++n) {
        std::filesystem::path aside = file;
        aside += ".rejected-" + std::to_string(n);
        auto moved = platform::renameNoReplace(file, aside);
        if (moved || moved.error().kind == platform::FileErrorKind::notFound) {
            // Moved, or gone by itself: nothing of it is in the way any more.
            rejectedFiles_.erase(file);
            return true;
        }
        // Only a taken name is worth another number; any other failure would not be cured by one.
        if (moved.error().kind != platform::FileErrorKind::alreadyExists) return false;
    }
    return false;
}

}  // namespace sorvane::workspace
