#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvane::exporting {

// ---- ZIP archive writer ----------------------------------------------------------
//
// Builds a classic ZIP archive (PKWARE application note: local headers with
// their data, the central directory, the end record) entirely in memory. No
// ZIP64 records, data descriptors, extra fields or comments are written, so
// every count, size and offset must fit the classic 16- and 32-bit fields;
// an entry that would not fit is refused before anything is appended. Every
// entry carries the UTF-8 name flag and the MS-DOS time 1980-01-01 00:00.
// A plain value: copies are independent; any thread, one writer per thread.

class ZIPArchiveWriter {
public:
    using Bytes = std::vector<std::uint8_t>;

    /// The one failure: a count, size or offset past its field's range.
    enum class ArchiveError { tooLarge };

    /// Appends one entry. `path` is written exactly as given (UTF-8, "/"
    /// between folders; duplicates and dot segments pass unchanged). With
    /// `compress` the data is deflated (raw DEFLATE) and kept deflated only
    /// when the stream is strictly shorter; empty data, a failed compression
    /// and data that does not shrink are stored. On failure the writer is
    /// unchanged and still finishes into a consistent archive.
    std::optional<ArchiveError> addEntry(std::span<const std::uint8_t> data, std::string_view path, bool compress);
    std::optional<ArchiveError> addEntry(std::string_view data, std::string_view path, bool compress);

    /// The whole archive: the entries, the central directory and the 22-byte
    /// end record. Leaves the writer as it is, so a second call gives the
    /// same bytes.
    std::variant<Bytes, ArchiveError> finish() const&;
    /// The same for a writer that is done with: the archive buffer itself
    /// becomes the result, without a copy of the whole archive.
    std::variant<Bytes, ArchiveError> finish() &&;

    /// Room for this many bytes of entries and of central directory, so that
    /// a caller that knows the archive's size spares the buffers' regrowth.
    void reserve(std::size_t archiveBytes, std::size_t directoryBytes);

    /// The local headers and data written so far; its length before an entry
    /// is that entry's offset.
    const Bytes& archive() const { return archive_; }
    const Bytes& centralDirectory() const { return centralDirectory_; }
    std::int64_t entryCount() const { return entryCount_; }

    /// The largest number of entries, and the largest size or offset.
    static constexpr std::int64_t kMaxEntries = 65'535;
    static constexpr std::uint64_t kMaxFieldValue = 0xFFFF'FFFFu;

private:
    std::optional<ArchiveError> checkFinish() const;
    void appendEnd(Bytes& out, std::size_t entriesLength) const;

    Bytes archive_;
    Bytes centralDirectory_;
    std::int64_t entryCount_ = 0;
};

}  // namespace sorvane::exporting
