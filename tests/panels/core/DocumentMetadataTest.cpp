/*
 * Checks makeDocumentMetadata, which builds one record from an optional file path and the text
 * being edited. Counts and front matter entries follow from the text alone, so a parameterised
 * table covers the counts without a path. Name, size and modified date follow from the path, so
 * those tests write real files into a temporary directory. The dated cases set a time on disk,
 * read it back and compare the record with what was really stored.
 */
#include "panels/core/DocumentMetadata.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

namespace {

using sorvane::panels::makeDocumentMetadata;

struct CountCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string markdown;
    // Rows are filled by position and these six share one type, so a swapped pair would still
    // compile.
    std::int64_t words, characters, lines, headings, links, images;
};

// Characters are grapheme clusters and words are runs between white space: "  # word" has 2 words,
// as the lone sign counts, and 8 characters. A heading is a line whose first non-blank character
// is "#", with or without a space after it. Closed front matter is cut off together with the
// body's last line break, so "# Body\ntext\n" leaves 11 characters on 2 lines, while a plain "a\n"
// keeps its break and has 2 lines.
const CountCase kCases[] = {
    {"Empty", "", 0, 0, 0, 0, 0, 0},
    {"LetterAndLineFeed", "a\n", 1, 2, 2, 0, 0, 0},
    {"CarriageReturnLineFeedIsOneCharacterTwoSeparators", "a\r\nb", 2, 3, 3, 0, 0, 0},
    {"EverySeparatorOfTheNewlineSet", "a\u2028b\u2029c\u0085d\x0B" "e\x0C" "f", 6, 11, 6, 0, 0, 0},
    {"IndentedHeading", "  # word", 2, 8, 1, 1, 0, 0},
    {"NumberSignWithoutSpaceAndLoneSign", "#tag\n#\n\t#x", 3, 10, 3, 3, 0, 0},
    {"SetextTitleIsNoHeading", "Title\n=====", 2, 11, 2, 0, 0, 0},
    {"HeadingInsideCodeCounts", "```\n# comment\n```", 4, 17, 3, 1, 0, 0},
    {"OneImage", "![alt](p.png)", 1, 13, 1, 0, 0, 1},
    {"LinkAndImage", "[a](b) ![c](d)", 2, 14, 1, 0, 1, 1},
    {"ImageOpenerWithoutLinkSyntax", "![ nothing", 2, 10, 1, 0, 0, 1},
    {"ListItemWords", "- word", 2, 6, 1, 0, 0, 0},
    {"GraphemeClusters", "e\u0301 👩‍👩‍👧", 2, 3, 1, 0, 0, 0},
    {"YamlFrontMatterExcluded", "---\ntitle: A\ntags: [x, y]\n---\n# Body\ntext\n", 3, 11, 2, 1, 0, 0},
    {"TomlFrontMatterExcluded", "+++\ntitle = \"A\"\n+++\nword", 1, 4, 1, 0, 0, 0},
    {"FrontMatterBodyLosesCarriageReturns", "---\na: 1\r\n---\r\nx\r\ny\r\n", 2, 3, 2, 0, 0, 0},
    {"UnclosedFrontMatterIsCounted", "---\ntitle: A\n", 3, 13, 3, 0, 0, 0},
};

class DocumentMetadataCounts : public testing::TestWithParam<CountCase> {};

TEST_P(DocumentMetadataCounts, CountTheBody)
{
    const auto& c = GetParam();
    const auto m = makeDocumentMetadata(std::nullopt, c.markdown);
    EXPECT_EQ(m.wordCount, c.words);
    EXPECT_EQ(m.characterCount, c.characters);
    EXPECT_EQ(m.lineCount, c.lines);
    EXPECT_EQ(m.headingCount, c.headings);
    EXPECT_EQ(m.linkCount, c.links);
    EXPECT_EQ(m.imageCount, c.images);
}

INSTANTIATE_TEST_SUITE_P(Texts, DocumentMetadataCounts, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentMetadata, FrontMatterFillsTheEntries)
{
    const auto yaml = makeDocumentMetadata(std::nullopt, "---\ntitle: A\ntags:\n  - x\n  - y\n---\nbody");
    // Asserted before indexing, since reading past a shorter list would be undefined. The two tags
    // are joined into one value, so two entries remain.
    ASSERT_EQ(yaml.frontmatter.size(), 2u);
    EXPECT_EQ(yaml.frontmatter[0].key, "title");
    EXPECT_EQ(yaml.frontmatter[1].value, "x, y");
    const auto toml = makeDocumentMetadata(std::nullopt, "+++\n[table]\nname = \"B\"\n+++\n");
    // The table header makes no entry of its own; its key is listed without the table's name.
    ASSERT_EQ(toml.frontmatter.size(), 1u);
    EXPECT_EQ(toml.frontmatter[0].key, "name");
    EXPECT_TRUE(makeDocumentMetadata(std::nullopt, "---\na: 1\n").frontmatter.empty());
}

