/*
 * Checks front matter handling stage by stage: splitting a text into block and body, counting the
 * source lines before the body, reading YAML or TOML rows, and writing them as an HTML table. Two
 * tables of named cases each drive one shared test body, while single tests cover line offsets and
 * markup. The offset is computed from the full text together with its split, and the formatter
 * must receive it before visiting the document, so that line attributes count from the top of the
 * file.
 */
#include "render/MarkdownHTMLFrontMatter.h"

#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownParser.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

struct SplitCase {
    // Becomes the test name's suffix through the lambda that ends the suite, so GoogleTest needs
    // it to be unique there and made of letters, digits or underscores.
    const char* name;
    std::string text;
    // Optional so that an empty block differs from none: two adjacent fences give an empty string,
    // while a lone opening fence gives nullopt.
    std::optional<std::string> frontmatter;
    std::optional<bool> isTOML;
    std::string body;
    // Number of lines before the body, both fences included. One line between the fences gives 3,
    // even when the closing fence ends the text without a break; a text without front matter gives
    // 0 and stays whole as the body.
    int bodyStartLine;
};

class SplitFrontmatterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitFrontmatterTest, Splits)
{
    const SplitCase& c = GetParam();
    const FrontmatterSplit split = splitFrontmatter(c.text);
    EXPECT_EQ(split.frontmatter, c.frontmatter);
    EXPECT_EQ(split.isTOML, c.isTOML);
    EXPECT_EQ(split.body, c.body);
    EXPECT_EQ(split.bodyStartLine, c.bodyStartLine);
}

// Lines inside the block are joined with LF and no final break. In CarriageReturnLineEnds the
// lines between the fences are "a: 1" and an empty one, giving "a: 1\n"; two blank lines alone
// give "\n". A byte order mark is dropped only when front matter is found.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFrontmatterTest,
    testing::Values(
        SplitCase{"Yaml", "---\na: 1\n---\n# T\n", "a: 1", false, "# T\n", 3},
        SplitCase{"Toml", "+++\na = 1\n+++\nbody", "a = 1", true, "body", 3},
        SplitCase{"UnclosedIsNoFrontMatter", "---\na: 1\nbody", std::nullopt, std::nullopt, "---\na: 1\nbody", 0},
        SplitCase{"OnlyOpeningLine", "---", std::nullopt, std::nullopt, "---", 0},
        SplitCase{"ByteOrderMarkBeforeFence", "\xEF\xBB\xBF---\na: 1\n---\nb", "a: 1", false, "b", 3},
        SplitCase{"ByteOrderMarkKeptWithoutFrontMatter", "\xEF\xBB\xBF# T", std::nullopt, std::nullopt,
                  "\xEF\xBB\xBF# T", 0},
        SplitCase{"SpacesAroundFenceAndDotsClose", "  ---  \na: 1\n...\nb", "a: 1", false, "b", 3},
        SplitCase{"PlusNeverClosesYaml", "---\na: 1\n+++\nb", std::nullopt, std::nullopt, "---\na: 1\n+++\nb", 0},
        SplitCase{"DashesNeverCloseToml", "+++\na = 1\n---\nb", std::nullopt, std::nullopt, "+++\na = 1\n---\nb", 0},
        SplitCase{"EmptyBlock", "---\n---\nbody", "", false, "body", 2},
        // The body keeps the document's own line ends, so it is an exact
        // suffix of the text and its source lines can be counted.
        SplitCase{"CRLFFrontMatterIsLFBodyIsSuffix", "---\r\na: 1\r\nb: 2\r\n---\r\n# T\r\n\r\ntext\r\n", "a: 1\nb: 2",
                  false, "# T\r\n\r\ntext\r\n", 4},
        SplitCase{"ClosingFenceIsLastLine", "---\na: 1\n---", "a: 1", false, "", 3},
        SplitCase{"EmptyText", "", std::nullopt, std::nullopt, "", 0},
        SplitCase{"OpeningLineWithItsBreak", "---\n", std::nullopt, std::nullopt, "---\n", 0},
        SplitCase{"CarriageReturnLineEnds", "---\ra: 1\r\r---\rb", "a: 1\n", false, "b", 4},
        SplitCase{"FenceAfterBlankLines", "---\n\n\n---\n", "\n", false, "", 4}),
    [](const auto& info) { return info.param.name; });

