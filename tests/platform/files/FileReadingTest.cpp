#include "platform/files/FileReading.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sorvane::platform;
using sorvane::test::TempDir;

TEST(ReadWholeFile, ReturnsTheBytesUnchanged) {
    TempDir dir;
    const std::string bytes("a\0b\xff\r\n", 6);
    auto contents = readWholeFile(dir.write("bin", bytes));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents.value(), bytes);
}

TEST(ReadWholeFile, ReadsFilesThatReportNoSize) {
    auto contents = readWholeFile("/proc/self/status");
    ASSERT_TRUE(contents);
    EXPECT_NE(contents.value().find("Pid:"), std::string::npos);
}

TEST(ReadWholeFile, ReportsWhyItFailed) {
    TempDir dir;
    dir.write("file", "x");
    EXPECT_EQ(readWholeFile(dir / "absent").error().kind, FileErrorKind::notFound);
    EXPECT_EQ(readWholeFile(dir.path()).error().kind, FileErrorKind::isADirectory);
    EXPECT_EQ(readWholeFile(dir / "file/below").error().kind, FileErrorKind::notADirectory);
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero"), std::filesystem::path("/dev/null")})
        EXPECT_EQ(readWholeFile(path).error().kind, FileErrorKind::notARegularFile) << path;
}

// The limit holds for the size the file reports and, for files that report
// none or grow, for the bytes actually read.
TEST(ReadWholeFile, RefusesMoreThanTheLimit) {
    TempDir dir;
    const auto file = dir.write("file", "0123456789");
    EXPECT_TRUE(readWholeFile(file, 10));
    EXPECT_EQ(readWholeFile(file, 9).error().kind, FileErrorKind::tooLarge);
    const auto error = readWholeFile("/proc/self/status", 16).error();
    EXPECT_EQ(error.kind, FileErrorKind::tooLarge);
    EXPECT_NE(error.message.find("too large"), std::string::npos) << error.message;
}

// A prefix stops at the limit however long the file is, takes a shorter file
// whole, and refuses what readWholeFile() refuses, without waiting on a pipe.
TEST(ReadFilePrefix, CutsAtTheLimitAndRefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string big(200000, 'x');
    const auto file = dir.write("big", big);
    EXPECT_EQ(readFilePrefix(file, 70000).value(), big.substr(0, 70000));
    EXPECT_EQ(readFilePrefix(file, 0).value(), "");
    EXPECT_EQ(readFilePrefix(dir.write("small", "abc"), 8192).value(), "abc");
    EXPECT_EQ(readFilePrefix("/proc/self/status", 4).value(), "Name");
    EXPECT_EQ(readFilePrefix(dir / "absent", 10).error().kind, FileErrorKind::notFound);
    EXPECT_EQ(readFilePrefix(dir.path(), 10).error().kind, FileErrorKind::isADirectory);
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")})
        EXPECT_EQ(readFilePrefix(path, 10).error().kind, FileErrorKind::notARegularFile) << path;
}
