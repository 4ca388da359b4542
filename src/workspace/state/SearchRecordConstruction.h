#pragma once

#include "workspace/library/LibraryFile.h"
#include "workspace/models/media/MediaTextExtractor.h"
#include "workspace/models/media/MediaTextHit.h"
#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchRecord.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The largest record the index takes, in characters (grapheme clusters).
/// A record is cut to these limits when it is built, so one huge file is
/// indexed in part instead of failing the whole write it belongs to.
struct SearchRecordLimits {
    std::int64_t maxBodyCharacters = 2000000;
    std::int64_t maxSegmentCount = 20000;
    std::int64_t maxSegmentCharacters = 200000;

    static SearchRecordLimits of(const SearchIndexConfiguration& configuration)
    {
        return {configuration.maxBodyCharacters, configuration.maxSegmentCount, configuration.maxSegmentCharacters};
    }
};

/// The captions of one image or video file; never fails (an empty list).
using SearchRecordCaptions = std::function<asio::awaitable<std::vector<MediaTextHit>>(std::filesystem::path file)>;

/// What one read of a document gives: the hash of every byte of the file
/// and as many of its leading bytes as a body can use.
struct IndexedDocumentBytes {
    /// SHA-256 of all bytes read, 64 lower-case hex digits.
    std::string contentHash;
    /// The first bytes, at most the cap given to the read.
    std::string kept;
    /// More bytes followed the kept ones.
    bool truncated = false;
    /// All bytes read form valid UTF-8.
    bool validUtf8 = true;
};

/// Reads the regular file at `path` without following a symbolic link in its
/// place, hashing every byte and keeping the first `keepBytes`. A file that
/// cannot be opened or read, is no regular file, or holds more than
/// platform::kWholeFileReadLimit bytes reads as no bytes.
/// Blocking; any thread.
IndexedDocumentBytes readIndexedDocument(const std::filesystem::path& path, std::size_t keepBytes);

/// The body of a document from its read: the bytes as UTF-8 when they all
/// are, else one character per byte (ISO Latin-1), cut to `maxCharacters`
/// at a character boundary.
std::string indexedDocumentBody(const IndexedDocumentBytes& read, std::int64_t maxCharacters);

/// `text` (sanitised to UTF-8) cut to its first `maxCharacters` grapheme clusters.
std::string prefixOfCharacters(std::string_view text, std::int64_t maxCharacters);

/// "fileID|byteCount|seconds": the modification time as seconds since 1970
/// in the shortest text that reads back as the same double, with ".0" for
/// whole seconds, as the media content hash is computed from.
std::string mediaFingerprint(const LibraryFile& file);

/// The record of a text document: its whole text (cut to `limits`) as body
/// and the SHA-256 of its bytes as hash. Blocking (reads the file); any thread.
SearchRecord documentSearchRecord(const LibraryFile& file, std::string summary, SearchRecordLimits limits = {});

/// The search record of one library file. A document is read on the worker
/// pool (whole text as body, SHA-256 of its bytes as hash); an image or video
/// gets the text `extractor` recognises in it (when `mediaIndexingEnabled`)
/// followed by the captions (when given), joined by line feeds, as body,
/// time-coded segments for a video, and the hash of its fingerprint. Never
/// fails: an unreadable file or a failed recognition gives an empty body.
/// Awaited on the main thread; it suspends while the file is read or
/// recognised.
asio::awaitable<SearchRecord> makeSearchRecord(LibraryFile file, std::string summary, bool mediaIndexingEnabled,
                                               SearchRecordCaptions captions,
                                               std::shared_ptr<MediaTextExtractor> extractor,
                                               SearchRecordLimits limits = {});

}  // namespace sorvane::workspace