TEST(FrontmatterSourceLineOffsetTest, CountsLinesBeforeTheBodyInCRLFDocuments)
{
    // With LF-only line ends in the body, the body would not be found in a
    // CR LF document and every source line of the page would shift.
    const std::string text = "---\r\ntitle: x\r\n---\r\nline\r\nline\r\n";
    const FrontmatterSplit split = splitFrontmatter(text);
    EXPECT_EQ(frontmatterSourceLineOffset(text, split), 3);
    EXPECT_EQ(frontmatterSourceLineOffset("# T", splitFrontmatter("# T")), 0);
    const std::string lf = "---\na: 1\nb: 2\n---\n# T";
    EXPECT_EQ(frontmatterSourceLineOffset(lf, splitFrontmatter(lf)), 4);
}

// The body's blocks carry the lines of the whole file, also with CR LF ends.
TEST(FrontmatterSourceLineOffsetTest, BodyBlocksKeepTheirFileLines)
{
    // The std::string loop variable lets the literals below be joined with +, which two plain
    // character pointers would not allow.
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        const std::string text = "---" + lineEnd + "a: 1" + lineEnd + "b: 2" + lineEnd + "---" + lineEnd + "# Title" +
                                 lineEnd + lineEnd + "text" + lineEnd;
        const FrontmatterSplit split = splitFrontmatter(text);
        const MarkdownDocument document = parseMarkdown(split.body);
        EscapingHTMLFormatter formatter;
        formatter.sourceLineOffset = frontmatterSourceLineOffset(text, split);
        // Both line lists come from the body, the same string that was parsed; the offset alone
        // accounts for the front matter.
        formatter.sourceLines = splitSourceLines(split.body);
        formatter.parsedSourceLines = splitSourceLines(split.body);
        formatter.visitDocument(document.get());
        EXPECT_NE(formatter.result.find("<h1 data-source-line=\"5\""), std::string::npos) << formatter.result;
        EXPECT_NE(formatter.result.find("<p data-source-line=\"7\""), std::string::npos) << formatter.result;
    }
}

struct RowsCase {
    const char* name;
    bool isTOML;
    std::string text;
    // The leading number of an entry counts kept rows from zero, so skipped lines use none up:
    // port after a table header is still 0.
    std::vector<FrontmatterEntry> entries;
};

using Items = std::vector<std::string>;

class FrontmatterRowsTest : public testing::TestWithParam<RowsCase> {};

TEST_P(FrontmatterRowsTest, Reads)
{
    const RowsCase& c = GetParam();
    // The flag matters beyond the separator: an empty list yields an empty item list in TOML but
    // nullopt items in YAML.
    EXPECT_EQ(c.isTOML ? parseTOMLFrontmatter(c.text) : parseYAMLFrontmatter(c.text), c.entries);
}

