/*
 * Checks the round trip that takes TeX formulas out of Markdown before the parse and puts them
 * back into the finished HTML. protectMath swaps formulas for tokens and collects their sources in
 * lists, and restoreMath reads the index in a token and writes the matching source as a div or
 * span element. One group of tests looks at protection alone, one feeds restoreMath handmade
 * tokens, and one joins both halves through renderWithMath. Random and very long inputs check the
 * rule that the whole design leans on: protection never changes the number of line breaks.
 */
#include "render/MarkdownHTMLMath.h"

#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"

#include <gtest/gtest.h>

#include <random>

namespace sorvane::render::MarkdownHTML {
namespace {

// Protect, parse, format and restore, as the page does around its parse.
RestoredMath renderWithMath(const std::string& markdown)
{
    // Protection has to come before the parse: Markdown drops the backslash of \( and \[, reads
    // underscores and asterisks in TeX as emphasis, and splits table cells at a pipe.
    const ProtectedMath math = protectMath(markdown);
    const MarkdownDocument document = parseMarkdown(math.text);
    EscapingHTMLFormatter formatter;
    // One list comes from the original text and the other from the text with tokens. They can be
    // matched line by line only because protectMath keeps the number of line breaks.
    formatter.sourceLines = splitSourceLines(markdown);
    formatter.parsedSourceLines = splitSourceLines(math.text);
    // BareURLKeepsItsDollars needs this: its address has no link markup, so only the detection of
    // bare URLs turns it into an anchor.
    formatter.detectsBareURLs = true;
    formatter.visitDocument(document.get());
    // The tokens carry nothing but an index, so the HTML must be restored with the same
    // ProtectedMath that its text came from.
    return restoreMath(formatter.result, math);
}

// An input with the lists protectMath must return for it. When both source lists are empty the
// test also demands unchanged text, so such a case checks more than it spells out.
struct ProtectCase {
    // Used as the test name by the lambda at the end of each table, so within a table it must be
    // unique and made of letters, digits and underscores only.
    const char* name;
    std::string markdown;
    std::vector<std::string> blockSources;
    // Runs parallel to blockSources. A count covers the delimiter lines as well as the TeX: a
    // formula with $$ on lines of their own around one line of TeX counts 3.
    std::vector<int> blockLineCounts;
    std::vector<std::string> inlineSources;
};

class ProtectMathTest : public testing::TestWithParam<ProtectCase> {};

// The lists are compared in order, and that order is not always the order in the text. In
// BracketsAroundDisplayDollars the inner dollar formula comes first and the brackets around it
// second, since the dollars are taken before the brackets.
TEST_P(ProtectMathTest, FindsFormulas)
{
    const ProtectCase& c = GetParam();
    const ProtectedMath math = protectMath(c.markdown);
    EXPECT_EQ(math.blockSources, c.blockSources);
    EXPECT_EQ(math.blockLineCounts, c.blockLineCounts);
    EXPECT_EQ(math.inlineSources, c.inlineSources);
    // Every line keeps its number.
    EXPECT_EQ(countLineBreaks(math.text), countLineBreaks(c.markdown));
    // With no formula found the text must come back byte for byte, backslashes included, so that
    // the parser sees just what was written.
    if (c.blockSources.empty() && c.inlineSources.empty()) {
        EXPECT_EQ(math.text, c.markdown);
    }
}

using Strings = std::vector<std::string>;
using Counts = std::vector<int>;

// In "$5 and $10" the second dollar follows a space, so it cannot close a formula. Dollar forms
// keep the line feeds beside their delimiters ("\na^2\n"), while a math fence drops them ("E =
// mc^2"). The fence's first info word must be math in any letter case; mathematica does not count.
// Backtick code hides formulas, but tilde fences and indented code are searched. In a block quote,
// the marker and one space after it are removed from each line, so ">  y" leaves " y".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtectMathTest,
    testing::Values(
        ProtectCase{"PricesAreNoFormula", "Pay $5 and $10 later", {}, {}, {}},
        ProtectCase{"InlineDollar", "$x$", {}, {}, {"x"}},
        ProtectCase{"SpaceAfterOpeningDollar", "$ x$", {}, {}, {}},
        ProtectCase{"SpaceBeforeClosingDollar", "$x $", {}, {}, {}},
        ProtectCase{"EscapedDollar", "\\$x$", {}, {}, {}},
        ProtectCase{"EscapeDoesNotStopDisplayDollars", "\\$$x$$", {"x"}, {1}, {}},
        ProtectCase{"DisplayDollarsOverLines", "$$\na^2\n$$", {"\na^2\n"}, {3}, {}},
        ProtectCase{"MathFence", "```math\nE = mc^2\n```", {"E = mc^2"}, {3}, {}},
        ProtectCase{"MathFenceAnyCase", "```Math\nx\n```", {"x"}, {3}, {}},
        ProtectCase{"MathFenceAfterCode", "`a` and\n```  MATH extra\nx\n```", {"x"}, {3}, {}},
        ProtectCase{"CodeWithoutFormulas", "`a` and\n```mathematica\nx\n```\n```py\ny\n```", {}, {}, {}},
        ProtectCase{"MathFenceCRLF", "```math\r\nx\r\n```\r\nafter", {"x"}, {3}, {}},
        ProtectCase{"PythonFenceLeftAlone", "```python\n$x$\n```", {}, {}, {}},
        ProtectCase{"CodeSpanLeftAlone", "`$x$`", {}, {}, {}},
        // A backtick fence inside a list item or a block quote is code too.
        ProtectCase{"FenceInListItemLeftAlone", "1. Run:\n\n   ```bash\n   export PATH=$HOME/bin:$PATH\n   ```\n\n$y$",
                    {}, {}, {"y"}},
        ProtectCase{"FenceInBlockQuoteLeftAlone", "> ```\n> $$x$$ \\(y\\)\n> ```", {}, {}, {}},
        // Code inside a formula keeps its lines in the line count.
        ProtectCase{"DisplayAroundFence", "a $$\n```\nb\n```\n$$\n\n- [ ] t", {"\n```\nb\n```\n"}, {5}, {}},
        ProtectCase{"DisplayAroundFenceInListItem", "- x $$\n\n  ```\n  b\n  ```\n  $$", {"\n\n  ```\n  b\n  ```\n  "},
                    {6}, {}},
        ProtectCase{"TildeFenceIsSearched", "~~~\n$x$\n~~~", {}, {}, {"x"}},
        ProtectCase{"IndentedCodeIsSearched", "    $x$", {}, {}, {"x"}},
        ProtectCase{"EscapedBracketsInLinkStay", "[a \\[1\\] b](page.html)", {}, {}, {}},
        ProtectCase{"BracketsOutsideLink", "\\[x\\]", {"x"}, {1}, {}},
        ProtectCase{"DoubleBackslashForms", "\\\\[x\\\\] and \\\\(y\\\\)", {"x"}, {1}, {"y"}},
        ProtectCase{"ParenFormsDoNotSpanLines", "\\(a\nb\\)", {}, {}, {}},
        ProtectCase{"CodeInsideFormulaIsSourceAsWritten", "$a `b` c$", {}, {}, {"a `b` c"}},
        ProtectCase{"DisplayBeforeInline", "$$a$$ and $b$", {"a"}, {1}, {"b"}},
        // A formula around one that an earlier pattern took keeps its source.
        ProtectCase{"InlineAroundDisplay", "$a \\[x\\] b$", {"x"}, {1}, {"a \\[x\\] b"}},
        ProtectCase{"BracketsAroundDisplayDollars", "\\[ $$\ny\n$$ \\]", {"\ny\n", " $$\ny\n$$ "}, {3, 3}, {}},
        ProtectCase{"ParenInline", "\\(a\\)", {}, {}, {"a"}},
        // Inside a block quote the markers that begin its lines are not TeX.
        ProtectCase{"DisplayInBlockQuote", "> $$\n> x\n>  y\n> $$\n> after", {"\nx\n y\n"}, {4}, {}},
        ProtectCase{"DisplayInNestedBlockQuote", "> > \\[\n> >x\n> > \\]", {"\nx\n"}, {3}, {}},
        // Addresses are never TeX: destinations, reference definitions and
        // autolinks keep their text, the link text is still searched.
        ProtectCase{"EscapedParensInDestination", "[annular](https://en.wikipedia.org/wiki/Annulus_\\(mathematics\\))",
                    {}, {}, {}},
        ProtectCase{"DollarsInDestination", "[docs](https://example.com/a_$x$_b)", {}, {}, {}},
        ProtectCase{"DestinationWithTitle", "[a](x_$y$ \"$t$\") and $z$", {}, {}, {"z"}},
        ProtectCase{"ReferenceDefinition", "[engine]: https://en.wikipedia.org/wiki/V8_\\(JavaScript_engine\\)", {}, {},
                    {}},
        ProtectCase{"ReferenceDefinitionWithTitle", "  [e]: <a_$x$> '\\(t\\)'", {}, {}, {}},
        ProtectCase{"NoDefinitionWithTrailingText", "[x]: see $a$ here", {}, {}, {"a"}},
        ProtectCase{"Autolink", "<https://example.com/a_$x$_b> and \\(y\\)", {}, {}, {"y"}},
        ProtectCase{"EscapedBracketInAutolinkWithBackslash", "<http://example.com/\\[\\>", {}, {}, {}},
        ProtectCase{"LinkTextIsSearched", "[$x$](page.html)", {}, {}, {"x"}},
        ProtectCase{"EscapedBracketIsNoLinkText", "\\[a\\](b) $c$", {"a"}, {1}, {"c"}},
        // Escaped brackets outside a link are a display formula wherever they stand.
        ProtectCase{"BracketsMidSentence", "tag \\[zvbi\\] in", {"zvbi"}, {1}, {}}),
    [](const auto& info) { return info.param.name; });

// Uses plain TEST and shares just the name with the fixture above. The table cases run as
// Cases/ProtectMathTest, so a filter on ProtectMathTest.* alone leaves them out.
TEST(ProtectMathTest, WritesTokensAndLineFeeds)
{
    const ProtectedMath math = protectMath("a $x$ b\n\n$$\ny\n$$\nc");
    EXPECT_EQ(math.text, "a " + mathInlineToken(0) + " b\n\n" + mathBlockToken(0) + "\n\n\nc");
}

// Escaped brackets are a display formula in running text but literal brackets inside link text,
// and telling the two apart takes a parse. The test pins down that this extra parse happens only
// when the text has both escaped brackets and something that could be a link.
TEST(ProtectMathTest, ParsesOnlyWithEscapedBrackets)
{
    // The counter is shared by the whole process and other tests raise it too, so only the
    // difference from this starting value means anything.
    const std::size_t before = textPassParseCount();
    protectMath("$x$ and [link](x) and \\(y\\)");
    EXPECT_EQ(textPassParseCount(), before);
    protectMath("[a \\[1\\]](x)");
    // Exactly one parse is expected, because the escaped brackets stand inside something shaped
    // like a link.
    EXPECT_EQ(textPassParseCount(), before + 1);
    // Escaped brackets where no link can be: nothing to look up.
    protectMath("\\[1\\] fixed\n\\[2\\] [plain] text");
    // The count has not moved since the last check, although the text has two pairs of escaped
    // brackets and a plain bracketed word.
    EXPECT_EQ(textPassParseCount(), before + 1);
}

// Lists display sources only, since escaped square brackets can give no other kind of formula. An
// empty list means that the brackets were kept as link text or as part of an address.
struct LinkShapeCase {
    const char* name;
    std::string markdown;
    std::vector<std::string> blockSources;
};

class EscapedBracketsInLinkShapesTest : public testing::TestWithParam<LinkShapeCase> {};

// Every kind of link still gets its escaped brackets looked up.
TEST_P(EscapedBracketsInLinkShapesTest, StayLiteral)
{
    EXPECT_EQ(protectMath(GetParam().markdown).blockSources, GetParam().blockSources);
}

// In BetweenAndInsideLinks the pairs around 2 and 4 lie in link text and stay, while 1, 3 and 5
// stand between links and become formulas. In LinkInImageText only the pair around 1 is inside the
// inner link; 2 is in the image description but outside that link, so it is taken. NoLinkAnywhere
// has the same brackets as Shortcut, but without a definition they form no link.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapedBracketsInLinkShapesTest,
    testing::Values(LinkShapeCase{"Inline", "[a \\[1\\] b](x)", {}},
                    LinkShapeCase{"FullReference", "[a \\[1\\] b][r]\n\n[r]: /u", {}},
                    // The definition's label is no link: only its brackets are read as a formula.
                    LinkShapeCase{"Shortcut", "[a \\[1\\] b]\n\n[a \\[1\\] b]: /u", {"1"}},
                    LinkShapeCase{"Autolink", "<https://e.org/\\[1\\]>", {}},
                    LinkShapeCase{"NoLinkAnywhere", "[a \\[1\\] b] text", {"1"}},
                    // Many links, escapes inside and between them.
                    LinkShapeCase{"BetweenAndInsideLinks",
                                  "[a](x) \\[1\\] [b \\[2\\]](y) \\[3\\] [c](z) [d \\[4\\]](w) \\[5\\]",
                                  {"1", "3", "5"}},
                    LinkShapeCase{"LinkInImageText", "![a [b \\[1\\]](x) \\[2\\]](i.png) \\[3\\]", {"2", "3"}}),
    [](const auto& info) { return info.param.name; });

