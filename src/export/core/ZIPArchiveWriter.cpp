/*
 * Appending an entry grows two buffers side by side: the local header with its payload goes to the
 * archive, and the matching directory record to the central directory. Both records share one
 * 26-byte block, so they cannot disagree about sizes, method or checksum. The size checks come
 * before the first append, which keeps the buffers and the entry count in step after a refusal.
 * Finishing joins the two buffers and adds the end record; the entries' total length doubles as
 * the directory's offset.
 */
#include "export/core/ZIPArchiveWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace sorvane::exporting {
namespace {

constexpr std::uint16_t kVersionDeflated = 20;
constexpr std::uint16_t kVersionStored = 10;
constexpr std::uint16_t kVersionMadeBy = 20;  // upper byte 0: MS-DOS attributes
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kDosDate1980 = 0x0021;  // 1980-01-01; time 0 is 00:00

// Multi-byte ZIP fields are little-endian whatever the host's byte order: 0x0800 goes out as 00
// 08.
void put16(ZIPArchiveWriter::Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(ZIPArchiveWriter::Bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putBytes(ZIPArchiveWriter::Bytes& out, std::span<const std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A raw DEFLATE stream (window bits -15: no zlib header, no Adler-32), or
// nothing when zlib fails or the stream would not be strictly shorter than
// the input, which decides for storing anyway.
std::optional<ZIPArchiveWriter::Bytes> rawDeflate(std::span<const std::uint8_t> data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // The input must not be empty, or the subtraction would wrap; addEntry sees to that. For one
    // byte the buffer has no room, so the loop ends before the first deflate call and the data is
    // stored.
    ZIPArchiveWriter::Bytes out(data.size() - 1);  // the most a useful stream may take
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.next_out = out.data();
    // zlib counts in 32-bit units; larger inputs go in slices.
    std::size_t inLeft = data.size();
    std::size_t outLeft = out.size();
    int status = Z_OK;
    while (status == Z_OK) {
        const uInt inSlice = static_cast<uInt>(std::min<std::size_t>(inLeft, UINT_MAX));
        const uInt outSlice = static_cast<uInt>(std::min<std::size_t>(outLeft, UINT_MAX));
        // A full buffer before the end of the stream leaves the status at Z_OK, which counts as no
        // gain below.
        if (outSlice == 0) break;
        stream.avail_in = inSlice;
        stream.avail_out = outSlice;
        // Z_FINISH may only come with the last slice, since it tells zlib that no input follows.
        status = deflate(&stream, inSlice == inLeft ? Z_FINISH : Z_NO_FLUSH);
        // avail_in and avail_out now hold what zlib left untouched, so the differences are what
        // this call used.
        inLeft -= inSlice - stream.avail_in;
        outLeft -= outSlice - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) break;
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Sums the original bytes, as ZIP requires for deflated entries too, in slices that fit zlib's
// 32-bit length. Empty data gives 0.
std::uint32_t crc32Of(std::span<const std::uint8_t> data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const std::uint8_t* at = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const uInt slice = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
        crc = crc32(crc, at, slice);
        at += slice;
        left -= slice;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::optional<ZIPArchiveWriter::ArchiveError> ZIPArchiveWriter::addEntry(std::string_view data, std::string_view path,
                                                                         bool compress)
{
    return addEntry(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), path, compress);
}

std::optional<ZIPArchiveWriter::ArchiveError> ZIPArchiveWriter::addEntry(std::span<const std::uint8_t> data,
                                                                         std::string_view path, bool compress)
{
    // Data past the size field is refused below whatever compression gives,
    // so it is not compressed first.
    std::optional<Bytes> deflated;
    if (compress && !data.empty() && data.size() <= kMaxFieldValue) deflated = rawDeflate(data);
    // Views either the local deflated buffer or the caller's data, so both must stay alive until
    // the payload is copied.
    const std::span<const std::uint8_t> payload = deflated ? std::span<const std::uint8_t>(*deflated) : data;

    // With 65,534 entries one more is accepted; at 65,535 the 16-bit count in the end record is
    // full.
    if (entryCount_ > kMaxEntries - 1) return ArchiveError::tooLarge;
    if (path.size() > 0xFFFF) return ArchiveError::tooLarge;
    if (data.size() > kMaxFieldValue) return ArchiveError::tooLarge;
    if (payload.size() > kMaxFieldValue) return ArchiveError::tooLarge;
    // The entry's offset is the archive's length before it; the length after the last entry is
    // checked when finishing.
    if (archive_.size() > kMaxFieldValue) return ArchiveError::tooLarge;
    const auto offset = static_cast<std::uint32_t>(archive_.size());

    // Offsets 4 to 29 of the local header; the central header repeats them.
    // The CRC-32 (at 10) is filled in once the payload is in place.
    constexpr std::size_t kCRCAt = 10;
    // Version, flag, method, time and date take 10 bytes, which puts the CRC at 10; the CRC, both
    // sizes and the two lengths bring the block to 26.
    Bytes common;
    common.reserve(26);
    put16(common, deflated ? kVersionDeflated : kVersionStored);
    put16(common, kUtf8NameFlag);
    put16(common, deflated ? kMethodDeflated : kMethodStored);
    put16(common, 0);
    put16(common, kDosDate1980);
    put32(common, 0);
    put32(common, static_cast<std::uint32_t>(payload.size()));
    put32(common, static_cast<std::uint32_t>(data.size()));
    put16(common, static_cast<std::uint16_t>(path.size()));
    put16(common, 0);
    const std::span name(reinterpret_cast<const std::uint8_t*>(path.data()), path.size());

    putBytes(archive_, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x03, 0x04});
    // An index rather than a pointer, because the appends below may reallocate the buffer.
    const std::size_t commonAt = archive_.size();
    putBytes(archive_, common);
    putBytes(archive_, name);
    std::uint32_t crc = 0;
    if (deflated) {
        crc = crc32Of(data);
        putBytes(archive_, payload);
    } else {
        // Stored data is summed and copied a slice at a time, so each slice
        // is read from memory once for both.
        constexpr std::size_t kSlice = 64 * 1024;
        for (std::size_t at = 0; at < data.size(); at += kSlice) {
            const std::span slice = data.subspan(at, std::min(kSlice, data.size() - at));
            crc = static_cast<std::uint32_t>(crc32(crc, slice.data(), static_cast<uInt>(slice.size())));
            putBytes(archive_, slice);
        }
    }
    // Patches both copies of the block: the one already in the archive and the one the central
    // header takes next.
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(crc >> (8 * i));
        common[kCRCAt + i] = byte;
        archive_[commonAt + kCRCAt + i] = byte;
    }

    // Signature, version, the 26 shared bytes and 14 more make the 46-byte fixed part that
    // precedes the name.
    putBytes(centralDirectory_, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x01, 0x02});
    put16(centralDirectory_, kVersionMadeBy);
    putBytes(centralDirectory_, common);
    put16(centralDirectory_, 0);  // comment length
    put16(centralDirectory_, 0);  // disk number start
    put16(centralDirectory_, 0);  // internal attributes
    put32(centralDirectory_, 0);  // external attributes
    put32(centralDirectory_, offset);
    putBytes(centralDirectory_, name);
    ++entryCount_;
    return std::nullopt;
}

void ZIPArchiveWriter::reserve(std::size_t archiveBytes, std::size_t directoryBytes)
{
    archive_.reserve(archiveBytes);
    centralDirectory_.reserve(directoryBytes);
}

std::optional<ZIPArchiveWriter::ArchiveError> ZIPArchiveWriter::checkFinish() const
{
    if (archive_.size() > kMaxFieldValue) return ArchiveError::tooLarge;
    if (centralDirectory_.size() > kMaxFieldValue) return ArchiveError::tooLarge;
    return std::nullopt;
}

// The central directory and the end record, after `entriesLength` bytes of
// entries already in `out`.
void ZIPArchiveWriter::appendEnd(Bytes& out, std::size_t entriesLength) const
{
    // The 22 bytes are the end record: signature 4, four 16-bit fields 8, size and offset 8,
    // comment length 2.
    out.reserve(entriesLength + centralDirectory_.size() + 22);
    putBytes(out, centralDirectory_);
    putBytes(out, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x05, 0x06});
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive; addEntry's limit means the
    // cast drops nothing.
    put16(out, static_cast<std::uint16_t>(entryCount_));
    put16(out, static_cast<std::uint16_t>(entryCount_));
    put32(out, static_cast<std::uint32_t>(centralDirectory_.size()));
    put32(out, static_cast<std::uint32_t>(entriesLength));
    put16(out, 0);
}

std::variant<ZIPArchiveWriter::Bytes, ZIPArchiveWriter::ArchiveError> ZIPArchiveWriter::finish() const&
{
    if (auto error = checkFinish()) return *error;
    Bytes out;
    out.reserve(archive_.size() + centralDirectory_.size() + 22);
    putBytes(out, archive_);
    appendEnd(out, archive_.size());
    return out;
}

std::variant<ZIPArchiveWriter::Bytes, ZIPArchiveWriter::ArchiveError> ZIPArchiveWriter::finish() &&
{
    if (auto error = checkFinish()) return *error;
    // Read before the move, which takes the length away with the buffer.
    const std::size_t entriesLength = archive_.size();
    Bytes out = std::move(archive_);
    archive_ = Bytes();
    appendEnd(out, entriesLength);
    return out;
}

}  // namespace sorvane::exporting
