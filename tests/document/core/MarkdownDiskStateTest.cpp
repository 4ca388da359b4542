/*
 * Exercises the comparison of a Markdown file on disk with a baseline text, and the write in the
 * other direction. diskState yields a kind, the disk text when it differs, and whether a byte
 * order mark was found; its cases put real bytes into a temporary folder, so decoding takes part.
 * writeMarkdown is checked by reading back the bytes and the mode.
 */
#include "document/core/MarkdownDiskState.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sorvane::document {
namespace {

using Kind = EditorDiskState::Kind;

struct DiskCase {
    const char* name;
    /// Nothing: no file at the path.
    std::optional<std::string> bytes;
    // Nothing here leaves no text to compare with, so even a readable file counts as unreadable.
    std::optional<std::string> baseline;
    // The text in the middle is filled only for changed; the flag at the end tells that the bytes
    // began with EF BB BF.
    EditorDiskState expected;
};

class DiskStateTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(DiskStateTest, ComparesTheFileWithTheBaseline) {
    const auto& c = GetParam();
    test::TempDir dir;
    const auto file = dir / "notes.md";
    // Tests for presence, not for emptiness: only nullopt leaves the path without a file, which is
    // the removed case.
    if (c.bytes) dir.write("notes.md", *c.bytes);
    EXPECT_EQ(diskState(file, c.baseline), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskStateTest,
    ::testing::Values(
        DiskCase{"SameText", "- [ ] a\n", "- [ ] a\n", {Kind::unchanged, "", false}},
        DiskCase{"ByteOrderMarkIsNotText", "\xEF\xBB\xBF- [ ] a\n", "- [ ] a\n", {Kind::unchanged, "", true}},
        DiskCase{"OtherText", "- [x] a\n", "- [ ] a\n", {Kind::changed, "- [x] a\n", false}},
        DiskCase{"LineEndingsCount", "a\r\n", "a\n", {Kind::changed, "a\r\n", false}},
        DiskCase{"TrailingNewlineCounts", "a", "a\n", {Kind::changed, "a", false}},
        // "é" decomposed on disk, composed in the window.
        DiskCase{"CanonicallyEquivalentIsUnchanged", "Caf\x65\xCC\x81\n", "Caf\xC3\xA9\n", {Kind::unchanged, "", false}},
        DiskCase{"NotUtf8IsUnreadable", "caf\xE9\n", "cafe\n", {Kind::unreadable, "", false}},
        DiskCase{"MissingFileIsRemoved", std::nullopt, "a\n", {Kind::removed, "", false}},
        DiskCase{"NoBaselineIsUnreadable", "a\n", std::nullopt, {Kind::unreadable, "", false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskState, NoFileURLIsUnreadable) {
    EXPECT_EQ(diskState(std::nullopt, std::string("a")).kind, Kind::unreadable);
}

TEST(DiskState, AFolderIsUnreadableNotRemoved) {
    test::TempDir dir;
    // The path exists, so the answer must not be removed although no text can be read from it.
    EXPECT_EQ(diskState(dir.path(), std::string("a")).kind, Kind::unreadable);
}

TEST(WriteMarkdown, PutsTheByteOrderMarkBackAndKeepsTheFileMode) {
    test::TempDir dir;
    const auto file = dir.write("notes.md", "\xEF\xBB\xBFold\r\n");
    ::chmod(file.c_str(), 0640);
    // The text is passed without a mark; the true flag puts the three bytes in front, and the \r\n
    // goes through unchanged.
    ASSERT_TRUE(writeMarkdown(file, "new\r\n", true));
    EXPECT_EQ(test::readFile(file), "\xEF\xBB\xBFnew\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask leaves the permission bits, since st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // With false, the mark already in the file is not carried over.
    ASSERT_TRUE(writeMarkdown(file, "plain", false));
    EXPECT_EQ(test::readFile(file), "plain");
}

TEST(WriteMarkdown, AFolderThatIsGoneFailsAndLeavesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(writeMarkdown(dir / "missing" / "notes.md", "text", false));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace sorvane::document
