/*
 * Checks the ZIP writer from two sides: by reading its bytes field by field, and by handing its
 * archives to unzip, zipinfo, zipdetails and Python. One table of entries serves both; writerOf
 * adds them to a writer, finished turns that into bytes, and the expected method, sizes and names
 * come from the same table. Other tests cover the limits of the 16-bit fields, where a refused
 * entry must leave the writer as it was, and finishing more than once. The tools are called by
 * absolute path, so they must be installed there.
 */
#include "export/core/ZIPArchiveWriter.h"

#include "ExportTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>

namespace sorvane::exporting {
namespace {

using test::bytesOf;
using test::read16;
using test::read32;
using Bytes = ZIPArchiveWriter::Bytes;

// ASSERT macros need a function returning void, so a failed finish is recorded with EXPECT and
// answered with an empty buffer, on which read16 and read32 throw.
Bytes finished(const ZIPArchiveWriter& writer)
{
    auto result = writer.finish();
    EXPECT_TRUE(std::holds_alternative<Bytes>(result));
    return std::holds_alternative<Bytes>(result) ? std::get<Bytes>(result) : Bytes{};
}

std::string repeated(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Bytes that DEFLATE cannot shrink: a simple generator's output.
std::string noise(std::size_t size)
{
    std::string out(size, '\0');
    std::uint32_t state = 0x12345678;
    for (char& c : out) {
        // Unsigned arithmetic wraps modulo 2^32. The top byte is taken because the low bits of
        // such a generator repeat quickly: the lowest byte has a period of at most 256, so 4096 of
        // them would be repeats that DEFLATE does shrink.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

// compress is what the caller asks for, deflated is what the archive must then hold; they differ
// where compression does not pay.
struct EntryCase {
    const char* name;
    std::string path;
    std::string data;
    bool compress;
    bool deflated;  // expected
};

// Compressed data is kept only when strictly shorter. "abc" needs 5 bytes as DEFLATE and an empty
// input 2, so both stay stored. The non-ASCII path has more bytes than characters, which tells the
// two counts apart.
std::vector<EntryCase> entryTable()
{
    return {
        {"empty_with_compression", "empty.txt", "", true, false},
        {"too_short_to_shrink", "short.txt", "abc", true, false},
        {"repetitive_text", "text/repeat.txt", repeated("The same line again.\n", 200), true, true},
        {"compression_not_asked", "text/plain.txt", repeated("The same line again.\n", 200), false, false},
        {"non_ascii_name", "bücher/名前.txt", repeated("éèê ", 100), true, true},
        {"noise_does_not_shrink", "noise.bin", noise(4096), true, false},
    };
}

ZIPArchiveWriter writerOf(const std::vector<EntryCase>& entries)
{
    ZIPArchiveWriter writer;
    // addEntry answers with an error or nothing, so false means that the entry was added.
    for (const EntryCase& entry : entries) EXPECT_FALSE(writer.addEntry(entry.data, entry.path, entry.compress));
    return writer;
}

// ---- The records, read back field by field ------------------------------------------

TEST(ZIPArchiveWriter, HeadersFollowTheStrictlyShorterRule)
{
    const std::vector<EntryCase> entries = entryTable();
    const Bytes zip = finished(writerOf(entries));

    std::size_t local = 0;
    // The end record is 22 bytes when the archive has no comment, so it is found by counting back
    // from the end. Its offset 16 holds the start of the central directory, and offset 10 the
    // number of entries.
    const std::size_t endRecord = zip.size() - 22;
    std::size_t central = read32(zip, endRecord + 16);
    ASSERT_EQ(read16(zip, endRecord + 10), entries.size());
    for (const EntryCase& entry : entries) {
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(read32(zip, local), 0x04034B50u);
        // DEFLATE needs version 2.0 of the format, written as 20, and stored data only 1.0. Flag
        // 0x0800 marks the name as UTF-8.
        EXPECT_EQ(read16(zip, local + 4), entry.deflated ? 20 : 10);
        EXPECT_EQ(read16(zip, local + 6), 0x0800);
        EXPECT_EQ(read16(zip, local + 8), entry.deflated ? 8 : 0);
        EXPECT_EQ(read16(zip, local + 10), 0);
        // A DOS date packs years since 1980, month and day into 7, 4 and 5 bits, so 0x0021 is
        // month 1, day 1 of 1980.
        EXPECT_EQ(read16(zip, local + 12), 0x0021);
        EXPECT_EQ(read32(zip, local + 14),
                  crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        const std::uint32_t compressed = read32(zip, local + 18);
        EXPECT_EQ(read32(zip, local + 22), entry.data.size());
        if (entry.deflated) EXPECT_LT(compressed, entry.data.size());
        else EXPECT_EQ(compressed, entry.data.size());
        EXPECT_EQ(read16(zip, local + 26), entry.path.size());  // bytes, not characters
        EXPECT_EQ(read16(zip, local + 28), 0);
        EXPECT_EQ(std::string(zip.begin() + local + 30, zip.begin() + local + 30 + entry.path.size()), entry.path);

        ASSERT_EQ(read32(zip, central), 0x02014B50u);
        EXPECT_EQ(read16(zip, central + 4), 20);
        // The 26 bytes from the version to the extra field length stand in both headers, two bytes
        // later in the central one because it starts with the version that made it. Comparing them
        // as a block covers the fields checked above.
        EXPECT_TRUE(std::equal(zip.begin() + local + 4, zip.begin() + local + 30, zip.begin() + central + 6));
        for (std::size_t field : {32u, 34u, 36u}) EXPECT_EQ(read16(zip, central + field), 0);
        EXPECT_EQ(read32(zip, central + 38), 0u);
        EXPECT_EQ(read32(zip, central + 42), local);
        // The next local header follows the data directly, so one wrong length makes the signature
        // check of the next round fail.
        local += 30 + entry.path.size() + compressed;
        central += 46 + entry.path.size();
    }
    // Both walks must end exactly where the next part begins, which rules out gaps and stray
    // bytes.
    EXPECT_EQ(local, read32(zip, endRecord + 16));
    EXPECT_EQ(central, endRecord);
}

// The signature is followed by zeros alone, since the counts, the directory's size and its offset
// are all 0.
TEST(ZIPArchiveWriter, NoEntriesGiveOnlyTheEndRecord)
{
    const Bytes zip = finished(ZIPArchiveWriter{});
    const Bytes expected = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(zip, expected);
}

TEST(ZIPArchiveWriter, FinishingTwiceGivesTheSameBytesAndKeepsTheWriter)
{
    ZIPArchiveWriter writer = writerOf(entryTable());
    const Bytes first = finished(writer);
    EXPECT_EQ(finished(writer), first);
    // Finishing an rvalue may use up the writer, so a copy is given away and the original can
    // still take another entry below.
    ZIPArchiveWriter done = writer;
    auto handedOver = std::move(done).finish();
    ASSERT_TRUE(std::holds_alternative<Bytes>(handedOver));
    EXPECT_EQ(std::get<Bytes>(handedOver), first);
    EXPECT_FALSE(writer.addEntry("more", "more.txt", false));
    EXPECT_GT(finished(writer).size(), first.size());
}

TEST(ZIPArchiveWriter, The65536thEntryIsRefusedAndTheArchiveStillFinishes)
{
    ZIPArchiveWriter writer;
    // The end record counts entries in 16 bits, so 65535 is the most it can state. The entries
    // share one name, which the writer accepts, and Python's infolist still lists each of them.
    for (int i = 0; i < 65'535; ++i) ASSERT_FALSE(writer.addEntry("", "e", false)) << i;
    const Bytes before = writer.archive();
    const Bytes directoryBefore = writer.centralDirectory();
    EXPECT_EQ(writer.addEntry("x", "one-too-many", true), ZIPArchiveWriter::ArchiveError::tooLarge);
    EXPECT_EQ(writer.entryCount(), 65'535);
    EXPECT_EQ(writer.archive(), before);
    EXPECT_EQ(writer.centralDirectory(), directoryBefore);

    const Bytes zip = finished(writer);
    EXPECT_EQ(read16(zip, zip.size() - 22 + 8), 65'535);
    EXPECT_EQ(read16(zip, zip.size() - 22 + 10), 65'535);
    sorvane::test::TempDir dir("zip-limit");
    const auto file = test::writeBytes(dir / "many.zip", zip);
    const auto count = test::run({"/usr/bin/python3", "-c",
                                  "import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))",
                                  file.string()});
    EXPECT_EQ(count.status, 0) << count.err;
    EXPECT_EQ(count.out, "65535\n");
}

TEST(ZIPArchiveWriter, ANameLongerThanItsFieldIsRefusedWithoutChange)
{
    ZIPArchiveWriter writer;
    ASSERT_FALSE(writer.addEntry("a", "a.txt", false));
    const Bytes before = finished(writer);
    // The name length is a 16-bit field too: 65536 bytes are refused and 65535 fit.
    EXPECT_EQ(writer.addEntry("b", std::string(65'536, 'n'), false), ZIPArchiveWriter::ArchiveError::tooLarge);
    EXPECT_FALSE(writer.addEntry("b", std::string(65'535, 'n'), false));
    EXPECT_EQ(writer.entryCount(), 2);
    const Bytes after = finished(writer);
    // The first entry takes 30 bytes of header, 5 of name and 1 of data, 36 in all, and must not
    // be changed by later calls.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 36), Bytes(before.begin(), before.begin() + 36));
}

// ---- Outside readers -------------------------------------------------------------------

class ZIPToolsTest : public testing::Test {
protected:
    void SetUp() override { file_ = test::writeBytes(dir_ / "table.zip", finished(writerOf(entryTable()))); }
    sorvane::test::TempDir dir_{"zip-tools"};
    std::filesystem::path file_;
};

TEST_F(ZIPToolsTest, UnzipFindsEveryCRCRight)
{
    const auto result = test::run({"/usr/bin/unzip", "-t", file_.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("No errors detected"), std::string::npos) << result.out;
}

TEST_F(ZIPToolsTest, ZipinfoShowsMethodVersionDateAndNameLength)
{
    const auto result = test::run({"/usr/bin/zipinfo", "-v", file_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // One block per entry, in archive order, each starting with "Central directory entry #".
    std::vector<std::string> blocks;
    // Each block runs up to the next marker. For the last one next is npos, which makes substr
    // take the rest and then ends the loop.
    for (std::size_t at = result.out.find("Central directory entry #"); at != std::string::npos;) {
        const std::size_t next = result.out.find("Central directory entry #", at + 1);
        blocks.push_back(result.out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    const std::vector<EntryCase> entries = entryTable();
    ASSERT_EQ(blocks.size(), entries.size()) << result.out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        const std::string& block = blocks[i];
        const bool deflated = entries[i].deflated;
        // The runs of spaces are part of the match, as zipinfo lines its values up in a column.
        EXPECT_NE(block.find(deflated ? "compression method:                             deflated"
                                       : "compression method:                             none (stored)"),
                  std::string::npos)
            << block;
        EXPECT_NE(block.find(deflated ? "minimum software version required to extract:   2.0"
                                      : "minimum software version required to extract:   1.0"),
                  std::string::npos)
            << block;
        EXPECT_NE(block.find("file last modified on (DOS date/time):          1980 Jan 1 00:00:00"), std::string::npos)
            << block;
        EXPECT_NE(block.find("length of extra field:                          0 bytes"), std::string::npos) << block;
        EXPECT_NE(block.find("  There is no file comment."), std::string::npos) << block;
        // zipinfo prints non-ASCII names mangled, and no line for the UTF-8
        // flag (zipdetails and Python show that); it does count name bytes.
        EXPECT_NE(block.find("length of filename:                             " +
                             std::to_string(entries[i].path.size()) + " characters"),
                  std::string::npos)
            << block;
    }
}

TEST_F(ZIPToolsTest, PythonReadsEveryEntryBackUnchanged)
{
    const auto result = test::run(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "for i in z.infolist():\n"
         "    print(i.filename, i.flag_bits & 0x800, i.compress_type, i.date_time, z.read(i).hex())\n",
         file_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::ostringstream expected;
    for (const EntryCase& entry : entryTable()) {
        std::string hex;
        // The byte must be unsigned: with a signed char, a value such as 0xC3 would be negative
        // and c >> 4 would index before the digits.
        for (unsigned char c : entry.data) {
            static constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        // 2048 is flag 0x800, the UTF-8 mark. The line for short.txt is "short.txt 2048 0 (1980,
        // 1, 1, 0, 0, 0) 616263". An empty entry ends in a space, just as Python's print leaves
        // it.
        expected << entry.path << " 2048 " << (entry.deflated ? 8 : 0) << " (1980, 1, 1, 0, 0, 0) " << hex << "\n";
    }
    EXPECT_EQ(result.out, expected.str());
}

TEST(ZIPArchiveWriterGolden, ZipdetailsOfASmallArchiveMatchesItsDump)
{
    ZIPArchiveWriter writer;
    // An EPUB has to begin with an uncompressed mimetype entry, so the dump covers one stored and
    // one deflated entry.
    ASSERT_FALSE(writer.addEntry("application/epub+zip", "mimetype", false));
    ASSERT_FALSE(writer.addEntry(repeated("<p>row</p>\n", 20), "OEBPS/é.xhtml", true));
    sorvane::test::TempDir dir("zip-golden");
    const auto file = test::writeBytes(dir / "small.zip", finished(writer));
    const auto result = test::run({"/usr/bin/zipdetails", file.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string golden =
        sorvane::test::readFile(sorvane::test::sourceDirectory() / "tests/export/core/fixtures/small.zipdetails");
    if (result.out != golden) {
        // The dump as written now, to compare with (or, reviewed, to become) the golden file.
        const auto actual = sorvane::test::binaryDirectory() / "test-artifacts/small.zipdetails.actual";
        test::writeBytes(actual, test::bytesOf(result.out));
        ADD_FAILURE() << "zipdetails differs from the golden dump; this run's dump is " << actual;
    }
}

}  // namespace
}  // namespace sorvane::exporting
