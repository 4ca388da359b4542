#include "render/MarkdownHTMLHighlight.h"

#include "RenderTestSupport.h"
#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownHTMLMath.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"

#include <gtest/gtest.h>

#include <random>

namespace sorvane::render {
namespace {

// The markers written readably: "<<" opens a highlight, ">>" closes one.
std::string readable(std::string text)
{
    for (const auto& [marker, shown] : {std::pair{"\x1C\x1D", "<<"}, std::pair{"\x1E\x1F", ">>"}}) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
            text.replace(at, 2, shown);
        }
    }
    return text;
}

struct MarkCase {
    const char* name;
    std::string markdown;
    std::string expected;  // readable form; empty means unchanged
};

class MarkHighlightsTest : public testing::TestWithParam<MarkCase> {};

TEST_P(MarkHighlightsTest, MarksAcceptedPairs)
{
    const MarkCase& c = GetParam();
    const std::string marked = MarkdownHighlightSource::markHighlights(c.markdown);
    EXPECT_EQ(readable(marked), c.expected.empty() ? c.markdown : c.expected);
    EXPECT_EQ(marked.size(), c.markdown.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkHighlightsTest,
    testing::Values(
        MarkCase{"Simple", "==a==", "<<a>>"},
        MarkCase{"SpacesOnBothSides", "a == b == c", ""},
        // Only a run of exactly two delimits; longer runs and a run that a
        // pair of quotes or brackets holds are text.
        MarkCase{"OddRunsAreText", "===a===", ""},
        MarkCase{"LongerEvenRunsAreText", "====a====", ""},
        MarkCase{"LongerRunBesidePair", "a === b ==c== d", "a === b <<c>> d"},
        MarkCase{"OperatorsInQuotes", "use '===' instead of '==' for comparison", ""},
        MarkCase{"QuotedOperatorsTwice", "use \"==\" and \"==\" here", ""},
        MarkCase{"BracketedOperator", "(==) and [==]", ""},
        MarkCase{"QuotedWordIsMarked", "say '==a==' now", "say '<<a>>' now"},
        // The markers make the asterisks beside them flank differently: an
        // emphasis forms around the pair, which then still shares one scope.
        MarkCase{"MarkersLetEmphasisForm", "a**==b==**c", "a**<<b>>**c"},
        MarkCase{"InsideStrongEmphasis", "**==a==**", "**<<a>>**"},
        MarkCase{"EscapedOpening", "\\==a==", ""},
        MarkCase{"AroundEmphasis", "==a *b* c==", "<<a *b* c>>"},
        MarkCase{"RawTagsSplitScopes", "==a <b>x</b> c==", ""},
        MarkCase{"InsideLinkText", "[==a==](page.html)", "[<<a>>](page.html)"},
        MarkCase{"LinkDestinationLeftAlone", "[x](page==1==.html)", ""},
        MarkCase{"CodeSpan", "`==a==`", ""},
        MarkCase{"FencedCode", "```\n==a==\n```", ""},
        MarkCase{"TildeFenceUnclosed", "~~~\n==a==", ""},
        MarkCase{"IndentedCode", "    ==a==", ""},
        MarkCase{"HTMLBlock", "<div>\n==a==\n</div>", ""},
        MarkCase{"HTMLComment", "<!-- ==a== -->", ""},
        MarkCase{"AttributeOfInlineTag", "x <span title=\"==a==\">y</span>", ""},
        MarkCase{"BetweenLettersAlone", "x==y", ""},
        MarkCase{"BetweenLettersPair", "a==b and c==d", "a<<b and c>>d"},
        MarkCase{"SetextUnderline", "Title\n==", ""},
        MarkCase{"AcrossSoftBreak", "==a\nb==", "<<a\nb>>"},
        MarkCase{"DifferentTableCells", "| h | i |\n|---|---|\n| ==a | b== |", ""},
        MarkCase{"InTableCell", "| h |\n|---|\n| ==a== |", "| h |\n|---|\n| <<a>> |"},
        MarkCase{"InHeadingAfterParagraph", "p\n\n# ==a==", "p\n\n# <<a>>"},
        MarkCase{"InListItemContinuation", "- x\n  ==a==", "- x\n  <<a>>"},
        MarkCase{"InBlockQuoteContinuation", "> x\n> ==a==", "> x\n> <<a>>"},
        MarkCase{"NonASCIIAround", "é==ü==ö", "é<<ü>>ö"},
        MarkCase{"NoEqualsRun", "a = b", ""},
        MarkCase{"AfterNulByte", std::string("\0 ==a==", 7), std::string("\0 <<a>>", 7)},
        MarkCase{"CombiningMarkMakesEqualsAnotherCharacter", "==a=\u0301=", ""},
        MarkCase{"EmojiSequencesAround", "\U0001F469\u200D\U0001F4BB ==\U0001F1E9\U0001F1EA== x",
                 "\U0001F469\u200D\U0001F4BB <<\U0001F1E9\U0001F1EA>> x"},
        // A CR LF pair ends a line for every scan, as LF does.
        // An autolink that starts a line must not shift the positions of
        // what follows it on that line.
        MarkCase{"BesideEmphasisAfterAutolinkStartingALine", "![a](i)\n<https://e.com> ==a *b*==",
                 "![a](i)\n<https://e.com> <<a *b*>>"},
        MarkCase{"LinkScanStopsAtLF", "[a](b\n==c==)", "[a](b\n<<c>>)"},
        MarkCase{"LinkScanStopsAtCRLF", "[a](b\r\n==c==)", "[a](b\r\n<<c>>)"},
        MarkCase{"HTMLBlockEndsAtBlankCRLFLine", "<div>\r\nx\r\n\r\n==a==", "<div>\r\nx\r\n\r\n<<a>>"},
        MarkCase{"FenceClosesOnCRLFLine", "```\r\n==a==\r\n```\r\n\r\n==b==", "```\r\n==a==\r\n```\r\n\r\n<<b>>"}),
    [](const auto& info) { return info.param.name; });

TEST(MarkHighlightsTest, AroundProtectedFormulaButNeverInside)
{
    const MarkdownHTML::ProtectedMath math = MarkdownHTML::protectMath("==$x$== and $a==b$");
    EXPECT_EQ(readable(MarkdownHighlightSource::markHighlights(math.text)),
              "<<" + MarkdownHTML::mathInlineToken(0) + ">> and " + MarkdownHTML::mathInlineToken(1));
}

struct ParseCountCase {
    const char* name;
    std::string markdown;
    std::size_t parses;
};

class MarkHighlightsParseCountTest : public testing::TestWithParam<ParseCountCase> {};

TEST_P(MarkHighlightsParseCountTest, ParsesAsLittleAsItCan)
{
    const std::size_t before = MarkdownHTML::textPassParseCount();
    MarkdownHighlightSource::markHighlights(GetParam().markdown);
    EXPECT_EQ(MarkdownHTML::textPassParseCount() - before, GetParam().parses);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkHighlightsParseCountTest,
                         testing::Values(ParseCountCase{"NoEquals", "plain `code` text", 0},
                                         ParseCountCase{"SingleEquals", "a = b = c", 0},
                                         ParseCountCase{"OnlyInFencedCode", "```\n==a==\n```", 0},
                                         ParseCountCase{"RunsButNoPair", "a == b", 1},
                                         ParseCountCase{"PairWithCodeSpan", "==a== `x`", 1},
                                         ParseCountCase{"Pair", "==a==", 1},
                                         // Only a marker beside an emphasis run can change the parse.
                                         ParseCountCase{"PairBesideEmphasis", "**==a==**", 2},
                                         ParseCountCase{"PairBesideStrikethrough", "==a==~~b~~", 2},
                                         ParseCountCase{"PairInsideEmphasis", "*x ==a== y*", 1}),
                         [](const auto& info) { return info.param.name; });

TEST(MarkHighlightsTest, FormatterWritesMarkElement)
{
    const std::string marked = MarkdownHighlightSource::markHighlights("==a & b==");
    const MarkdownDocument document = parseMarkdown(marked);
    EscapingHTMLFormatter formatter;
    formatter.sourceLines = splitSourceLines(marked);
    formatter.parsedSourceLines = splitSourceLines(marked);
    formatter.visitDocument(document.get());
    EXPECT_EQ(formatter.result, "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">"
                                "<mark class=\"md-highlight\">a &amp; b</mark></p>\n");
}

// Random texts over the characters the pass cares about: the result keeps
// every byte except "=" pairs turned into markers, and markers come in pairs.
TEST(MarkHighlightsTest, RandomTextsKeepTheirShape)
{
    const std::vector<std::string> alphabet{"=", "==", "a", " ", "\n", "\r\n", "`", "*", "[", "]", "(", ")", "<",
                                            ">", "\"", "\\", "    ", "|", "-", "#", "~~~", "\u05D0", "\u0301", "\xff"};
    std::mt19937 random(7);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const std::string marked = MarkdownHighlightSource::markHighlights(text);
        ASSERT_EQ(marked.size(), text.size()) << text;
        int opened = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (marked[i] == text[i]) continue;
            ASSERT_EQ(text[i], '=') << text;
            ASSERT_TRUE(marked[i] == '\x1C' || marked[i] == '\x1D' || marked[i] == '\x1E' || marked[i] == '\x1F');
            if (marked[i] == '\x1C') ++opened;
            if (marked[i] == '\x1E') --opened;
        }
        EXPECT_EQ(opened, 0) << text;
    }
}

