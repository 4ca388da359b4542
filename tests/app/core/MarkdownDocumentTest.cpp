#include "app/core/FileUrls.h"
#include "app/core/MarkdownDocument.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::app {
namespace {

using Kind = MarkdownDocumentError::Kind;

struct DataCase {
    const char* name;
    std::string bytes;
    bool opens;
    std::string text;
};

class MarkdownDocumentDataTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(MarkdownDocumentDataTest, decodesStrictUtf8) {
    const DataCase& c = GetParam();
    MarkdownDocument document;
    document.replaceMarkdown("previous");
    const MarkdownDocumentStatus status = document.readFromData(c.bytes);
    if (c.opens) {
        ASSERT_TRUE(succeeded(status));
        EXPECT_EQ(document.markdown(), c.text);
    } else {
        ASSERT_FALSE(succeeded(status));
        EXPECT_EQ(std::get<MarkdownDocumentError>(status).kind, Kind::corruptFile);
        EXPECT_EQ(document.markdown(), "previous");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownDocumentDataTest,
    ::testing::Values(
        DataCase{"plain", "# Title\n", true, "# Title\n"},
        DataCase{"empty", "", true, ""},
        // Front matter and the first heading must start the text.
        DataCase{"byteOrderMarkDropped", "\xEF\xBB\xBF---\ntitle: a\n---\n", true, "---\ntitle: a\n---\n"},
        DataCase{"onlyOneByteOrderMarkDropped", "\xEF\xBB\xBF\xEF\xBB\xBFx", true, "\xEF\xBB\xBFx"},
        DataCase{"byteOrderMarkInsideKept", "a\xEF\xBB\xBF", true, "a\xEF\xBB\xBF"},
        DataCase{"nulKept", std::string("a\0b", 3), true, std::string("a\0b", 3)},
        DataCase{"chinese", "中文标题", true, "中文标题"},
        DataCase{"latin1", "caf\xE9\n", false, ""},
        DataCase{"overlong", "\xC0\xAF", false, ""},
        DataCase{"surrogate", "\xED\xA0\x80", false, ""},
        DataCase{"truncatedSequence", "ab\xE4\xB8", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownDocumentTest, corruptFileKeepsAFolderDocumentAFolder) {
    test::TempDir dir;
    MarkdownDocument document;
    ASSERT_TRUE(succeeded(document.readFromURL(dir.path())));
    EXPECT_FALSE(succeeded(document.readFromData("\xFF")));
    EXPECT_EQ(document.folderURL(), standardizedFileURL(dir.path()));
}

TEST(MarkdownDocumentTest, fileReadAfterFolderClearsTheFolder) {
    test::TempDir dir;
    const auto file = dir.write("a.md", "text");
    MarkdownDocument document;
    ASSERT_TRUE(succeeded(document.readFromURL(dir.path())));
    ASSERT_TRUE(succeeded(document.readFromURL(file)));
    EXPECT_EQ(document.folderURL(), std::nullopt);
    EXPECT_EQ(document.markdown(), "text");
}

TEST(MarkdownDocumentTest, folderGivesEmptyTextAndTheStandardizedFolder) {
    test::TempDir dir;
    dir.write("notes/sub/a.md", "x");
    MarkdownDocument document;
    document.replaceMarkdown("old");
    ASSERT_TRUE(succeeded(document.readFromURL(dir.path() / "notes/./sub/../")));
    EXPECT_EQ(document.markdown(), "");
    EXPECT_EQ(document.folderURL(), dir.path() / "notes");
}

TEST(MarkdownDocumentTest, missingFilePassesTheReadErrorOn) {
    test::TempDir dir;
    MarkdownDocument document;
    const MarkdownDocumentStatus status = document.readFromURL(dir / "missing.md");
    ASSERT_FALSE(succeeded(status));
    const auto& error = std::get<MarkdownDocumentError>(status);
    EXPECT_EQ(error.kind, Kind::readFailed);
    EXPECT_EQ(error.cause.kind, platform::FileErrorKind::notFound);
    EXPECT_EQ(error.message(), error.cause.message);
}

TEST(MarkdownDocumentTest, unreadableFilePassesTheReadErrorOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::TempDir dir;
    const auto file = dir.write("locked.md", "secret");
    ::chmod(file.c_str(), 0);
    MarkdownDocument document;
    const MarkdownDocumentStatus status = document.readFromURL(file);
    ASSERT_FALSE(succeeded(status));
    EXPECT_EQ(std::get<MarkdownDocumentError>(status).cause.kind, platform::FileErrorKind::permissionDenied);
}

TEST(MarkdownDocumentTest, openSetsTheFileUrlOnlyOnSuccess) {
    test::TempDir dir;
    const auto good = dir.write("a.md", "\xEF\xBB\xBFhi");
    const auto bad = dir.write("b.md", "\xFE\xFF");

    auto opened = MarkdownDocument::open(good);
    ASSERT_EQ(opened.index(), 0u);
    const auto& document = *std::get<0>(opened);
    EXPECT_EQ(document.markdown(), "hi");
    EXPECT_EQ(document.fileURL(), good);

    auto failed = MarkdownDocument::open(bad);
    ASSERT_EQ(failed.index(), 1u);
    EXPECT_EQ(std::get<1>(failed), MarkdownDocumentError::corruptFile());
    EXPECT_EQ(std::get<1>(failed).message(), "The file couldn’t be opened because it isn’t in the correct format.");
}

TEST(MarkdownDocumentTest, sharingOnlyForAFileOnDisk) {
    test::TempDir dir;
    const auto file = dir.write("a.md", "x");

    MarkdownDocument untitled;
    EXPECT_FALSE(untitled.allowsDocumentSharing());

    auto folder = MarkdownDocument::open(dir.path());
    EXPECT_FALSE(std::get<0>(folder)->allowsDocumentSharing());

    auto document = MarkdownDocument::open(file);
    EXPECT_TRUE(std::get<0>(document)->allowsDocumentSharing());
}

TEST(MarkdownDocumentTest, replaceContentsMovesTheFileAndReplaceMarkdownKeepsIt) {
    MarkdownDocument document;
    document.replaceContents("one", "/notes/one.md");
    document.replaceMarkdown("two");
    EXPECT_EQ(document.markdown(), "two");
    EXPECT_EQ(document.fileURL(), std::filesystem::path("/notes/one.md"));
}

TEST(MarkdownDocumentTest, neverProducesDataToWrite) {
    MarkdownDocument document;
    EXPECT_EQ(document.dataOfType().kind, Kind::writeNoPermission);
}

struct InsideCase {
    const char* url;
    const char* container;
    bool inside;
};

class UrlIsSameOrInsideTest : public ::testing::TestWithParam<InsideCase> {};

TEST_P(UrlIsSameOrInsideTest, comparesStandardizedPaths) {
    EXPECT_EQ(urlIsSameOrInside(GetParam().url, GetParam().container), GetParam().inside)
        << GetParam().url << " in " << GetParam().container;
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlIsSameOrInsideTest,
                         ::testing::Values(InsideCase{"/a/b", "/a", true},
                                           InsideCase{"/a/bc", "/a/b", false},
                                           InsideCase{"/a/b", "/a/b", true},
                                           InsideCase{"/a/b/", "/a/b", true},
                                           InsideCase{"/a/b/../c", "/a/b", false},
                                           InsideCase{"/a/./b/c", "/a/b/", true},
                                           InsideCase{"/A/b", "/a", false},
                                           InsideCase{"/x", "/", true},
                                           InsideCase{"/a", "/a/b", false}));

TEST(UrlIsDirectoryTest, onlyExistingDirectories) {
    test::TempDir dir;
    const auto file = dir.write("f.md", "");
    EXPECT_TRUE(urlIsDirectory(dir.path()));
    EXPECT_FALSE(urlIsDirectory(file));
    EXPECT_FALSE(urlIsDirectory(dir / "missing"));
}

}  // namespace
}  // namespace sorvane::app
