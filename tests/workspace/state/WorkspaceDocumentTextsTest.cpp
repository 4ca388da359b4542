#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceTextFormats.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSep = "\u3000\u00B7\u3000";

// 2026-09-05 12:00:00 UTC.
const LibraryDate kDate = LibraryDate(std::chrono::seconds(1788609600));

std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

WorkspaceDocument libraryDocument(WorkspaceMedia kind, std::string markdown, std::optional<LibraryDate> modified,
                                  std::optional<std::int64_t> bytes)
{
    return WorkspaceDocument{.id = "notes/a.md",
                             .title = "a",
                             .path = "notes/a.md",
                             .kind = kind,
                             .symbol = std::string(symbolName(kind)),
                             .markdown = std::move(markdown),
                             .fileURL = fs::path("/lib/notes/a.md"),
                             .modified = modified,
                             .byteCount = bytes};
}

struct LocaleTexts {
    const char* locale;
    const char* mediumDate;
    const char* shortDate;
};

class WorkspaceDocumentTextsTest : public ::testing::TestWithParam<LocaleTexts> {
protected:
    void SetUp() override
    {
        previous_ = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(GetParam().locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    }
    void TearDown() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

private:
    icu::Locale previous_;
};

TEST_P(WorkspaceDocumentTextsTest, FormattedDatesAndSizesFollowTheLocale)
{
    EXPECT_EQ(mediumDateText(kDate), GetParam().mediumDate);
    EXPECT_EQ(shortDateText(kDate), GetParam().shortDate);
    EXPECT_EQ(formattedByteCount(10485761), "10.5\u00A0MB");
    EXPECT_EQ(formattedByteCount(1234), "1.2\u00A0kB");
    EXPECT_EQ(formattedByteCount(12), "12 bytes");
}

TEST_P(WorkspaceDocumentTextsTest, ReaderLineAndInformationTextCases)
{
    const std::string medium = GetParam().mediumDate;
    struct Case {
        const char* name;
        WorkspaceDocument document;
        std::string readerLine;
        std::string infoText;
    };
    const Case cases[] = {
        {"emptyDocumentIsASample", WorkspaceDocument::empty(), "2026 年 9 月 5 日" + kSep + "预计阅读 6 分钟",
         "\n示例文档 · 只读预览\n"},
        {"sample", WorkspaceDocument::samples()[0], "2026 年 9 月 5 日" + kSep + "预计阅读 6 分钟",
         "把 AI 变成世界级设计师\n示例文档 · 只读预览\n内容与营销 / 参考资料"},
        {"emptyTextNoFacts", libraryDocument(WorkspaceMedia::document, "", std::nullopt, std::nullopt), "",
         "a\n本机文件 · 只读预览\nnotes/a.md\n字符数：0"},
        {"documentWithEverything", libraryDocument(WorkspaceMedia::document, "héllo", kDate, 1234),
         medium + kSep + "预计阅读 1 分钟" + kSep + "1.2\u00A0kB",
         "a\n本机文件 · 只读预览\nnotes/a.md\n修改时间：" + medium + "\n大小：1.2\u00A0kB\n字符数：5"},
        {"imageHasNoReadingTimeOrCharacters", libraryDocument(WorkspaceMedia::image, "", kDate, 1234),
         medium + kSep + "1.2\u00A0kB", "a\n本机文件 · 只读预览\nnotes/a.md\n修改时间：" + medium + "\n大小：1.2\u00A0kB"},
        {"sizeOnly", libraryDocument(WorkspaceMedia::video, "", std::nullopt, 12), "12 bytes",
         "a\n本机文件 · 只读预览\nnotes/a.md\n大小：12 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.document.readerMetaLine(), c.readerLine);
        EXPECT_EQ(c.document.infoText(), c.infoText);
    }
}

TEST_P(WorkspaceDocumentTextsTest, ReadingTimeIsCharactersOverFourHundredRoundedUp)
{
    struct Case {
        std::string markdown;
        const char* minutes;
    };
    const Case cases[] = {
        {"a", "1"},
        {repeated("a", 400), "1"},
        {repeated("a", 401), "2"},
        {repeated("a", 4000), "10"},
        // Characters are what a reader sees: a letter with a combining accent is one.
        {repeated("e\u0301", 401), "2"},
        {repeated("字", 800), "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown.size());
        const auto document = libraryDocument(WorkspaceMedia::document, c.markdown, std::nullopt, std::nullopt);
        EXPECT_EQ(document.readerMetaLine(), std::string("预计阅读 ") + c.minutes + " 分钟");
    }
}

TEST_P(WorkspaceDocumentTextsTest, ListDetailCases)
{
    const auto video = WorkspaceDocument::samples()[7];
    const auto text = WorkspaceDocument::samples()[0];
    const auto dated = libraryDocument(WorkspaceMedia::document, "", kDate, 10);
    const auto undated = libraryDocument(WorkspaceMedia::document, "", std::nullopt, 10);
    EXPECT_EQ(text.listDetail(true), "内容与营销 / 参考资料");
    EXPECT_EQ(text.listDetail(false), "内容与营销 / 参考资料" + kSep + "正文与概述相关");
    EXPECT_EQ(video.listDetail(false), "设计与 UI / 演示" + kSep + "命中 02:14");
    EXPECT_EQ(dated.listDetail(false), "notes/a.md" + kSep + GetParam().shortDate);
    EXPECT_EQ(dated.listDetail(true), "notes/a.md" + kSep + GetParam().shortDate);
    EXPECT_EQ(undated.listDetail(false), "notes/a.md");
}

INSTANTIATE_TEST_SUITE_P(Locales, WorkspaceDocumentTextsTest,
                         ::testing::Values(LocaleTexts{"zh_CN", "2026年9月5日", "2026/9/5"},
                                           LocaleTexts{"en_US", "Sep 5, 2026", "9/5/26"}),
                         [](const auto& info) { return std::string(info.param.locale); });

TEST(WorkspaceLeadingTitleTest, TheLeadingTitleHeadingAndOneEmptyLineAfterItGo)
{
    struct Case {
        const char* name;
        std::string markdown;
        std::string title;
        std::string expected;
    };
    const Case cases[] = {
        {"blankLinesBeforeTheTitle", "\n\n# Title\n\nBody", "Title", "Body"},
        {"onlyOneEmptyLineGoes", "# Title\n\n\nBody", "Title", "\nBody"},
        {"noEmptyLineAfter", "# Title\nBody", "Title", "Body"},
        {"spacesAndTabsAroundBoth", " \t# \u3000Title \t\n\nBody", "\tTitle ", "Body"},
        {"titleOnly", "# Title", "Title", ""},
        {"secondLevelHeading", "## Title\n\nBody", "Title", "## Title\n\nBody"},
        {"noSpaceAfterTheSign", "#Title\n\nBody", "Title", "#Title\n\nBody"},
        {"anotherTitle", "# Other\n\nBody", "Title", "# Other\n\nBody"},
        {"caseDiffers", "# title\n\nBody", "Title", "# title\n\nBody"},
        {"titleAfterOtherText", "Intro\n# Title\n\nBody", "Title", "Intro\n# Title\n\nBody"},
        {"windowsLineEnds", "# Title\r\n\r\nBody", "Title", "# Title\r\n\r\nBody"},
        {"emptyHeadingText", "# \n\nBody", "", "# \n\nBody"},
        {"allBlank", "\n \n", "Title", "\n \n"},
        {"empty", "", "Title", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(markdownRemovingLeadingTitle(c.markdown, c.title), c.expected);
    }
}

}  // namespace
}  // namespace sorvane::workspace
