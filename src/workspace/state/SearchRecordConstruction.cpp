#include "workspace/state/SearchRecordConstruction.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/crypto/Sha256.h"
#include "platform/files/FileReading.h"
#include "platform/text/Graphemes.h"
#include "platform/text/NumberFormatting.h"
#include "platform/text/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace sorvane::workspace {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Follows UTF-8 validity across read chunks: a sequence split by a chunk
// boundary is carried into the next chunk.
class Utf8Tracker {
public:
    void feed(std::string_view chunk)
    {
        if (!valid_) return;
        std::string joined = carry_;
        joined.append(chunk);
        std::size_t complete = joined.size();
        // Back up over a trailing sequence that is not yet complete.
        for (std::size_t back = 1; back <= 3 && back <= joined.size(); ++back) {
            const auto byte = static_cast<unsigned char>(joined[joined.size() - back]);
            if ((byte & 0xC0) == 0x80) continue;
            if (platform::utf8SequenceLength(byte) > back) complete = joined.size() - back;
            break;
        }
        if (!platform::isValidUtf8(std::string_view(joined).substr(0, complete))) valid_ = false;
        carry_ = joined.substr(complete);
    }
    bool finish() const { return valid_ && carry_.empty(); }

private:
    std::string carry_;
    bool valid_ = true;
};

std::string latin1AsUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) platform::appendUtf8(text, byte);
    return text;
}

// The end of the last whole UTF-8 sequence of valid text.
std::size_t wholeSequencesEnd(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
    if (end == 0) return 0;
    const auto lead = static_cast<unsigned char>(text[end - 1]);
    return platform::utf8SequenceLength(lead) == text.size() - (end - 1) ? text.size() : end - 1;
}

std::string joinedTexts(const std::vector<MediaTextHit>& hits)
{
    std::string body;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (i > 0) body.push_back('\n');
        body.append(hits[i].text);
    }
    return body;
}

asio::awaitable<std::vector<MediaTextHit>> recognisedText(std::shared_ptr<MediaTextExtractor> extractor,
                                                          std::filesystem::path url)
{
    try {
        auto extract = [extractor, url] { return extractor->extract(url); };
        co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(extract));
    } catch (...) {
        // A medium whose text cannot be recognised is indexed without it.
        co_return std::vector<MediaTextHit>{};
    }
}

}  // namespace

IndexedDocumentBytes readIndexedDocument(const std::filesystem::path& path, std::size_t keepBytes)
{
    IndexedDocumentBytes read;
    platform::Sha256 hasher;
    Utf8Tracker utf8;
    Descriptor descriptor;
    // A file replaced by a symbolic link after the scan is not followed out
    // of the library; a FIFO put in its place would block this worker.
    descriptor.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // A read that fails part-way reads as no bytes, like one that never started.
    const auto readNothing = [&] {
        read = {};
        hasher = platform::Sha256();
        utf8 = Utf8Tracker();
    };
    // Past the whole-file read limit a file is not read at all, as whole-file
    // reads fail elsewhere: a sparse or ever-growing file would otherwise keep
    // this worker, and the drain behind it, busy for minutes or for good.
    constexpr std::uint64_t kReadLimit = platform::kWholeFileReadLimit;
    struct stat info {};
    if (descriptor.fd >= 0 && ::fstat(descriptor.fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)) <= kReadLimit) {
        std::array<char, 1 << 16> buffer{};
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t count = ::read(descriptor.fd, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                readNothing();
                break;
            }
            if (count == 0) break;
            total += static_cast<std::uint64_t>(count);
            if (total > kReadLimit) {
                readNothing();
                break;
            }
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(count));
            hasher.update(chunk);
            utf8.feed(chunk);
            const std::size_t room = keepBytes - std::min(keepBytes, read.kept.size());
            read.kept.append(chunk.substr(0, std::min(room, chunk.size())));
            if (chunk.size() > room) read.truncated = true;
        }
    }
    read.validUtf8 = utf8.finish();
    std::string hex;
    for (const auto& pair : platform::hexString(hasher.finish())) hex += pair;
    read.contentHash = std::move(hex);
    return read;
}

std::string prefixOfCharacters(std::string_view text, std::int64_t maxCharacters)
{
    std::string valid = platform::isValidUtf8(text) ? std::string(text) : platform::sanitizeUtf8(text);
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(maxCharacters, 0));
    // A cluster takes at least one byte: a text no longer than the limit fits.
    if (valid.size() <= limit) return valid;
    const auto boundaries = platform::graphemeBoundaries(valid);
    if (boundaries.size() - 1 <= limit) return valid;
    valid.resize(boundaries[limit]);
    return valid;
}