// The check parse runs only when a marker sits beside an emphasis or
// strikethrough run; over texts rich in everything else that Markdown gives
// meaning to, skipping it must never change the answer.
TEST(MarkHighlightsTest, SkippingTheCheckParseChangesNoAnswer)
{
    const std::vector<std::string> alphabet{"==", "==", "a", "b", " ", "\n", "\n\n", "`", "*", "_", "~", "~~", "[",
                                            "](", ")", "<", ">", "'", "\"", "\\", "    ", "|", "-", "#", "=",
                                            "> ", "1. ", "---", "&amp;", "!", "\u00E9", "\t"};
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        EXPECT_EQ(readable(MarkdownHighlightSource::markHighlights(text)),
                  readable(MarkdownHighlightSource::markHighlightsCheckingAlways(text)))
            << text;
    }
}

// The page's own path for a text: the marking pass, then the parse and the
// formatter, with bare addresses linked.
std::string formattedWithHighlights(std::string_view markdown)
{
    test::FormatSettings settings;
    settings.detectsBareURLs = true;
    return test::formatMarkdown(MarkdownHighlightSource::markHighlights(markdown), settings);
}

// The HTML as the page shows it: C0 control characters other than tab and
// line feed are not drawn.
std::string shown(std::string html)
{
    std::erase_if(html, [](char c) { return c > '\0' && c < ' ' && c != '\t' && c != '\n'; });
    return html;
}

