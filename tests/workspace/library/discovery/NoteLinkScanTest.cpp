/*
 * Checks which links are found in a note's Markdown and where they stand. NoteLinkParser::links
 * gives the finished list, wikiLinks gives the matches with their byte and UTF-16 ranges, and
 * walkMarkup gives the spans of code, HTML, links and images in which double brackets make no wiki
 * link. SourceLines turns the parser's lines and byte columns into UTF-16 offsets, and the walk is
 * handed one together with the parsed document. The last two tests hold the walk's spans against
 * those printed by the cmark-gfm program and are skipped without it.
 */
#include "workspace/library/discovery/NoteLinkParser.h"
#include "workspace/library/discovery/detail/MarkupWalk.h"

#include "platform/text/RegularExpression.h"
#include "platform/text/Utf8.h"
#include "render/MarkdownParser.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

// What a test expects of one link; the context is checked separately.
struct Expected {
    // Counted from 1. A link whose text runs over several lines has the line on which it starts.
    std::ptrdiff_t line;
    std::string destination;
    // A wiki target is trimmed but its label is not: "[[ a | b ]]" gives "a" and " b ". Without a
    // bar the label is the target, and an empty label after a bar stays empty.
    std::string label;
    bool wiki;
    bool operator==(const Expected&) const = default;
};

// GoogleTest prints a failed comparison through this operator. It finds it by the argument's type,
// so it has to stay in the same namespace as Expected.
std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    return out << "{" << e.line << ", \"" << e.destination << "\", \"" << e.label << "\", " << (e.wiki ? "wiki" : "md")
               << "}";
}

// The text is a std::string with an explicit length where needed, because some cases hold NUL
// bytes, at which a C string would end.
struct ScanCase {
    const char* name;
    std::string text;
    std::vector<Expected> links;
};

class NoteLinkScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(NoteLinkScanTest, FindsTheLinks)
{
    const ScanCase& c = GetParam();
    const std::vector<NoteLink> links = NoteLinkParser::links(c.text);
    std::vector<Expected> found;
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Occurrence is the index in the whole result, counted from 0 across lines and across both
        // kinds of link.
        EXPECT_EQ(links[i].occurrence, static_cast<std::ptrdiff_t>(i));
        found.push_back({links[i].line, links[i].destination, links[i].label, links[i].wiki});
    }
    EXPECT_EQ(found, c.links);
}