// The expected HTML is compared as a whole, so line feeds, attribute order and source positions
// all count. A change in the formatter's output has to be carried over to these strings.
struct RenderCase {
    const char* name;
    std::string markdown;
    std::string expectedHTML;
};

class MathRenderTest : public testing::TestWithParam<RenderCase> {};

TEST_P(MathRenderTest, RestoresIntoTheArticle)
{
    const RestoredMath restored = renderWithMath(GetParam().markdown);
    EXPECT_EQ(restored.html, GetParam().expectedHTML);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MathRenderTest,
    testing::Values(
        RenderCase{"DisplayBlockCoversItsLines", "# a\nb\n\n$$\na^2\n$$\n\nc",
                   "<h1 data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">a</h1>\n"
                   "<p data-source-line=\"2\" data-source-start=\"2\" data-source-end=\"2\">b</p>\n"
                   "<div class=\"md-source-blank-line\" aria-hidden=\"true\"></div>\n"
                   "<div data-source-line=\"4\" data-source-start=\"4\" data-source-end=\"6\" class=\"math math-display\">"
                   "\na^2\n</div>\n"
                   "<div class=\"md-source-blank-line\" aria-hidden=\"true\"></div>\n"
                   "<p data-source-line=\"8\" data-source-start=\"8\" data-source-end=\"8\">c</p>\n"},
        RenderCase{"DisplayInsideParagraph", "Text $$x$$ more",
                   "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">Text "
                   "<div class=\"math math-display\">x</div> more</p>\n"},
        RenderCase{"InlineAloneReplacesParagraph", "$x$", "<span class=\"math math-inline\">x</span>\n"},
        RenderCase{"TeXIsEscaped", "$a<b & \"c\"$",
                   "<span class=\"math math-inline\">a&lt;b &amp; &quot;c&quot;</span>\n"},
        RenderCase{"DestinationKeepsEscapedParens", "[annular](https://e.org/Annulus_\\(mathematics\\))",
                   "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">"
                   "<a href=\"https://e.org/Annulus_(mathematics)\">annular</a></p>\n"},
        RenderCase{"ReferenceDefinitionKeepsDollars", "[v8]\n\n[v8]: https://e.org/a_$x$_b",
                   "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">"
                   "<a href=\"https://e.org/a_$x$_b\">v8</a></p>\n"},
        RenderCase{"EscapedLinkBracketsStayLiteral", "[a \\[1\\] b](page.html)",
                   "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\"><a href=\"page.html\">"
                   "a [1] b</a></p>\n"},
        // Inside a tag a formula can only be text: an element there would
        // end the attribute and spill the rest of the tag onto the page.
        // The quote stays one block around its formula.
        RenderCase{"DisplayInBlockQuote", "> $$\n> x\n> $$\n> after",
                   "<blockquote data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"4\">\n"
                   "<div data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"3\" class=\"math math-display\">"
                   "\nx\n</div>\n"
                   "<p data-source-line=\"4\" data-source-start=\"4\" data-source-end=\"4\">after</p>\n"
                   "</blockquote>\n"},
        RenderCase{"FormulasInImageDescriptionStayText", "![Plot of $f(x)$ and $$y$$](plot.png)",
                   "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">"
                   "<img src=\"plot.png\" alt=\"Plot of $f(x)$ and $$y$$\" /></p>\n"},
        RenderCase{"FormulaInRawHTMLAttributeStaysText", "<img alt=\"$a<b$\" src=\"p.png\">",
                   "<img alt=\"$a&lt;b$\" src=\"p.png\">\n"},
        RenderCase{"BareURLKeepsItsDollars", "see https://e.org/a$b$c",
                   "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">see "
                   "<a href=\"https://e.org/a$b$c\">https://e.org/a<span class=\"math math-inline\">b</span>c</a></p>\n"},
        RenderCase{"BareLessThanInRawHTMLIsNoTag", "<div>a < b $x$</div>",
                   "<div>a < b <span class=\"math math-inline\">x</span></div>\n"}),
    [](const auto& info) { return info.param.name; });