struct TypedMarkerCase {
    const char* name;
    std::string markdown;
    std::string expectedShown;  // the formatted HTML without the undrawn characters
    std::string keptAsTyped;    // a stretch the HTML must hold byte for byte, if any
};

class TypedMarkerCharactersTest : public testing::TestWithParam<TypedMarkerCase> {};

// The markers are ordinary characters a text may hold itself; a user's own
// never turn into a highlight or end one.
TEST_P(TypedMarkerCharactersTest, NeverBecomeFormatting)
{
    const std::string html = formattedWithHighlights(GetParam().markdown);
    EXPECT_EQ(shown(html), GetParam().expectedShown);
    if (!GetParam().keptAsTyped.empty()) {
        EXPECT_NE(html.find(GetParam().keptAsTyped), std::string::npos) << html;
    }
}

const std::string paragraph = "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">";
const std::string mark = "<mark class=\"md-highlight\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedMarkerCharactersTest,
    testing::Values(
        TypedMarkerCase{"OpeningPairAlone", "a\x1C\x1D" "b", paragraph + "ab</p>\n", ""},
        TypedMarkerCase{"ClosingPairAlone", "a\x1E\x1F" "b", paragraph + "ab</p>\n", ""},
        TypedMarkerCase{"BothPairsAlone", "x \x1C\x1D y \x1E\x1F z", paragraph + "x  y  z</p>\n", ""},
        TypedMarkerCase{"SingleCharacters", "a\x1C" "b\x1D" "c\x1E" "d\x1F" "e", paragraph + "abcde</p>\n",
                        "a\x1C" "b\x1D" "c\x1E" "d\x1F" "e"},
        TypedMarkerCase{"ClosingPairInsideAHighlight", "==a\x1E\x1F" "b==", paragraph + mark + "ab</mark></p>\n", ""},
        TypedMarkerCase{"OpeningPairInsideAHighlight", "==a\x1C\x1D" "b==", paragraph + mark + "ab</mark></p>\n", ""},
        TypedMarkerCase{"PairsBesideAHighlight", "\x1C\x1D==a==\x1E\x1F", paragraph + mark + "a</mark></p>\n", ""},
        TypedMarkerCase{"PairsBesideTwoHighlights", "==a==\x1E\x1F\x1C\x1D==b==",
                        paragraph + mark + "a</mark>" + mark + "b</mark></p>\n", ""},
        TypedMarkerCase{"InACodeSpan", "`a\x1C\x1D" "b\x1E\x1F`", paragraph + "<code>ab</code></p>\n",
                        "<code>a\x1C\x1D" "b\x1E\x1F</code>"},
        TypedMarkerCase{"InACodeSpanInsideAHighlight", "==`a\x1E\x1F`==",
                        paragraph + mark + "<code>a</code></mark></p>\n", "<code>a\x1E\x1F</code>"},
        TypedMarkerCase{"InAFencedCodeBlock", "```\na\x1C\x1D" "b\n```\n==c==",
                        "<pre data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"3\" data-code-language=\"code\"><code>ab\n</code></pre>\n"
                        "<p data-source-line=\"4\" data-source-start=\"4\" data-source-end=\"4\">" + mark + "c</mark></p>\n",
                        "a\x1C\x1D" "b\n</code>"},
        TypedMarkerCase{"InABareAddress", "see https://e.com/a\x1C\x1D" "b", paragraph + "see <a href=\"https://e.com/a\">"
                        "https://e.com/a</a>b</p>\n", ""}),
    [](const auto& info) { return info.param.name; });

