/*
 * Checks the text the inspector shows, from single formatters up to finished rows. Document
 * metadata goes in with a format that names the home folder, locale and time zone, and sections of
 * labelled rows come out, with a row left out when its value is missing. Most tests pass these
 * settings explicitly so the results don't follow the machine's own. The last test does the
 * reverse and changes the process locale, which it has to put back.
 */
#include "panels/core/InspectorContent.h"
#include "panels/core/InspectorFormatting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <clocale>
#include <string>
#include <vector>

namespace {

using namespace sorvane::panels;
using namespace std::chrono_literals;

struct PathCase {
    const char* name;
    const char* path;
    const char* home;
    const char* shown;
};

class DisplayPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(DisplayPathTest, ShortensOnlyInsideHome) {
    EXPECT_EQ(displayPath(GetParam().path, GetParam().home), GetParam().shown);
}

// Home has to match as whole path components. A bare prefix test would turn /home/anabel/a.md into
// "~bel/a.md". The home folder itself stays unshortened, and neither "/" nor an empty home
// shortens a path.
INSTANTIATE_TEST_SUITE_P(
    Paths, DisplayPathTest,
    testing::Values(PathCase{"InsideHome", "/home/ana/Notes/a.md", "/home/ana", "~/Notes/a.md"},
                    PathCase{"HomeItself", "/home/ana", "/home/ana", "/home/ana"},
                    PathCase{"HomeWithTrailingSlash", "/home/ana/a.md", "/home/ana/", "~/a.md"},
                    PathCase{"SiblingSharingThePrefix", "/home/anabel/a.md", "/home/ana", "/home/anabel/a.md"},
                    PathCase{"OtherVolume", "/media/usb/a.md", "/home/ana", "/media/usb/a.md"},
                    PathCase{"DotSegmentsAreResolvedFirst", "/home/ana/x/../y/./a.md", "/home/ana", "~/y/a.md"},
                    PathCase{"RootAsHomeShortensNothing", "/etc/a.md", "/", "/etc/a.md"},
                    PathCase{"NoHome", "/home/ana/a.md", "", "/home/ana/a.md"}),
    [](const auto& info) { return info.param.name; });

struct ByteCase {
    std::int64_t bytes;
    const char* locale;
    const char* text;
};

TEST(FormatByteCount, FileStyleUnitsOfAThousand) {
    // Kilobytes have no decimals, megabytes at most one and gigabytes at most two, with trailing
    // zeros dropped: 1,234,567 bytes give 1.2 MB and 2,000,000 give 2 MB. Rounding comes before
    // the final choice of unit, so 999,499 stays at 999 KB while 999,500 moves up.
    const ByteCase cases[] = {
        {0, "en_US", "Zero KB"},
        {1, "en_US", "1 byte"},
        {999, "en_US", "999 bytes"},
        {1000, "en_US", "1 KB"},
        {1499, "en_US", "1 KB"},
        {999'499, "en_US", "999 KB"},
        // Rounds up into the next unit rather than reading "1000 KB".
        {999'500, "en_US", "1 MB"},
        {1'234'567, "en_US", "1.2 MB"},
        {2'000'000, "en_US", "2 MB"},
        {1'234'567'890, "en_US", "1.23 GB"},
        {5'000'000'000'000, "en_US", "5 TB"},
        {1'234'567, "de_DE.UTF-8", "1,2 MB"},
    };
    // The locale is printed too, because 1,234,567 appears under two of them.
    for (const auto& c : cases) EXPECT_EQ(formatByteCount(c.bytes, c.locale), c.text) << c.bytes << " " << c.locale;
}

TEST(FormatWholeNumber, UsesTheLocalesGrouping) {
    // Locale names are accepted both with and without a codeset suffix such as ".UTF-8".
    EXPECT_EQ(formatWholeNumber(12345, "en_US"), "12,345");
    EXPECT_EQ(formatWholeNumber(12345, "de_DE.UTF-8"), "12.345");
    EXPECT_EQ(formatWholeNumber(1234567, "fr_FR"), "1\u202F234\u202F567");
    EXPECT_EQ(formatWholeNumber(0, "de_DE"), "0");
}

TEST(FormatModifiedDate, FollowsTheLocalesOrderAndHourCycle) {
    // 2024-03-05 14:07:30 UTC.
    const std::chrono::system_clock::time_point date{1709647650s};
    // The seconds are dropped, and the space before PM is U+202F, not a plain one.
    EXPECT_EQ(formatModifiedDate(date, "en_US", "UTC"), "Mar 5, 2024, 2:07\u202FPM");
    EXPECT_EQ(formatModifiedDate(date, "en_GB", "UTC"), "5 Mar 2024, 14:07");
    EXPECT_EQ(formatModifiedDate(date, "de_DE.UTF-8", "UTC"), "5. März 2024, 14:07");
    // Tokyo is nine hours ahead of UTC, so 14:07 becomes 23:07 on the same day.
    EXPECT_EQ(formatModifiedDate(date, "en_US", "Asia/Tokyo"), "Mar 5, 2024, 11:07\u202FPM");
}

std::vector<std::string> labels(const std::vector<InspectorRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.label);
    return out;
}

// Fixed settings for the row tests: home folder, locale and time zone.
const InspectorFormat kFormat{"/home/ana", "en_US", "UTC"};

TEST(InspectorContent, UntitledDocumentHasNoPathSizeOrDate) {
    // No URL, size or date is set, so those rows are missing instead of blank, and the section for
    // the date is gone as well. The sections are counted before they are indexed.
    DocumentMetadata metadata;
    metadata.fileName = "Untitled";
    metadata.wordCount = 12345;
    const auto sections = inspectorDocumentSections(metadata, kFormat);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(labels(sections[0]), (std::vector<std::string>{"File Name", "Document Type"}));
    EXPECT_EQ(sections[0][0].value, "Untitled");
    EXPECT_EQ(sections[0][1].value, "Markdown Document");
    EXPECT_EQ(labels(sections[1]), (std::vector<std::string>{"Words", "Characters", "Lines"}));
    EXPECT_EQ(sections[1][0].value, "12,345");
    EXPECT_EQ(labels(sections[2]), (std::vector<std::string>{"Headings", "Links", "Images"}));
}

TEST(InspectorContent, FileUnderHomeShowsShortPathSizeAndDate) {
    DocumentMetadata metadata;
    metadata.fileName = "a.md";
    metadata.fileURL = "/home/ana/Notes/a.md";
    // Zero is a known size and still gets its row, "Zero KB". An unset size gives no row.
    metadata.fileSize = 0;
    metadata.modifiedDate = std::chrono::system_clock::time_point{1709647650s};
    const auto sections = inspectorDocumentSections(metadata, kFormat);
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(labels(sections[0]), (std::vector<std::string>{"File Name", "Full Path", "Document Type", "File Size"}));
    // The path row carries both forms: the short one as its value and the unshortened one in
    // fullPath.
    const auto& path = sections[0][1];
    EXPECT_EQ(path.kind, InspectorRow::Kind::path);
    EXPECT_EQ(path.value, "~/Notes/a.md");
    EXPECT_EQ(path.fullPath, "/home/ana/Notes/a.md");
    EXPECT_EQ(sections[0][3].value, "Zero KB");
    EXPECT_EQ(labels(sections[3]), (std::vector<std::string>{"Modified"}));
    EXPECT_EQ(sections[3][0].value, "Mar 5, 2024, 2:07\u202FPM");
}

// File names on Linux are bytes: one written in another encoding is shown
// with replacement characters, never handed on as broken UTF-8.
TEST(InspectorContent, ANameThatIsNotUtf8IsShownRepaired) {
    // The byte E9 followed by an ASCII character is not valid UTF-8, so each one becomes a single
    // U+FFFD. A \x escape takes in every hex digit that follows, so changing the next letter to
    // one from a to f would change the byte.
    const std::filesystem::path file = "/srv/d\xe9r/caf\xe9.md";
    auto metadata = makeDocumentMetadata(file, "# Body\n");
    const auto sections = inspectorDocumentSections(metadata, kFormat);
    ASSERT_GE(sections[0].size(), 2u);
    EXPECT_EQ(sections[0][0].value, "caf\uFFFD.md");
    // The file lies outside the home folder, so the shown path and the full path are the same.
    EXPECT_EQ(sections[0][1].value, "/srv/d\uFFFDr/caf\uFFFD.md");
    EXPECT_EQ(sections[0][1].fullPath, "/srv/d\uFFFDr/caf\uFFFD.md");
    // The file itself keeps its own name.
    EXPECT_EQ(metadata.fileURL, file);
}

TEST(InspectorContent, PropertiesKeepTheBlocksOrder) {
    // "zeta" stands before "alpha" so that sorted keys would fail the test. The list under tags is
    // joined into one value, "a, b".
    const auto metadata = makeDocumentMetadata(std::nullopt, "---\nzeta: 1\nalpha: two\ntags:\n  - a\n  - b\n---\nBody");
    const auto rows = inspectorPropertyRows(metadata);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"zeta", "alpha", "tags"}));
    EXPECT_EQ(rows[2].value, "a, b");
    // A document without front matter gives no property rows.
    EXPECT_TRUE(inspectorPropertyRows(makeDocumentMetadata(std::nullopt, "# Plain")).empty());
}

}  // namespace