// A table row is split into cells at its pipes. The token that stands for the formula during the
// parse has no pipe, so the one in "a|b" cannot end the cell early.
TEST(MathRenderTest, PipeInsideFormulaKeepsTableCells)
{
    const RestoredMath restored = renderWithMath("| a | b |\n|---|---|\n| $a|b$ | c |");
    EXPECT_NE(restored.html.find("<span class=\"math math-inline\">a|b</span>"), std::string::npos) << restored.html;
    std::size_t bodyCells = 0;
    // The search text leaves out the closing bracket, so cells with attributes are counted too,
    // while header cells written as th are not. Starting again at at + 1 moves past the tag just
    // found.
    for (std::size_t at = restored.html.find("<td"); at != std::string::npos; at = restored.html.find("<td", at + 1)) {
        ++bodyCells;
    }
    // One cell for the formula and one for "c".
    EXPECT_EQ(bodyCells, 2u);
}

// The arguments after the HTML are the display sources, their line counts and the inline sources.
// With all three empty the flag for formulas must stay false as well.
TEST(RestoreMathTest, WithoutFormulasReturnsHTMLUnchanged)
{
    const RestoredMath restored = restoreMath("<p>x</p>", {}, {}, {});
    EXPECT_EQ(restored, (RestoredMath{"<p>x</p>", false}));
}

