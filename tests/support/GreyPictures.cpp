/*
 * Builds a PNG of one flat grey in memory by putting the signature and the IHDR, IDAT and IEND
 * chunks around a zlib stream. The scanlines differ only in length, so the lengths are worked out
 * first and one row buffer is fed to deflate again for each of them. What is held is that row, the
 * list of lengths and the compressed bytes, never the pixels. A separate query reads the process's
 * peak memory.
 */
#include "support/GreyPictures.h"

#include <sys/resource.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace sorvane::test {

namespace {

void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the CRC covers the type and the data. An empty chunk
    // such as IEND so has length 0 but still a CRC over its four type letters.
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The byte count of each scanline, its filter byte included: row after row,
// or the rows of Adam7's seven reduced images one pass after the other.
std::vector<std::uint32_t> scanlineWidths(std::uint32_t width, std::uint32_t height, bool interlaced)
{
    if (!interlaced) return std::vector<std::uint32_t>(height, width + 1);
    // Start column and row, column and row step of each pass.
    constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<std::uint32_t> widths;
    for (const auto& [x0, y0, dx, dy] : passes) {
        // Rounds up, so a partly filled step still gives a pixel: for width 5 the second pass has
        // (5 - 4 + 7) / 8 = 1 column. The comparison keeps the unsigned subtraction from wrapping
        // when the picture ends before the pass starts.
        const std::uint32_t passWidth = width > x0 ? (width - x0 + dx - 1) / dx : 0;
        const std::uint32_t passHeight = height > y0 ? (height - y0 + dy - 1) / dy : 0;
        // A pass without columns has no scanlines, so it must not add filter bytes either.
        if (passWidth == 0) continue;
        for (std::uint32_t y = 0; y < passHeight; ++y) widths.push_back(passWidth + 1);
    }
    return widths;
}

}  // namespace

std::string greyPNG(std::uint32_t width, std::uint32_t height, bool interlaced, unsigned char shade)
{
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The explicit length is needed because the text contains zero bytes.
    header += std::string("\x08\x00\x00\x00", 4);  // 8-bit grey
    header += static_cast<char>(interlaced ? 1 : 0);

    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflate failed");
    // As wide as the widest scanline; a narrower Adam7 row feeds just its first widths[y] bytes.
    std::vector<Bytef> row(static_cast<std::size_t>(width) + 1, shade);
    row[0] = 0;  // no filter
    std::vector<Bytef> buffer(1 << 16);
    std::string compressed;
    const auto widths = scanlineWidths(width, height, interlaced);
    // One turn more than there are scanlines: the last gives no input and finishes the stream.
    for (std::size_t y = 0; y <= widths.size(); ++y) {
        const bool last = y == widths.size();
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(widths[y]);
        // A completely filled buffer may mean that deflate has more to give, so it is called again
        // until space is left over.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", "");
    return png;
}

long peakResidentKiB()
{
    rusage usage{};
    // Linux gives ru_maxrss in KiB as a high-water mark, so it does not fall when memory is freed.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace sorvane::test