// The order is by line, and within a line Markdown links come before wiki links wherever they
// stand: "[[w]] [m](m.md)" gives m.md and then w. An odd number of backslashes before the brackets
// escapes them, an even number does not. In the case with four NULs the parser's columns run 8
// bytes ahead, 2 for each NUL. Taken as they are, they would move the code span's content from
// byte 5 to byte 13, so [[a]] would show and [[b]], which starts at byte 12, would be hit.
const std::vector<ScanCase> kScanCases = {
    {"WikiAndLabel", "see [[Plan]] and [[ a | b ]]", {{1, "Plan", "Plan", true}, {1, "a", " b ", true}}},
    {"LabelSplitAtFirstBarOnly", "[[a|b|c]]", {{1, "a", "b|c", true}}},
    {"EmptyTargetIsNoLink", "[[ |b]] [[\t]]", {}},
    {"EmptyLabelKept", "[[a|]]", {{1, "a", "", true}}},
    {"Embed", "![[photo.png]] but [[real]]", {{1, "real", "real", true}}},
    {"CodeSpan", "a `[[code]]` b", {}},
    {"CodeSpanWithChinese", "中文 `代码[[x]]` 后 [[y]]", {{1, "y", "y", true}}},
    {"FencedCode", "```\n[[fenced]]\n```\n[[after]]", {{4, "after", "after", true}}},
    {"UnclosedFence", "text\n\n```\n[[fenced]]\n", {}},
    {"IndentedCode", "    [[indented]]\n\n[[after]]", {{3, "after", "after", true}}},
    {"HTMLComment", "<!-- [[hidden]] -->\n\n[[shown]]", {{3, "shown", "shown", true}}},
    {"HTMLCommentOverLines", "<!--\n[[hidden]]\n-->\n[[shown]]", {{4, "shown", "shown", true}}},
    {"HTMLCommentInList", "- item\n\n  <!-- [[hidden]] -->\n\n[[shown]]", {{5, "shown", "shown", true}}},
    {"InlineHTMLComment", "text <!-- [[hidden]] --> [[shown]]", {{1, "shown", "shown", true}}},
    {"HTMLBlock", "<div>\n[[hidden]]\n</div>\n\n[[shown]]", {{5, "shown", "shown", true}}},
    {"InsideLinkText", "[see [[inner]]](x.md)", {{1, "x.md", "see [[inner]]", false}}},
    {"InsideImageText", "![alt [[inner]]](p.png)", {}},
    {"OneBackslashEscapes", "\\[[escaped]]", {}},
    {"TwoBackslashesDoNot", "\\\\[[linked]]", {{1, "linked", "linked", true}}},
    {"ThreeBackslashesEscape", "\\\\\\[[escaped]]", {}},
    {"MarkdownBeforeWikiOnOneLine", "[[w]] [m](m.md)\n[[x]]",
     {{1, "m.md", "m", false}, {1, "w", "w", true}, {2, "x", "x", true}}},
    {"LinesCounted", "one\n\n[a](a.md)\n\n\n[[b]]", {{3, "a.md", "a", false}, {6, "b", "b", true}}},
    {"CarriageReturnLines", "one\r\n[[a]]\r\n\r\n[b](b.md)", {{2, "a", "a", true}, {4, "b.md", "b", false}}},
    {"DestinationNotDecoded", "[x](my%20note.md#part)", {{1, "my%20note.md#part", "x", false}}},
    {"ReferenceLink", "[r][id]\n\n[id]: target.md", {{1, "target.md", "r", false}}},
    {"AngleAutolink", "<https://example.org>", {{1, "https://example.org", "https://example.org", false}}},
    {"BareAddressIsText", "https://example.org and www.example.org", {}},
    {"ImageIsNoLink", "![alt](p.png)", {}},
    {"EmptyDestination", "[x]() [[y]]", {{1, "y", "y", true}}},
    {"LabelPlainText", "[**bold** `code`\nnext](a.md)", {{1, "a.md", "bold code next", false}}},
    {"SmartPunctuationInLabel", "[\"quoted\"](a.md)", {{1, "a.md", "\u201Cquoted\u201D", false}}},
    {"LinkOnContinuationLine", "first\n   [x](a.md) [[w]]", {{2, "a.md", "x", false}, {2, "w", "w", true}}},
    {"WikiAfterAutolinkOnContinuationLine", "x\na <https://e.org> [[w]]",
     {{2, "https://e.org", "https://e.org", false}, {2, "w", "w", true}}},
    {"WikiBeforeAutolinkInListItem", "- see [[w]] <https://e.org>",
     {{1, "https://e.org", "https://e.org", false}, {1, "w", "w", true}}},
    {"CodeOnIndentedContinuationLine", "para\n    `[[hidden]]` [[shown]]", {{2, "shown", "shown", true}}},
    {"LinkInListContinuation", "- item\n     [[w]] [x [[no]]](a.md)",
     {{2, "a.md", "x [[no]]", false}, {2, "w", "w", true}}},
    {"LinkTextOverLines", "x\n[see [[inner]]\nmore](x.md) [[after]]",
     {{2, "x.md", "see [[inner]] more", false}, {3, "after", "after", true}}},
    {"ImageTextOverLines", "![alt [[inner]]\nmore](p.png)", {}},
    {"InvalidUtf8", "caf\xE9 [[b]]", {{1, "b", "b", true}}},
    // The parser widens a NUL to three bytes; code after it still hides
    // what it holds, and only that.
    {"NulBeforeCodeSpan", std::string("\0`a`[[b]]", 9), {{1, "b", "b", true}}},
    {"NulsBeforeCodeSpanHoldingAWikiLink", std::string("\0\0\0\0`[[a]]` [[b]]", 17), {{1, "b", "b", true}}},
    {"AfterReferenceDefinitionLinkFirst", "[r]: /u\n[Home](i.md) `[[code]]` [[real]]",
     {{2, "i.md", "Home", false}, {2, "real", "real", true}}},
    {"NulInLinkLabel", std::string("[a\0](x.md) `[[c]]`", 19), {{1, "x.md", "a\xEF\xBF\xBD", false}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoteLinkScanTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The context is cut from the start of the line and not centred on the link, so a link far to the
// right does not appear in its own context.
TEST(NoteLinkContextTest, ContextIsTheLineCappedAt400Characters)
{
    std::string line;
    // The line is 900 bytes long before the links, and 400 characters of it are 800 bytes. A cap
    // counted in bytes would give half the expected text.
    for (int i = 0; i < 450; ++i) line += "é";  // two bytes, one character each
    const std::string text = "intro\n" + line + " [[a]] [b](b.md)\r\nnext";
    const std::vector<NoteLink> links = NoteLinkParser::links(text);
    ASSERT_EQ(links.size(), 2u);
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += "é";
    EXPECT_EQ(links[0].context, expected);
    EXPECT_EQ(links[1].context, expected);

    // The carriage return belongs to the line break and must not end up in the context.
    const std::vector<NoteLink> short_ = NoteLinkParser::links("x [[a]]\r\nnext");
    ASSERT_EQ(short_.size(), 1u);
    EXPECT_EQ(short_[0].context, "x [[a]]");
}

TEST(NoteLinkIdTest, IdsJoinLineOccurrenceAndDestination)
{
    // The id puts the line, 12, before the occurrence, 3, which is the reverse of their order in
    // these braces. Both are integers, so a swap would compile.
    NoteLink link{3, "notes/a.md", "a", "", 12, false};
    EXPECT_EQ(link.id(), "12:3:notes/a.md");
    // The first member goes in front, which keeps ids apart when two notes have the same link at
    // the same place. The nullopt leaves no trace in the id.
    EXPECT_EQ((ResolvedNoteLink{"x/y.md", std::nullopt, link}).id(), "x/y.md:12:3:notes/a.md");
}

TEST(WikiLinksTest, RangesAreUtf16OfTheWholeMatch)
{
    // Byte and UTF-16 counts differ throughout this text. The match has five ASCII signs and four
    // Chinese characters, which makes 9 units but 17 bytes.
    const std::string text = "😀 中 [[目标|标签]] x";
    const WikiLinkScan scan = wikiLinks(text);
    ASSERT_EQ(scan.wikis.size(), 1u);
    // The emoji takes two UTF-16 units: "😀 中 " is 5.
    EXPECT_EQ(scan.wikis[0].range, (NoteLinkParser::Utf16Range{5, 9}));
    // The byte range is half open and includes the brackets. Here it runs from byte 9 to byte 26.
    EXPECT_EQ(text.substr(scan.wikis[0].byteBegin, scan.wikis[0].byteEnd - scan.wikis[0].byteBegin), "[[目标|标签]]");
    EXPECT_TRUE(scan.markdownLinks.empty());
}

TEST(WikiLinksTest, StoppedScanIsEmpty)
{
    std::stop_source source;
    // The stop is requested before the scan begins. The text holds one link of either kind, so the
    // two empty lists can only come from the stop.
    source.request_stop();
    const WikiLinkScan scan = wikiLinks("[a](a.md) [[b]]", source.get_token());
    EXPECT_TRUE(scan.markdownLinks.empty());
    EXPECT_TRUE(scan.wikis.empty());
}

struct SpanCase {
    const char* name;
    std::size_t startLine, startColumn, endLine, endColumn;
    std::optional<NoteLinkParser::Utf16Range> expected;
};

// Parser positions (lines from 1, byte columns from 1) as UTF-16 ranges of
// "ab\r\n中x😀\n" (line 2 starts at unit 4).
TEST(SourceSpanTest, ConvertsParserPositions)
{
    const std::string text = "ab\r\n中x😀\n";
    const detail::SourceLines lines(text);
    const std::vector<SpanCase> cases = {
        {"AsciiLine", 1, 1, 1, 3, NoteLinkParser::Utf16Range{0, 2}},
        {"WideCharacter", 2, 1, 2, 4, NoteLinkParser::Utf16Range{4, 1}},
        {"SurrogatePair", 2, 5, 2, 9, NoteLinkParser::Utf16Range{6, 2}},
        {"OverLines", 1, 2, 2, 5, NoteLinkParser::Utf16Range{1, 5}},
        {"CutCharacterCountsOne", 2, 2, 2, 5, NoteLinkParser::Utf16Range{5, 1}},
        {"EmptyLastLine", 3, 1, 3, 1, NoteLinkParser::Utf16Range{9, 0}},
        {"ColumnZero", 1, 0, 1, 2, std::nullopt},
        {"ColumnPastLineEnd", 1, 1, 1, 4, std::nullopt},
        {"LineZero", 0, 1, 1, 2, std::nullopt},
        {"LinePastEnd", 1, 1, 4, 1, std::nullopt},
        {"EndBeforeStart", 2, 4, 2, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines.utf16Range(c.startLine, c.startColumn, c.endLine, c.endColumn), c.expected) << c.name;
    }
    // The final line break opens a third, empty line. It starts at unit 9 and can be addressed, as
    // the EmptyLastLine case does.
    EXPECT_EQ(lines.count(), 3u);
    EXPECT_EQ(lines.line(1), "ab");
    EXPECT_EQ(lines.lineAtByte(4), 2u);
}

// Lone CRs, lone LFs and CR LF pairs in any mix each end one line.
TEST(SourceSpanTest, EveryKindOfLineBreakEndsALine)
{
    // The two CRs in a row end two lines, while the CR LF after b ends only one. Reading either
    // the other way would shift the lines that follow.
    const std::string text = "a\r\r中\nb\r\n\n😀\rc";
    const detail::SourceLines lines(text);
    const std::vector<std::string_view> expected = {"a", "", "中", "b", "", "😀", "c"};
    // The count must agree before the loops below ask for lines by number.
    ASSERT_EQ(lines.count(), expected.size());
    for (std::size_t n = 1; n <= expected.size(); ++n) EXPECT_EQ(lines.line(n), expected[n - 1]) << n;
    // Units: "a\r" 2, "\r" 1, "中\n" 2, "b\r\n" 3, "\n" 1, "😀\r" 3.
    const std::vector<std::size_t> starts = {0, 2, 3, 5, 8, 9, 12};
    for (std::size_t n = 1; n <= starts.size(); ++n) EXPECT_EQ(lines.utf16Offset(n, 1), starts[n - 1]) << n;
    // The offset one past the last byte is valid and gives the length of the whole text: 12 units
    // before the last line, and 1 for c.
    EXPECT_EQ(lines.utf16OffsetOfByte(text.size()), 13u);
}

// ---- Excluded spans against the cmark-gfm program ---------------------------

struct ProgramSpan {
    std::string kind;
    int startLine, startColumn, endLine, endColumn;
};

// The outermost code, HTML, link and image nodes of the program's XML tree,
// with the positions it prints.
std::vector<ProgramSpan> programSpans(const std::string& markdown)
{
    const test::TempDir dir("sorvane-spans");
    const auto file = dir.write("fixture.md", markdown);
    // The extensions and --smart have to agree with what render::parseMarkdown turns on, or the
    // two trees would differ. Without the table extension, for instance, the program would read
    // the table rows as paragraph text.
    const test::ProgramRun run = test::runProgram({CMARK_GFM_PROGRAM, "--sourcepos", "-t", "xml", "-e", "table", "-e",
                                                   "strikethrough", "-e", "tasklist", "--smart", file.string()},
                                                  test::environmentWithout({}));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_EQ(run.status, 0) << run.err;
    // The first group catches the leading spaces, which show how deep the node lies. The name
    // "code" may stand before "code_block" in the choice, since the space that must follow makes
    // the match try the longer name.
    static const platform::RegularExpression node(
        R"re(^( *)<(code|code_block|html_block|html_inline|link|image) sourcepos="(\d+):(\d+)-(\d+):(\d+)")re",
        platform::RegularExpression::Multiline);
    std::vector<ProgramSpan> spans;
    std::size_t insideIndent = std::string::npos;
    for (const auto& m : node.allMatches(run.out)) {
        const std::size_t indent = m.range(1).length();
        // A node indented deeper than the last link or image kept is taken to lie inside it and is
        // dropped, as the outer span already covers it. After a link at indent 4, a code node at 6
        // is skipped and a node at 4 is kept again.
        if (insideIndent != std::string::npos && indent > insideIndent) continue;
        // Only these two kinds have children in the tree.
        const std::string kind(m.text(run.out, 2));
        insideIndent = (kind == "link" || kind == "image") ? indent : std::string::npos;
        spans.push_back({kind, std::stoi(std::string(m.text(run.out, 3))), std::stoi(std::string(m.text(run.out, 4))),
                         std::stoi(std::string(m.text(run.out, 5))), std::stoi(std::string(m.text(run.out, 6)))});
    }
    return spans;
}

// UTF-16 offset of a (line, byte column) position, lines split at "\n".
std::size_t utf16At(const std::string& text, int line, int column)
{
    // Counts on its own without SourceLines, so that the expected offsets do not come from the
    // code under test.
    std::size_t at = 0;
    // The line has to exist in the text: a failed find gives npos, and npos + 1 is 0, the start of
    // the text.
    for (int l = 1; l < line; ++l) at = text.find('\n', at) + 1;
    // Column 1 is the line's first byte, so column - 1 bytes of the line are counted along with
    // everything before it.
    return platform::utf16Length(std::string_view(text).substr(0, at + static_cast<std::size_t>(column - 1)));
}

// The lines must be built from the very text that is parsed, because the walk looks up the
// parser's positions in them. The document stays alive in this scope while the walk uses its raw
// pointer.
std::vector<NoteLinkParser::Utf16Range> excludedRanges(const std::string& text)
{
    const detail::SourceLines lines(text);
    const render::MarkdownDocument document = render::parseMarkdown(text);
    return detail::walkMarkup(document.get(), lines, {}).excluded;
}

TEST(ExcludedSpansTest, MatchTheProgramsSpansInUtf16)
{
    if (std::string(CMARK_GFM_PROGRAM).empty()) GTEST_SKIP() << "cmark-gfm is not installed (scripts/setup installs it)";
    // Nothing here sits on an indented continuation line, where the
    // program's inline columns are off (checked below).
    const std::string text =
        "# 标题 `代码`\n"
        "\n"
        "中文段落，含 `行内[[代码]]` 与 <span title=\"提示\">标签</span>，以及 [链接[[内]]](笔记/甲.md)。\n"
        "图片：![图 [[说明]]](图.png) 后面 <b>粗</b> 😀 `x`\n"
        "\n"
        "```\n"
        "围栏 [[代码]]\n"
        "```\n"
        "\n"
        "<div>\n"
        "块 [[HTML]]\n"
        "</div>\n"
        "\n"
        "| 列 | `表[[格]]` |\n"
        "|---|---|\n"
        "| [甲](a.md) | <i>乙</i> |\n"
        "\n"
        "- 项目 `一`\n"
        "- [ ] 任务 [二](b.md)\n"
        "> 引用 `三` <https://例子.org>\n";
    std::vector<ProgramSpan> spans = programSpans(text);
    // The program counts an angle-bracket autolink's own columns without
    // its block's offset: the quote's autolink, the last span, stands two
    // columns (the "> ") further on than it says.
    ASSERT_FALSE(spans.empty());
    // The correction below holds for the autolink in the quote only. Text added to the fixture has
    // to go before that quote, or another span would be shifted.
    ASSERT_EQ(spans.back().kind, "link");
    spans.back().startColumn += 2;
    spans.back().endColumn += 2;
    std::vector<NoteLinkParser::Utf16Range> expected;
    for (const auto& span : spans) {
        const std::size_t begin = utf16At(text, span.startLine, span.startColumn);
        // Adding 1 turns the inclusive end into an exclusive one. The heading's code content
        // stands in columns 11 to 16: 10 bytes before it are 6 units, 16 bytes are 8, and the
        // range is {6, 2}.
        const std::size_t end = utf16At(text, span.endLine, span.endColumn + 1);
        expected.push_back({begin, end - begin});
    }
    // A lower bound on the count keeps the comparison from passing when both sides have lost the
    // same nodes.
    ASSERT_GE(expected.size(), 15u);
    EXPECT_EQ(excludedRanges(text), expected);
}

TEST(ExcludedSpansTest, CoverTheRealTextOnIndentedContinuationLines)
{
    if (std::string(CMARK_GFM_PROGRAM).empty()) GTEST_SKIP() << "cmark-gfm is not installed (scripts/setup installs it)";
    const std::string text =
        "段落第一行\n"
        "    续行 `代码[[甲]]` 与 <em>乙</em>\n"
        "- 列表项\n"
        "      更深 [链接](x.md) 和 `丙`\n"
        "> 引用\n"
        ">    再续 `丁[[戊]]`\n";
    std::vector<std::string> covered;
    const auto ranges = excludedRanges(text);
    for (const auto& range : ranges) {
        // Goes back from UTF-16 units to bytes, since substr counts bytes and the text is largely
        // Chinese.
        const std::size_t begin = platform::utf8OffsetFromUtf16(text, range.location);
        const std::size_t end = platform::utf8OffsetFromUtf16(text, range.end());
        covered.push_back(text.substr(begin, end - begin));
    }
    // A code span's range is its content, without the backticks.
    EXPECT_EQ(covered, (std::vector<std::string>{"代码[[甲]]", "<em>", "</em>", "[链接](x.md)", "丙", "丁[[戊]]"}));
    // The program's own columns on these lines do not hold that text.
    const auto spans = programSpans(text);
    // Both lists must have the same length, and by the check above they are not empty, before
    // their first elements are compared.
    ASSERT_EQ(spans.size(), ranges.size());
    // Records why this test compares covered text and not positions. It fails once the program
    // prints the true column for the code span on the indented second line.
    EXPECT_NE(utf16At(text, spans[0].startLine, spans[0].startColumn), ranges[0].location);
}

}  // namespace
}  // namespace sorvane::workspace