// A document that spells out a token itself must neither stop the program
// nor have other content put in place of its text.
TEST(RestoreMathTest, TokenWithoutEntryIsWrittenBack)
{
    // There is one display source and no inline source, so only display index 0 is valid. Display
    // 7 and inline 3 lie past the end of their lists and must be written back with their
    // paragraphs intact.
    const std::string html = "<p>" + mathBlockToken(7) + "</p>\n<p>" + mathInlineToken(3) + "</p>\n" + mathBlockToken(0);
    const RestoredMath restored = restoreMath(html, {"x"}, {1}, {});
    EXPECT_EQ(restored.html, "<p>" + mathBlockToken(7) + "</p>\n<p>" + mathInlineToken(3) +
                                 "</p>\n<div class=\"math math-display\">x</div>");
    // One token with an entry is enough, even though the other two had none.
    EXPECT_TRUE(restored.containsMath);
}

// The formula in this text is inline formula 0. If a real token were spelled like the literal
// VelmoraMathInline0Token, the word in the text would turn into a second copy of x.
TEST(RestoreMathTest, DocumentTextShapedLikeTokensSurvives)
{
    const std::string literal = "VelmoraMathBlock7Token VelmoraMathInline0Token VelmoraProtect0Token";
    const RestoredMath restored = renderWithMath(literal + " and $x$ `code`");
    EXPECT_EQ(restored.html, "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">" + literal +
                                 " and <span class=\"math math-inline\">x</span> <code>code</code></p>\n");
}