std::string indexedDocumentBody(const IndexedDocumentBytes& read, std::int64_t maxCharacters)
{
    std::string text;
    if (read.validUtf8) {
        text = read.kept.substr(0, wholeSequencesEnd(read.kept));
    } else {
        text = latin1AsUtf8(read.kept);
    }
    if (read.truncated) {
        // The last cluster may continue past the kept bytes: drop it.
        const auto boundaries = platform::graphemeBoundaries(text);
        if (boundaries.size() >= 2 && static_cast<std::int64_t>(boundaries.size() - 1) <= maxCharacters) {
            text.resize(boundaries[boundaries.size() - 2]);
        }
    }
    return prefixOfCharacters(text, maxCharacters);
}

std::string mediaFingerprint(const LibraryFile& file)
{
    // Seconds and nanoseconds added as doubles, the way the platform's own
    // float timestamps (st_mtime in Python, for one) are formed.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(file.modified.time_since_epoch()).count();
    auto seconds = nanoseconds / 1'000'000'000;
    auto remainder = nanoseconds % 1'000'000'000;
    if (remainder < 0) {
        remainder += 1'000'000'000;
        seconds -= 1;
    }
    const double value = static_cast<double>(seconds) + static_cast<double>(remainder) * 1e-9;
    return std::to_string(file.fileID) + "|" + std::to_string(file.byteCount) + "|" +
           platform::formatShortestKeepingPoint(value);
}

SearchRecord documentSearchRecord(const LibraryFile& file, std::string summary, SearchRecordLimits limits)
{
    SearchRecord record;
    record.id = file.id;
    record.relativePath = file.id;
    record.title = file.name;
    record.summary = std::move(summary);
    record.modifiedAt = SearchTime(std::chrono::duration_cast<std::chrono::duration<double>>(file.modified.time_since_epoch()));
    // Four bytes per character is the most UTF-8 needs; one cluster longer
    // than that is cut, which an index of words does not notice.
    const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(limits.maxBodyCharacters, 0)) * 4;
    const auto read = readIndexedDocument(file.url, keep);
    record.body = indexedDocumentBody(read, limits.maxBodyCharacters);
    record.contentHash = read.contentHash;
    record.kind = SearchRecordKind::document;
    return record;
}

asio::awaitable<SearchRecord> makeSearchRecord(LibraryFile file, std::string summary, bool mediaIndexingEnabled,
                                               SearchRecordCaptions captions,
                                               std::shared_ptr<MediaTextExtractor> extractor, SearchRecordLimits limits)
{
    if (file.kind == LibraryFileKind::document) {
        auto build = [file = std::move(file), summary = std::move(summary), limits]() mutable {
            return documentSearchRecord(file, std::move(summary), limits);
        };
        co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(build));
    }

    SearchRecord record;
    record.id = file.id;
    record.relativePath = file.id;
    record.title = file.name;
    record.summary = std::move(summary);
    record.modifiedAt = SearchTime(std::chrono::duration_cast<std::chrono::duration<double>>(file.modified.time_since_epoch()));

    std::vector<MediaTextHit> hits;
    if (mediaIndexingEnabled && extractor) hits = co_await recognisedText(extractor, file.url);
    if (captions) {
        auto captioned = co_await captions(file.url);
        hits.insert(hits.end(), std::make_move_iterator(captioned.begin()), std::make_move_iterator(captioned.end()));
    }
    record.body = prefixOfCharacters(joinedTexts(hits), limits.maxBodyCharacters);
    if (file.kind == LibraryFileKind::video && !hits.empty()) {
        std::vector<SearchRecordSegment> segments;
        const auto count = std::min<std::size_t>(hits.size(), static_cast<std::size_t>(std::max<std::int64_t>(limits.maxSegmentCount, 0)));
        segments.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            segments.push_back({prefixOfCharacters(hits[i].text, limits.maxSegmentCharacters), hits[i].timestamp});
        }
        record.segments = std::move(segments);
    }
    record.contentHash = platform::sha256Hex(mediaFingerprint(file));
    record.kind = file.kind == LibraryFileKind::image ? SearchRecordKind::image : SearchRecordKind::video;
    co_return record;
}

}  // namespace sorvane::workspace
