#include "workspace/summaries/SummaryImportParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sorvane::workspace {
namespace {

struct FrontMatterCase {
    const char* name;
    std::string text;  // lines end in LF
    std::optional<ImportedSummary> expected;
};

ImportedSummary summary(const char* text) { return {text, SummaryOrigin::frontmatterSummary}; }
ImportedSummary description(const char* text) { return {text, SummaryOrigin::frontmatterDescription}; }

std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string withCr(std::string text)
{
    for (char& c : text) {
        if (c == '\n') c = '\r';
    }
    return text;
}

class FrontMatterTest : public testing::TestWithParam<FrontMatterCase> {};

TEST_P(FrontMatterTest, FindsTheAuthorsSummary)
{
    EXPECT_EQ(SummaryImportParser::frontMatterSummary(GetParam().text), GetParam().expected);
}

// Windows and classic Mac line ends split lines just as line feeds do.
TEST_P(FrontMatterTest, SameWithCrLfAndCr)
{
    EXPECT_EQ(SummaryImportParser::frontMatterSummary(withCrLf(GetParam().text)), GetParam().expected);
    EXPECT_EQ(SummaryImportParser::frontMatterSummary(withCr(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontMatterTest,
    testing::Values(
        FrontMatterCase{"doubleQuotedWithEscapes", "---\nsummary: \"A  quoted \\\"word\\\" here\"\n---\nBody\n",
                        summary("A quoted \"word\" here")},
        FrontMatterCase{"escapedBackslash", "---\nsummary: \"C:\\\\notes\"\n---\n", summary("C:\\notes")},
        FrontMatterCase{"singleQuoted", "---\nsummary: 'it''s here'\n---\n", summary("it's here")},
        FrontMatterCase{"loneQuote", "---\nsummary: \"\n---\n", summary("\"")},
        FrontMatterCase{"emptySummaryFallsToDescription", "---\nsummary:\ndescription: 关于计划的说明\n---\n",
                        description("关于计划的说明")},
        FrontMatterCase{"blankQuotedSummary", "---\nsummary: \"  \"\ndescription: d\n---\n", description("d")},
        FrontMatterCase{"foldedBlock", "---\nsummary: >\n  first line\n  second line\ntitle: T\n---\n",
                        summary("first line second line")},
        FrontMatterCase{"literalBlock", "---\nsummary: |\n  first line\n  second line\n---\n",
                        summary("first line second line")},
        FrontMatterCase{"blockEndsAtNextKey", "---\nsummary: |\n\n  inner: not a key\n\nlater: x\n---\n",
                        summary("inner: not a key")},
        FrontMatterCase{"capitalKeyIsOtherField", "---\nSummary: not this\n---\n", std::nullopt},
        FrontMatterCase{"spaceBeforeColon", "---\nsummary : not a field\n---\n", std::nullopt},
        FrontMatterCase{"indentedLineIsNoField", "---\nmeta:\n  summary: nested\n---\n", std::nullopt},
        FrontMatterCase{"laterFieldWins", "---\nsummary: one\nsummary: two\n---\n", summary("two")},
        FrontMatterCase{"dotsOpenAndClose", "...\nsummary: dots\n...\n", summary("dots")},
        FrontMatterCase{"byteOrderMark", "\xEF\xBB\xBF---\nsummary: marked\n---\n", summary("marked")},
        FrontMatterCase{"delimitersTrimmed", "---  \nsummary: s\n  ---\n", summary("s")},
        FrontMatterCase{"noClosingLine", "---\nsummary: never closed\nbody\n", std::nullopt},
        FrontMatterCase{"notAtStart", "\n---\nsummary: late\n---\n", std::nullopt},
        FrontMatterCase{"oneLine", "---", std::nullopt},
        FrontMatterCase{"noFields", "---\n---\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SidecarSummaryTest, CollapsesWhiteSpace)
{
    EXPECT_EQ(SummaryImportParser::sidecarSummary("  first line\n\nsecond\tline \n"),
              (ImportedSummary{"first line second line", SummaryOrigin::sidecarFile}));
    // U+3000 (ideographic space) is white space too.
    EXPECT_EQ(SummaryImportParser::sidecarSummary("甲\xE3\x80\x80乙\r\n"), (ImportedSummary{"甲 乙", SummaryOrigin::sidecarFile}));
    EXPECT_EQ(SummaryImportParser::sidecarSummary(" \n \r\n\t"), std::nullopt);
    EXPECT_EQ(SummaryImportParser::sidecarSummary(""), std::nullopt);
}

}  // namespace
}  // namespace sorvane::workspace