struct BareAddressCase {
    const char* name;
    std::string markdown;
    std::string expectedParagraphContent;
};

class HighlightsBesideBareAddressesTest : public testing::TestWithParam<BareAddressCase> {};

// An address is linked whole: "==" inside it is part of it, and only a run
// at its very end can still close a highlight opened before it.
TEST_P(HighlightsBesideBareAddressesTest, NeverCutAnAddress)
{
    EXPECT_EQ(formattedWithHighlights(GetParam().markdown), paragraph + GetParam().expectedParagraphContent + "</p>\n");
}

std::string link(const std::string& address) { return "<a href=\"" + address + "\">" + address + "</a>"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, HighlightsBesideBareAddressesTest,
    testing::Values(
        BareAddressCase{"WithoutAddress", "a==b==c", "a" + mark + "b</mark>c"},
        BareAddressCase{"InThePath", "see https://example.com/a==b==c today",
                        "see " + link("https://example.com/a==b==c") + " today"},
        BareAddressCase{"InTheQuery", "https://e.com/?q=a==b==c", link("https://e.com/?q=a==b==c")},
        BareAddressCase{"OpeningBeforeAndInside", "x==y https://e.com/a==b", "x==y " + link("https://e.com/a==b")},
        BareAddressCase{"ClosingAtTheEnd", "==see https://e.com/a==", mark + "see " + link("https://e.com/a") + "</mark>"},
        BareAddressCase{"InsideAndClosingAtTheEnd", "==see https://e.com/a==b== now",
                        mark + "see " + link("https://e.com/a==b") + "</mark> now"},
        BareAddressCase{"AroundTheAddress", "==https://e.com/a==b==", mark + link("https://e.com/a==b") + "</mark>"},
        BareAddressCase{"InACodeSpan", "`https://e.com/a==b==c` ==d==", "<code>https://e.com/a==b==c</code> " + mark + "d</mark>"}),
    [](const auto& info) { return info.param.name; });

struct HostileCase {
    const char* name;
    std::string unit;
    int repeat;
};

class MarkHighlightsHostileTest : public testing::TestWithParam<HostileCase> {};

// Deep nesting and long runs of openers get defined output, not a crash.
TEST_P(MarkHighlightsHostileTest, Finishes)
{
    std::string text;
    for (int i = 0; i < GetParam().repeat; ++i) text += GetParam().unit;
    text += "==a==";
    EXPECT_EQ(MarkdownHighlightSource::markHighlights(text).size(), text.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkHighlightsHostileTest,
                         testing::Values(HostileCase{"DeepQuotes", ">", 20000}, HostileCase{"DeepLists", "- ", 5000},
                                         HostileCase{"OpenBrackets", "[", 20000}, HostileCase{"LinkOpeners", "](", 20000},
                                         HostileCase{"Emphasis", "*a ", 20000}, HostileCase{"EqualsRuns", "== ", 20000},
                                         HostileCase{"Backticks", "` ", 20000},
                                         HostileCase{"UnclosedHTMLBlocks", "<div>\n\n", 20000},
                                         HostileCase{"UnclosedComments", "<!--\n", 20000},
                                         HostileCase{"UnclosedFences", "```a\n", 20000}),
                         [](const auto& info) { return info.param.name; });

TEST(MarkHighlightsTest, LongLineOfTagOpenersStaysQuick)
{
    // Each "<" opens a quotation that never closes; the scan from every "<"
    // must not walk to the end of the text again.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "<\"";
    text += " ==a==";
    EXPECT_EQ(MarkdownHighlightSource::markHighlights(text).size(), text.size());
}

}  // namespace
}  // namespace sorvane::render
