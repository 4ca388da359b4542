/*
 * Checks how pasted pictures are written beside a Markdown document, using real files in a
 * temporary folder. The document's path gives the picture folder, the entries in it give the next
 * number, and the bytes are then created under that number without replacing a file already there.
 * Most tests call the plain writeDocumentPicture. One calls the version in detail, whose hook runs
 * between choosing a name and creating the file, so a race can be staged on one thread.
 */
#include "preview/core/DocumentPictures.h"
#include "preview/core/detail/DocumentPictureWriting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane::preview;
using sorvane::test::readFile;
using sorvane::test::TempDir;

namespace {

TEST(PictureFolder, DropsOnlyTheLastExtension) {
    EXPECT_EQ(pictureFolder("/Users/ann/Notes/Trip.md"), "/Users/ann/Notes/Trip-pictures");
    EXPECT_EQ(pictureFolder("/n/README"), "/n/README-pictures");
    EXPECT_EQ(pictureFolder("/n/a.b.md"), "/n/a.b-pictures");
    // The leading dot belongs to the name, so only ".md" is cut and the folder stays hidden like
    // its document.
    EXPECT_EQ(pictureFolder("/n/.notes.md"), "/n/.notes-pictures");
}

TEST(DocumentPicture, FirstPasteCreatesTheFolderAndNumberOne) {
    TempDir dir;
    auto written = writeDocumentPicture("\x89PNG one", dir / "Trip.md");
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written.value(), dir / "Trip-pictures" / "1.png");
    // These bytes are no complete PNG: the writer stores what it is given and does not check the
    // format.
    EXPECT_EQ(readFile(written.value()), "\x89PNG one");

    auto second = writeDocumentPicture("two", dir / "Trip.md");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value().filename(), "2.png");
}

struct NumberingCase {
    const char* name;
    // A trailing slash makes an entry a folder instead of a file. Folders take up numbers too, so
    // "12/" leads to 13.png.
    std::vector<std::string> entries;
    std::string expected;
};

class PictureNumbering : public testing::TestWithParam<NumberingCase> {};

// The number comes from the largest entry, not from the first gap: 1, 2, 10 and 007 give 11,
// although 3 is free. Names that are not all digits before the last extension count for nothing,
// nor does 9223372036854775808, which is one too large for a signed 64-bit number.
TEST_P(PictureNumbering, OneAboveTheLargestNumberedEntry) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Trip-pictures");
    for (const auto& entry : GetParam().entries) {
        if (entry.ends_with("/"))
            std::filesystem::create_directory(dir / "Trip-pictures" / entry);
        else
            dir.write("Trip-pictures/" + entry, "old");
    }
    auto written = writeDocumentPicture("new", dir / "Trip.md");
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written.value().filename(), GetParam().expected);
    // Numbering must leave the earlier entries as they were, so their contents are read again.
    for (const auto& entry : GetParam().entries) {
        if (!entry.ends_with("/")) {
            EXPECT_EQ(readFile(dir / "Trip-pictures" / entry), "old") << entry;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , PictureNumbering,
    testing::Values(NumberingCase{"EmptyFolder", {}, "1.png"},
                    NumberingCase{"MixedEntries", {"1.png", "2.jpg", "10.png", "007.png", "cover.png"}, "11.png"},
                    NumberingCase{"OtherExtensionCounts", {"7.jpg"}, "8.png"},
                    NumberingCase{"LeadingZerosCount", {"0099.gif"}, "100.png"},
                    NumberingCase{"FolderCounts", {"12/"}, "13.png"},
                    NumberingCase{"NoExtension", {"5"}, "6.png"},
                    NumberingCase{"NotWhollyDigits", {"3a.png", "4 .png", " 5.png", "-6.png", "+7.png"}, "1.png"},
                    NumberingCase{"BeyondSixtyFourBits", {"9223372036854775808.png", "4.png"}, "5.png"},
                    NumberingCase{"OnlyLastExtensionRemoved", {"8.png.bak", "2.png"}, "3.png"}),
    [](const auto& info) { return info.param.name; });

TEST(DocumentPicture, NeverReplacesAFileThatAppearsAfterNumbering) {
    TempDir dir;
    dir.write("Trip-pictures/1.png", "first");
    int hooks = 0;
    // Another writer takes 2.png (twice: 2 and then 3) between our listing
    // and our create.
    auto written = detail::writeDocumentPicture("mine", dir / "Trip.md", [&](const std::filesystem::path& chosen) {
        // The first call sees 2.png and the second 3.png. The third call writes nothing, so 4.png
        // is still free when the picture is created.
        if (hooks++ < 2) dir.write("Trip-pictures/" + chosen.filename().string(), "theirs");
    });
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written.value().filename(), "4.png");
    EXPECT_EQ(readFile(dir / "Trip-pictures/2.png"), "theirs");
    EXPECT_EQ(readFile(dir / "Trip-pictures/3.png"), "theirs");
    EXPECT_EQ(readFile(written.value()), "mine");
}

TEST(DocumentPicture, LargestPossibleNumberEndsWithAnError) {
    TempDir dir;
    // This is the largest signed 64-bit number. It still parses, so it counts as the maximum, but
    // adding one would overflow.
    dir.write("Trip-pictures/9223372036854775807.png", "last");
    auto written = writeDocumentPicture("new", dir / "Trip.md");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.empty());
    // The failed write must not leave an empty or partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Trip-pictures"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(DocumentPicture, UnwritableFolderFailsWithTheFileSystemsError) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    TempDir dir;
    std::filesystem::create_directory(dir / "Trip-pictures");
    ::chmod((dir / "Trip-pictures").c_str(), 0500);
    // Mode 0500 lets the folder be listed but not added to. It is lifted right after this call
    // because a failing ASSERT leaves the test at once.
    auto written = writeDocumentPicture("new", dir / "Trip.md");
    ::chmod((dir / "Trip-pictures").c_str(), 0700);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, sorvane::platform::FileErrorKind::permissionDenied);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "Trip-pictures"));
}

TEST(DocumentPicture, FolderInTheWayFailsWithTheFileSystemsError) {
    TempDir dir;
    dir.write("Trip-pictures", "a file where the folder should be");
    auto written = writeDocumentPicture("new", dir / "Trip.md");
    ASSERT_FALSE(written);
    EXPECT_EQ(readFile(dir / "Trip-pictures"), "a file where the folder should be");
}

}  // namespace