// Random texts: line numbers are kept, and with no HTML around the tokens
// restoring gives back text with every formula as an element.
TEST(ProtectMathTest, RandomTextsKeepTheirLines)
{
    // Mostly whole delimiters, so that short texts often open, close and nest formulas, code and
    // links. The two-byte Hebrew letter and the invalid byte \xff check that text is not cut or
    // lost at odd bytes.
    const std::vector<std::string> alphabet{"$", "$$", "a", " ", "\n", "\r\n", "`", "```", "```math\n", "\\[",
                                            "\\]", "\\(", "\\)", "\\", "[", "](x)", "<", "&", "\u05D0", "\xff"};
    // A fixed seed gives the same texts in every run, so a failure can be repeated. The C++
    // standard fixes the output of mt19937 but not that of its distributions, which is a reason to
    // keep the plain remainder below.
    std::mt19937 random(11);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        // Gives 0 to 29 pieces, so the empty text is tried as well.
        const int length = static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const ProtectedMath math = protectMath(text);
        ASSERT_EQ(countLineBreaks(math.text), countLineBreaks(text)) << text;
        // Stops the test before the restore if the lists differ in length, because restoreMath
        // needs a line count for each display source.
        ASSERT_EQ(math.blockSources.size(), math.blockLineCounts.size());
        const RestoredMath restored = restoreMath(math.text, math);
        EXPECT_EQ(restored.containsMath, !math.blockSources.empty() || !math.inlineSources.empty());
        // Sixteen characters is the length of VelmoraMathBlock. The index is left out, so a
        // leftover display token of any number is found, also one inside the source of an outer
        // formula.
        EXPECT_EQ(restored.html.find(mathBlockToken(0).substr(0, 16)), std::string::npos) << text;
    }
}

