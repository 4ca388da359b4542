#include "workspace/ui/content/ImageDecoding.h"

#include "support/TempDir.h"

#include <gio/gio.h>
#include <gtkmm/init.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace sorvane::workspace::ui {
namespace {

namespace fs = std::filesystem;

void putBigEndian(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void writeChunk(std::ofstream& file, const char* type, const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> head;
    putBigEndian(head, static_cast<std::uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    file.write(reinterpret_cast<const char*>(head.data()), 8);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    std::vector<unsigned char> tail;
    putBigEndian(tail, static_cast<std::uint32_t>(crc));
    file.write(reinterpret_cast<const char*>(tail.data()), 4);
}

// The scanlines of a grey image of `side` × `side` pixels, each with its
// filter byte, as many bytes each: row after row, or the rows of the seven
// reduced images of Adam7 interlacing one pass after the other.
std::vector<std::uint32_t> scanlineWidths(std::uint32_t side, bool interlaced)
{
    if (!interlaced) return std::vector<std::uint32_t>(side, side + 1);
    // Start column and row, column and row step of each pass.
    constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<std::uint32_t> widths;
    for (const auto& [x0, y0, dx, dy] : passes) {
        const std::uint32_t width = side > x0 ? (side - x0 + dx - 1) / dx : 0;
        const std::uint32_t height = side > y0 ? (side - y0 + dy - 1) / dy : 0;
        if (width == 0) continue;
        for (std::uint32_t y = 0; y < height; ++y) widths.push_back(width + 1);
    }
    return widths;
}

// A grey PNG of `side` × `side` pixels, compressed row by row so that the
// test never holds the raw image.
void writeSquarePng(const fs::path& path, std::uint32_t side, bool interlaced = false)
{
    std::ofstream file(path, std::ios::binary);
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    file.write(reinterpret_cast<const char*>(signature), sizeof signature);
    std::vector<unsigned char> header;
    putBigEndian(header, side);
    putBigEndian(header, side);
    // 8-bit grey, with or without Adam7.
    header.insert(header.end(), {8, 0, 0, 0, static_cast<unsigned char>(interlaced ? 1 : 0)});
    writeChunk(file, "IHDR", header);
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
    std::vector<unsigned char> row(side + 1, 0x80);
    row[0] = 0;  // no filter
    std::vector<unsigned char> out(1 << 16);
    std::vector<unsigned char> chunk;
    const auto widths = scanlineWidths(side, interlaced);
    for (std::size_t y = 0; y <= widths.size(); ++y) {
        const bool last = y == widths.size();
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(widths[y]);
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            chunk.insert(chunk.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        if (chunk.size() > (1 << 20) || last) {
            writeChunk(file, "IDAT", chunk);
            chunk.clear();
        }
    }
    deflateEnd(&stream);
    writeChunk(file, "IEND", {});
}

long peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

TEST(ImageDecodingTest, AHugeImageIsDecodedDownscaledWithinTheMemoryBudget)
{
    Gtk::init_gtkmm_internals();
    sorvane::test::TempDir dir("image-decoding");
    const auto path = dir / "huge.png";
    writeSquarePng(path, 10'000);
    const long before = peakResidentMegabytes();
    auto pixbuf = decodeImageToFit(path, 1280, 640, nullptr);
    ASSERT_TRUE(pixbuf);
    EXPECT_LE(pixbuf->get_width(), 1280);
    EXPECT_LE(pixbuf->get_height(), 640);
    EXPECT_EQ(pixbuf->get_width(), pixbuf->get_height()) << "the aspect is kept";
    // The decode's own peak: the sanitizer build adds its shadow memory and
    // quarantine to the process as a whole.
    EXPECT_LT(peakResidentMegabytes() - before, 200) << "peak " << peakResidentMegabytes() << " MB, before " << before;
}

TEST(ImageDecodingTest, WhatCannotBeShownGivesNothing)
{
    Gtk::init_gtkmm_internals();
    sorvane::test::TempDir dir("image-decoding");
    std::ofstream(dir / "text.png") << "not a picture";
    EXPECT_FALSE(decodeImageToFit(dir / "text.png", 100, 100, nullptr));
    // A picture cut off in its image data.
    writeSquarePng(dir / "cut.png", 2'000);
    fs::resize_file(dir / "cut.png", fs::file_size(dir / "cut.png") / 2);
    EXPECT_FALSE(decodeImageToFit(dir / "cut.png", 100, 100, nullptr));
    EXPECT_FALSE(decodeImageToFit(dir / "missing.png", 100, 100, nullptr));
    // Plain and interlaced pictures both show, fitted but never enlarged.
    const struct {
        const char* name;
        std::uint32_t side;
        bool interlaced;
        int fitted;
    } pictures[] = {{"small.png", 40, false, 40}, {"adam7.png", 40, true, 40}, {"adam7-large.png", 300, true, 100}};
    for (const auto& picture : pictures) {
        writeSquarePng(dir / picture.name, picture.side, picture.interlaced);
        auto decoded = decodeImageToFit(dir / picture.name, 100, 100, nullptr);
        ASSERT_TRUE(decoded) << picture.name;
        EXPECT_EQ(decoded->get_width(), picture.fitted) << picture.name;
        EXPECT_EQ(decoded->get_height(), picture.fitted) << picture.name;
        const guint8* pixel = decoded->get_pixels();
        EXPECT_EQ(pixel[0], 0x80) << picture.name;
    }
    GCancellable* cancelled = g_cancellable_new();
    g_cancellable_cancel(cancelled);
    EXPECT_FALSE(decodeImageToFit(dir / "small.png", 100, 100, cancelled));
    g_object_unref(cancelled);
}

}  // namespace
}  // namespace sorvane::workspace::ui
