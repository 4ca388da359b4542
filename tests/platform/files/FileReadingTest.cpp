#include "platform/files/FileReading.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