// The unit is repeated 20000 times, so it should be a short piece that gives the search a new
// start each time.
struct HostileCase {
    const char* name;
    std::string unit;
};

class ProtectMathHostileTest : public testing::TestWithParam<HostileCase> {};

// Openers that never close must not make every later start rescan the rest
// of the text (that took seconds for a few thousand of them).
TEST_P(ProtectMathHostileTest, Finishes)
{
    std::string text;
    for (int i = 0; i < 20000; ++i) text += GetParam().unit;
    // A complete formula after all the openers leaves the search something to find at the very end
    // of the text.
    text += "$x$";
    // Looking through the rest of the text from each of 20000 starts would take about 20000 *
    // 20000 / 2 = 200 million steps. There is no time limit here, so a slow search shows as a test
    // run that hardly moves.
    const ProtectedMath math = protectMath(text);
    EXPECT_EQ(countLineBreaks(math.text), countLineBreaks(text));
}

// The fence unit has an info string, which lets it open a fence but not close one. Single and
// double backslash forms have separate units, so both spellings are tried.
INSTANTIATE_TEST_SUITE_P(Cases, ProtectMathHostileTest,
                         testing::Values(HostileCase{"UnclosedFences", "```a\n"}, HostileCase{"Brackets", "\\[ "},
                                         HostileCase{"DoubleBrackets", "\\\\[ "}, HostileCase{"Parens", "\\( "},
                                         HostileCase{"DoubleParens", "\\\\( "}, HostileCase{"Dollars", "$ "},
                                         HostileCase{"DisplayDollars", "$$a$ "}, HostileCase{"CodeSpans", "`` `"}),
                         [](const auto& info) { return info.param.name; });