namespace {

using namespace sorvane::panels;
using namespace std::chrono_literals;

// Without a name the formatters follow the process's locale, category by
// category, as a desktop session under de_DE.UTF-8 sets it.
TEST(InspectorFormatting, FollowsTheProcessLocaleWhenNoneIsGiven) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the old names are
    // copied before anything is changed.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    const std::string time = std::setlocale(LC_TIME, nullptr);
    // A failed setlocale returns null and changes nothing, so skipping here leaves the process as
    // it was.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(formatWholeNumber(12345), "12.345");
    EXPECT_EQ(formatByteCount(1'234'567), "1,2 MB");
    // Numbers have already followed LC_NUMERIC by this point. LC_TIME is set separately because
    // the date takes its form from that category.
    std::setlocale(LC_TIME, "de_DE.UTF-8");
    EXPECT_EQ(formatModifiedDate(std::chrono::system_clock::time_point{1709647650s}, {}, "UTC"), "5. März 2024, 14:07");
    // The locale belongs to the whole process, so later tests in the same run would see German
    // settings if it were not restored.
    std::setlocale(LC_NUMERIC, numeric.c_str());
    std::setlocale(LC_TIME, time.c_str());
    EXPECT_EQ(formatWholeNumber(12345, "en_US"), "12,345");
}

}  // namespace