// Items are compared besides the joined text because joining loses their borders: [plain, "a, b",
// 'c'] has three items but reads "plain, a, b, c". In YAML a # starts a comment after a space, so
// "x#y" stays whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontmatterRowsTest,
    testing::Values(
        RowsCase{"YamlDashList", false, "tags:\n  - plain\n  - \"quoted\"\n  -\n",
                 {{0, "tags", "plain, quoted", Items{"plain", "quoted"}}}},
        RowsCase{"YamlInlineListWithQuotedComma", false, "k: [plain, \"a, b\", 'c']",
                 {{0, "k", "plain, a, b, c", Items{"plain", "a, b", "c"}}}},
        RowsCase{"YamlNestedListAndBracesArePlainValues", false, "a: [x, [y]]\nb: {c: 1}",
                 {{0, "a", "[x, [y]]", std::nullopt}, {1, "b", "{c: 1}", std::nullopt}}},
        RowsCase{"YamlTrailingComment", false, "a: value # note\nb: x#y\nc: \"q # r\"",
                 {{0, "a", "value", std::nullopt}, {1, "b", "x#y", std::nullopt}, {2, "c", "q # r", std::nullopt}}},
        RowsCase{"YamlBlockScalar", false, "a: >\n  one\n  two", {{0, "a", "one two", std::nullopt}}},
        RowsCase{"YamlIndentedKeyIsContinuation", false, "a:\n  b: c", {{0, "a", "b: c", std::nullopt}}},
        RowsCase{"YamlListBeforeKeyAndLineWithoutColonIgnored", false, "- x\nplain\n- y: z\nk: v",
                 {{0, "- y", "z", std::nullopt}, {1, "k", "v", std::nullopt}}},
        RowsCase{"YamlEmptyInlineListIsEmptyScalar", false, "a: []", {{0, "a", "", std::nullopt}}},
        RowsCase{"YamlCommentsAndBlankLinesSkipped", false, "# c\n\na: 1", {{0, "a", "1", std::nullopt}}},
        RowsCase{"TomlEmptyListHasItems", true, "a = []", {{0, "a", "", Items{}}}},
        RowsCase{"TomlTableHeaderSkipped", true, "[server]\nport = 80\nname = \"x\" # c",
                 {{0, "port", "80", std::nullopt}, {1, "name", "\"x\" # c", std::nullopt}}},
        RowsCase{"TomlLineWithoutEqualsIgnored", true, "junk\na = 'b'", {{0, "a", "b", std::nullopt}}}),
    [](const auto& info) { return info.param.name; });

TEST(FrontmatterTableTest, WritesRowsPillsAndEmptyMarker)
{
    const std::string html = MarkdownHTML::frontmatterTableHTML("title: A <b> & \"c\"\ntags: [x, y]\nnone:", false, 5);
    EXPECT_EQ(html,
              "<section class=\"md-frontmatter\" data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"5\">\n"
              "<table><tbody>\n"
              "<tr><th scope=\"row\" dir=\"auto\">title</th><td dir=\"auto\">A &lt;b&gt; &amp; &quot;c&quot;</td></tr>\n"
              "<tr><th scope=\"row\" dir=\"auto\">tags</th><td dir=\"auto\"><span class=\"md-fm-pill\" dir=\"auto\">x</span>"
              "<span class=\"md-fm-pill\" dir=\"auto\">y</span></td></tr>\n"
              "<tr><th scope=\"row\" dir=\"auto\">none</th><td dir=\"auto\"><span class=\"md-fm-empty\" "
              "aria-hidden=\"true\"></span></td></tr>\n"
              "</tbody></table>\n</section>\n");
}

TEST(FrontmatterTableTest, EndLineAtLeastOneAndNoRowsNoMarkup)
{
    // An end line of 0 is raised to 1, so the range never ends before its start line.
    for (const int endLine : {0, 1}) {
        EXPECT_NE(MarkdownHTML::frontmatterTableHTML("a: 1", false, endLine).find("data-source-end=\"1\""),
                  std::string::npos);
    }
    // Without entries the result is an empty string, not a section around an empty table.
    EXPECT_EQ(MarkdownHTML::frontmatterTableHTML("", false, 2), "");
    // The TOML list has items, though zero of them, so its cell gets neither pills nor the empty
    // marker; the YAML one below is an empty scalar and gets the marker.
    EXPECT_EQ(MarkdownHTML::frontmatterTableHTML("a = []", true, 3).find("md-fm-empty"), std::string::npos);
    EXPECT_NE(MarkdownHTML::frontmatterTableHTML("a: []", false, 3).find("md-fm-empty"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::render