TEST(DocumentMetadata, WithoutAFileItIsUntitled)
{
    const auto m = makeDocumentMetadata(std::nullopt, "x");
    EXPECT_EQ(m.fileName, "Untitled");
    EXPECT_FALSE(m.fileURL.has_value());
    EXPECT_FALSE(m.modifiedDate.has_value());
    EXPECT_FALSE(m.fileSize.has_value());
}

TEST(DocumentMetadata, FileFactsComeFromTheDisk)
{
    sorvane::test::TempDir dir;
    const auto file = dir.write("Notes on Trip.md", "# Trip\n\nDay one.\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The text differs from the file to show where a fact comes from: the size stays at the 17
    // bytes on disk, while the 6 words, "#" included, are those of the argument. The file itself
    // has 4.
    const auto m = makeDocumentMetadata(file, "# Trip\n\nchanged in the editor");
    EXPECT_EQ(m.fileName, "Notes on Trip.md");
    EXPECT_EQ(m.fileURL, file);
    EXPECT_EQ(m.fileSize, std::optional<std::int64_t>(17));
    ASSERT_TRUE(m.modifiedDate.has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(m.modifiedDate->time_since_epoch()).count(),
              info.st_mtim.tv_sec);
    EXPECT_EQ(m.wordCount, 6);  // counted from the text given, not the file

    // Once the file is gone, the name still comes from the path and the counts from the text; the
    // disk facts become empty, not zero.
    std::filesystem::remove(file);
    const auto gone = makeDocumentMetadata(file, "# Trip");
    EXPECT_EQ(gone.fileName, "Notes on Trip.md");
    EXPECT_EQ(gone.wordCount, 2);
    EXPECT_FALSE(gone.modifiedDate.has_value());
    EXPECT_FALSE(gone.fileSize.has_value());
}

struct FileDateCase {
    const char* name;
    std::int64_t seconds;  // since 1970, as set on the file
};

// Dates a file system may hold: before 1970, past 2038, and past 2262, the
// latest a clock time point holds (ext4 keeps times to 2446).
TEST(DocumentMetadata, ModifiedDateFarFromNowIsShownRightOrNotAtAll)
{
    const FileDateCase cases[] = {
        {"1920", -1'577'923'200}, {"1970", 0}, {"2040", 2'208'988'800},
        {"2300", 10'413'792'000}, {"2446", 15'032'385'535},
    };
    sorvane::test::TempDir dir;
    const auto file = dir.write("dated.md", "x");
    // Signed 64-bit nanoseconds run out in April 2262, at about 9.22 billion seconds, so the start
    // of that year is a round limit just below. The year 2300 lies at 10.4 billion and must give
    // no date instead of a wrapped one.
    const std::chrono::sys_seconds latestHeld = std::chrono::sys_days(std::chrono::year(2262) / 1 / 1);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The first entry is the access time, the second the modification time that is read back
        // below.
        const timespec times[2] = {{entry.seconds, 0}, {entry.seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);  // the file system may have clamped the date
        const std::chrono::sys_seconds stored{std::chrono::seconds(info.st_mtim.tv_sec)};
        const auto m = makeDocumentMetadata(file, "x");
        EXPECT_EQ(m.fileSize, std::optional<std::int64_t>(1));
        // Both sides count whole seconds, so the comparison cannot overflow. The stored date picks
        // the branch, because a clamped 2446 may land below the limit.
        if (stored < latestHeld) {
            ASSERT_TRUE(m.modifiedDate.has_value());
            EXPECT_EQ(*m.modifiedDate, stored);
        } else {
            EXPECT_FALSE(m.modifiedDate.has_value());
        }
    }
}

TEST(DocumentMetadata, EqualWhenEveryFieldIsEqual)
{
    EXPECT_EQ(makeDocumentMetadata(std::nullopt, "a b"), makeDocumentMetadata(std::nullopt, "a b"));
    EXPECT_NE(makeDocumentMetadata(std::nullopt, "a b"), makeDocumentMetadata(std::nullopt, "a b c"));
    EXPECT_EQ(sorvane::panels::DocumentMetadata{}.fileName, "");
}

}  // namespace