// MarkdownHTMLUtilsTest.cpp has a struct of the same name with other fields. The unnamed
// namespaces keep the two apart as long as the files are compiled separately.
struct RestoreCase {
    const char* name;
    std::string html;
    std::string expected;
};

class RestoreMathFormTest : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreMathFormTest, ChoosesParagraphOrBareForm)
{
    // Each case gets the same lists: display formula 0 is "x" over three lines and inline formula
    // 0 is "y". The HTML of a new case should use index 0 unless it is about a missing entry.
    EXPECT_EQ(restoreMath(GetParam().html, {"x"}, {3}, {"y"}).html, GetParam().expected);
}

// A paragraph gives way to the formula only when a single token is all it holds; text beside the
// token or a second token keeps it. A display formula takes over the paragraph's attributes and
// moves the end line from 4 to 6, while an inline one drops them, class included. PreIsNoParagraph
// makes sure that the tag name is compared in full, since "<pre" also begins with "<p".
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreMathFormTest,
    testing::Values(
        RestoreCase{"ParagraphCarriesItsPositions",
                    "<p data-source-line=\"4\" data-source-start=\"4\" data-source-end=\"4\">" + mathBlockToken(0) + "</p>",
                    "<div data-source-line=\"4\" data-source-start=\"4\" data-source-end=\"6\" class=\"math math-display\">x</div>"},
        RestoreCase{"PlainParagraph", "<p>" + mathBlockToken(0) + "</p>", "<div class=\"math math-display\">x</div>"},
        RestoreCase{"InlineParagraphDropsIt", "<li>\n<p class=\"a\">" + mathInlineToken(0) + "</p>",
                    "<li>\n<span class=\"math math-inline\">y</span>"},
        RestoreCase{"TextBesideTokenKeepsParagraph", "<p>a " + mathInlineToken(0) + "</p>",
                    "<p>a <span class=\"math math-inline\">y</span></p>"},
        RestoreCase{"PreIsNoParagraph", "<pre>" + mathInlineToken(0) + "</p>",
                    "<pre><span class=\"math math-inline\">y</span></p>"},
        RestoreCase{"ListItemIsNoParagraph", "<li>" + mathInlineToken(0) + "</li>",
                    "<li><span class=\"math math-inline\">y</span></li>"},
        RestoreCase{"TwoTokensInOneParagraph", "<p>" + mathInlineToken(0) + mathInlineToken(0) + "</p>",
                    "<p><span class=\"math math-inline\">y</span><span class=\"math math-inline\">y</span></p>"}),
    [](const auto& info) { return info.param.name; });

// The attributes are written as they stand inside a tag, with their leading space, so the result
// can be put straight after a tag name.
struct AdjustCase {
    const char* name;
    std::string attributes;
    int lineCount;
    std::string expected;
};

class AdjustedSourceAttributesTest : public testing::TestWithParam<AdjustCase> {};

TEST_P(AdjustedSourceAttributesTest, StretchesTheEnd)
{
    EXPECT_EQ(adjustedMathSourceAttributes(GetParam().attributes, GetParam().lineCount), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustedSourceAttributesTest,
    testing::Values(AdjustCase{"OneLineUnchanged", " data-source-start=\"4\" data-source-end=\"4\"", 1,
                               " data-source-start=\"4\" data-source-end=\"4\""},
                    AdjustCase{"ThreeLines", " data-source-start=\"4\" data-source-end=\"4\"", 3,
                               " data-source-start=\"4\" data-source-end=\"6\""},
                    AdjustCase{"NoStartUnchanged", " data-source-end=\"4\"", 3, " data-source-end=\"4\""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::render::MarkdownHTML
