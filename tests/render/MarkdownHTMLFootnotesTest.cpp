/*
 * Checks the footnote passes around the Markdown parser: taking definitions out of the text,
 * putting tokens where references stand, turning the tokens into links in the finished HTML, and
 * writing the section at the end. Some tests look at a single pass, while others go through
 * renderArticle, which chains them with the math and highlight passes. Since the passes edit text
 * before it is parsed, many cases guard what such edits could spoil: line numbers, and brackets in
 * code or attributes that have to stay as typed.
 */
#include "render/MarkdownHTMLFootnotes.h"

#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownHTMLHighlight.h"
#include "render/MarkdownHTMLMath.h"
#include "render/MarkdownParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace sorvane::render::MarkdownHTML {
namespace {

using testing::HasSubstr;
using testing::Not;

// The body passes in the page's order, then the section.
std::string renderArticle(const std::string& markdown, int sourceLineOffset = 0)
{
    // Each pass works on the output of the one before, so math and highlights see a text without
    // definitions and with tokens for references.
    const ProtectedFootnotes footnotes = protectFootnotes(markdown);
    const ProtectedMath math = protectMath(footnotes.text);
    const std::string parsed = MarkdownHighlightSource::markHighlights(math.text);
    const MarkdownDocument document = parseMarkdown(parsed);
    EscapingHTMLFormatter formatter;
    formatter.sourceLineOffset = sourceLineOffset;
    // One set of lines comes from the Markdown as written, the other from what the parser was
    // given. They can be matched by number only while the passes above keep the line count.
    formatter.sourceLines = splitSourceLines(markdown);
    formatter.parsedSourceLines = splitSourceLines(parsed);
    formatter.visitDocument(document.get());
    // Restoring runs backwards: math was hidden last and comes back first.
    std::string html = restoreMath(formatter.result, math).html;
    html = restoreFootnoteReferences(html, footnotes.references);
    // The section gets the same offset as the body, so both count source lines alike. It is
    // rendered on its own, as the definitions were no longer in the text that the parser saw.
    return html + footnotesSectionHTML(footnotes.definitions, footnotes.references, sourceLineOffset, true).html;
}

// Numbers follow the first reference in the text and not the order of definitions: a is met first
// and becomes 1, although b is defined above it.
TEST(ProtectFootnotesTest, NumbersByFirstReferenceAndCountsOrdinals)
{
    const ProtectedFootnotes result = protectFootnotes("[^b]: bee\n\nx[^a] y[^B] z[^a]\n\n[^a]: ay\n");
    EXPECT_EQ(result.text, "\n\nx" + footnoteReferenceToken(0) + " y" + footnoteReferenceToken(1) + " z" +
                               footnoteReferenceToken(2) + "\n\n\n");
    EXPECT_EQ(result.definitions, (std::vector<FootnoteDefinition>{{"a", "a", "ay", 1, 5}, {"b", "b", "bee", 2, 1}}));
    // Each entry holds the footnote's number, which reference to it this is, and the text as
    // typed. The third reference is the second one to footnote 1, hence 1 and 2. The capital B
    // still finds b.
    EXPECT_EQ(result.references, (std::vector<FootnoteReference>{{1, 1, "[^a]"}, {2, 1, "[^B]"}, {1, 2, "[^a]"}}));
}

// Without a caret the brackets are ordinary link syntax, so the text has to reach the parser as
// typed.
TEST(ProtectFootnotesTest, TextWithoutCaretBracketIsUnchanged)
{
    const ProtectedFootnotes result = protectFootnotes("[a]: x\n[b]");
    EXPECT_EQ(result, (ProtectedFootnotes{"[a]: x\n[b]", {}, {}}));
}

struct DefinitionCase {
    const char* name;
    std::string markdown;
    std::string content;   // of the footnote "n"; "-" when none is extracted
    std::string text;      // the text left behind
};

class ExtractFootnoteDefinitionsTest : public testing::TestWithParam<DefinitionCase> {};

TEST_P(ExtractFootnoteDefinitionsTest, Extracts)
{
    const DefinitionCase& c = GetParam();
    // The map is keyed by the trimmed, lower-case label, so looking up n also finds a definition
    // written with spaces and a capital N.
    const auto [text, definitions] = extractFootnoteDefinitions(c.markdown);
    const auto found = definitions.find("n");
    // The dash keeps a missing definition apart from one that was found with empty content.
    EXPECT_EQ(found == definitions.end() ? std::string("-") : found->second.content, c.content);
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFootnoteDefinitionsTest,
    testing::Values(
        DefinitionCase{"OneLine", "[^n]: text", "text", ""},
        DefinitionCase{"KeyTrimmedAndLowerCased", "[^ N ]:  text", "text", ""},
        DefinitionCase{"FourSpaceContinuation", "[^n]: a\n    b\nc", "a\nb", "\n\nc"},
        DefinitionCase{"TabContinuation", "[^n]: a\n\tb", "a\nb", "\n"},
        DefinitionCase{"BlankThenIndentedContinues", "[^n]: a\n\n    b\nc", "a\n\nb", "\n\n\nc"},
        DefinitionCase{"BlankThenUnindentedEnds", "[^n]: a\n\nb", "a", "\n\nb"},
        DefinitionCase{"UpToThreeSpacesBefore", "   [^n]: a", "a", ""},
        DefinitionCase{"FourSpacesBeforeIsNone", "    [^n]: a", "-", "    [^n]: a"},
        DefinitionCase{"LaterDefinitionWins", "[^n]: a\n[^n]: b", "b", "\n"},
        DefinitionCase{"CRLFLines", "[^n]: a\r\n    b\r\n\r\nc\r\n", "a\nb", "\n\n\r\nc\r\n"},
        // Shown code stays code.
        DefinitionCase{"InsideFencedCodeBlock", "```\n[^n]: shown\n```", "-", "```\n[^n]: shown\n```"},
        DefinitionCase{"InsideTildeFence", "~~~ text\n[^n]: shown\n~~~", "-", "~~~ text\n[^n]: shown\n~~~"},
        DefinitionCase{"TabBeforeIsADefinition", "x\n\n\t[^n]: a", "a", "x\n\n"},
        DefinitionCase{"InsideListItemFence", "- a\n\n  ```\n  [^n]: shown\n  ```", "-",
                       "- a\n\n  ```\n  [^n]: shown\n  ```"},
        DefinitionCase{"AfterFencedCodeBlock", "```\ncode\n```\n[^n]: real", "real", "```\ncode\n```\n"}),
    [](const auto& info) { return info.param.name; });

TEST(FootnotesArticleTest, ThreeReferencesTwoFootnotes)
{
    const std::string html = renderArticle("x[^a] y[^b] z[^a]\n\n[^a]: Ay.\n[^b]: Bee.");
    EXPECT_THAT(html, HasSubstr("<sup class=\"footnote-ref\"><a id=\"fnref-1\" href=\"#fn-1\" aria-label=\"Footnote 1\">1</a></sup>"));
    EXPECT_THAT(html, HasSubstr("<a id=\"fnref-2\" href=\"#fn-2\""));
    // A repeated reference adds its ordinal to the id, because ids must be unique in a page. Its
    // link still goes to the same footnote.
    EXPECT_THAT(html, HasSubstr("<a id=\"fnref-1-2\" href=\"#fn-1\""));
    const std::size_t first = html.find("<li id=\"fn-1\">");
    const std::size_t second = html.find("<li id=\"fn-2\">");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    // There is one back link for each reference, and they stand inside the last paragraph of the
    // note.
    EXPECT_THAT(html, HasSubstr("Ay. <span class=\"footnote-backrefs\">"
                                "<a href=\"#fnref-1\" class=\"footnote-backref\" aria-label=\"Back to reference 1\">&#8617;</a> "
                                "<a href=\"#fnref-1-2\" class=\"footnote-backref\" aria-label=\"Back to reference 1\">&#8617;</a>"
                                "</span></p>"));
}

TEST(FootnotesArticleTest, SingleFootnoteMarkup)
{
    const std::string html = renderArticle("a[^1]\n\n[^1]: Note.");
    EXPECT_EQ(html,
              "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">a<sup class=\"footnote-ref\">"
              "<a id=\"fnref-1\" href=\"#fn-1\" aria-label=\"Footnote 1\">1</a></sup></p>\n"
              "\n<section class=\"footnotes\" role=\"doc-endnotes\">\n<hr />\n<ol>\n<li id=\"fn-1\">\n"
              "<p data-source-line=\"3\" data-source-start=\"3\" data-source-end=\"3\">Note. "
              "<span class=\"footnote-backrefs\"><a href=\"#fnref-1\" class=\"footnote-backref\" "
              "aria-label=\"Back to reference 1\">&#8617;</a></span></p>\n\n</li>\n</ol>\n</section>");
}

// The two fragments are optional: an empty one means that this side is not checked.
struct ArticleCase {
    const char* name;
    std::string markdown;
    std::string present;
    std::string absent;
};

class FootnotesArticleCaseTest : public testing::TestWithParam<ArticleCase> {};

TEST_P(FootnotesArticleCaseTest, Renders)
{
    const std::string html = renderArticle(GetParam().markdown);
    if (!GetParam().present.empty()) {
        EXPECT_THAT(html, HasSubstr(GetParam().present));
    }
    // The empty string is contained in every text, so without this guard a row that names no
    // absent text would fail.
    if (!GetParam().absent.empty()) {
        EXPECT_THAT(html, Not(HasSubstr(GetParam().absent)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FootnotesArticleCaseTest,
    testing::Values(
        ArticleCase{"LabelsMatchWithoutCase", "x[^Note]\n\n[^note]: n", "<li id=\"fn-1\">", ""},
        ArticleCase{"ReferenceInCodeSpanStays", "`[^a]` x[^a]\n\n[^a]: n", "<code>[^a]</code>", "fnref-1-2"},
        ArticleCase{"ReferenceInFenceStays", "```\n[^a]\n```\nx[^a]\n\n[^a]: n", "<code>[^a]\n</code>", "fnref-1-2"},
        ArticleCase{"ReferenceInTildeFenceStays", "~~~\n[^a]\n~~~\nx[^a]\n\n[^a]: n", "<code>[^a]\n</code>",
                    "fnref-1-2"},
        // A definition whose lines hold a lone CR leaves as many lines behind.
        ArticleCase{"LinesBelowADefinitionWithALoneCRKeepTheirNumbers",
                    "[^a]: one\n    two\rthree\n\nx[^a]\n- [ ] task",
                    "<li class=\"task-list-item\" data-source-line=\"6\"", ""},
        ArticleCase{"ReferenceWithoutDefinitionStays", "x[^none]", "x[^none]", "footnotes"},
        ArticleCase{"UnreferencedDefinitionVanishes", "x\n\n[^a]: gone", "", "gone"},
        ArticleCase{"BackLinksBeforeTrailingCodeBlock", "x[^a]\n\n[^a]: text\n\n        code",
                    "text <span class=\"footnote-backrefs\">", ""},
        ArticleCase{"BackLinksAppendedWithoutParagraph", "x[^a]\n\n[^a]: # Head",
                    "</h1>\n<span class=\"footnote-backrefs\">", ""},
        ArticleCase{"DefinitionShownInFenceStaysInCode", "x[^1]\n\n```\n[^1]: shown\n```\n\n[^1]: real",
                    "<code>[^1]: shown\n</code>", ""},
        ArticleCase{"DefinitionShownInTildeFenceStaysInCode", "x[^1]\n\n~~~~\n[^1]: shown\n~~~~\n\n[^1]: real",
                    "<code>[^1]: shown\n</code>", ""},
        // Code blocks that do not start at the line's start are code too.
        ArticleCase{"ReferenceInIndentedCodeStays", "    [^a]\n\nx[^a]\n\n[^a]: n", "<code>[^a]\n</code>", "fnref-1-2"},
        ArticleCase{"ReferenceInListFenceStays", "- item\n\n  ```\n  [^a]\n  ```\n\nx[^a]\n\n[^a]: n",
                    "<code>[^a]\n</code>", "fnref-1-2"},
        ArticleCase{"ReferenceInQuotedFenceStays", "> ~~~\n> [^a]\n> ~~~\n\nx[^a]\n\n[^a]: n", "<code>[^a]\n</code>",
                    "fnref-1-2"},
        ArticleCase{"ReferenceInListIndentedCodeStays", "- item\n\n      a [^a]\n\nx[^a]\n\n[^a]: n",
                    "<code>a [^a]\n</code>", "fnref-1-2"},
        ArticleCase{"DefinitionShownInListFenceStaysInCode", "x[^1]\n\n- item\n\n  ```\n  [^1]: shown\n  ```\n\n[^1]: real",
                    "<code>[^1]: shown\n</code>", ""},
        ArticleCase{"DefinitionShownInIndentedFenceStaysInCode", "x[^1]\n\n  ~~~\n  [^1]: shown\n  ~~~\n\n[^1]: real",
                    "<code>[^1]: shown\n</code>", ""},
        ArticleCase{"ReferenceInIndentedListParagraphIsLinked", "- a\n\n    b[^a]\n\n[^a]: n",
                    "b<sup class=\"footnote-ref\"><a id=\"fnref-1\"", "[^a]"},
        ArticleCase{"ReferenceAfterIndentedCodeIsLinked", "    code\nx[^a]\n\n[^a]: n",
                    "x<sup class=\"footnote-ref\"><a id=\"fnref-1\"", "[^a]"},
        // Inside a tag a superscript would end the attribute and spill into
        // the page: the reference stays as written there.
        ArticleCase{"ReferenceInImageTextStaysInItsAttribute", "![pic[^1]](u.png) x[^1]\n\n[^1]: n",
                    "alt=\"pic[^1]\" /> x<sup class=\"footnote-ref\"><a id=\"fnref-1-2\"", "alt=\"pic<"},
        ArticleCase{"ReferenceInLinkAddressStaysInItsAttribute", "[x](https://e.com/[^A]) x[^a]\n\n[^a]: n",
                    "<a href=\"https://e.com/[^A]\">x</a>", "href=\"https://e.com/<"},
        ArticleCase{"ReferenceInRawTagStaysInItsAttribute", "<span title='a \"[^1]\" b'>t</span>\n\n[^1]: n",
                    "<span title='a \"[^1]\" b'>t</span>", "<sup"},
        ArticleCase{"ReferenceInsideFootnoteStaysText", "x[^a]\n\n[^a]: see [^a]", "see [^a]", ""}),
    [](const auto& info) { return info.param.name; });

// Random texts: line numbers are kept, every reference token comes back as a
// link, and definitions point at lines that exist.
TEST(ProtectFootnotesTest, RandomTextsKeepTheirLines)
{
    // The pieces are picked to run into one another: labels in both cases, definitions, fences,
    // indents and loose brackets. The last is a byte that cannot occur in valid UTF-8.
    const std::vector<std::string> alphabet{"[^a]", "[^B]", "[^a]: ", "[^b]:", "x", " ", "\n", "\r\n", "    ",
                                            "\t", "`", "```\n", "]", "[", "^", "\xff"};
    // The fixed seed gives the same texts in every run. The standard fixes this engine's output,
    // and taking remainders avoids distributions, whose results may differ between libraries.
    std::mt19937 random(5);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        // Gives 0 to 29 pieces, so the empty text can come up too.
        const int length = static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const ProtectedFootnotes footnotes = protectFootnotes(text);
        ASSERT_EQ(std::count(footnotes.text.begin(), footnotes.text.end(), '\n'),
                  std::count(text.begin(), text.end(), '\n'))
            << text;
        // Counting line feeds is enough here, because the alphabet has a CR only as part of CR LF.
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        for (const FootnoteDefinition& definition : footnotes.definitions) {
            EXPECT_GE(definition.sourceLine, 1);
            EXPECT_LE(definition.sourceLine, lines);
        }
        // Restores straight into the protected text. The parser is left out, so a token that
        // remains can only be one that restoring did not find.
        const std::string restored = restoreFootnoteReferences(footnotes.text, footnotes.references);
        EXPECT_EQ(restored.find(footnoteReferenceToken(0).substr(0, 20)), std::string::npos) << text;
        // The result is not looked at: the call only has to get through whatever the random
        // definitions hold.
        footnotesSectionHTML(footnotes.definitions, footnotes.references, 0, false);
    }
}

// Feeds in many openers that find no end. Scanning the rest of the text from each of 20000 openers
// would take some 400 million steps, so the passes must not start over for every one.
TEST(ProtectFootnotesTest, UnclosedLabelsAndFencesFinish)
{
    std::string text = "x[^a]\n\n[^a]: n\n";
    for (int i = 0; i < 20000; ++i) text += "[^";
    text += "\n";
    // A fence with a word behind it can open a block but not close one, so none of these lines
    // ends the block before it.
    for (int i = 0; i < 20000; ++i) text += "```a\n";
    for (int i = 0; i < 20000; ++i) text += "~~~a\n";
    const ProtectedFootnotes footnotes = protectFootnotes(text);
    // Only the reference in the first line counts, and the flood of openers after it adds none.
    EXPECT_EQ(footnotes.references.size(), 1u);
}

TEST(FootnotesSectionTest, SourceLinesIncludeTheFrontMatterOffset)
{
    std::string markdown = "x[^a]\n";
    for (int line = 2; line < 12; ++line) markdown += "\n";
    markdown += "[^a]: on line twelve";
    const ProtectedFootnotes footnotes = protectFootnotes(markdown);
    ASSERT_EQ(footnotes.definitions.size(), 1u);
    EXPECT_EQ(footnotes.definitions[0].sourceLine, 12);
    // The definition keeps its line within the given text, and the offset is added only when the
    // section is written: 12 + 4 = 16.
    const RenderedFootnotes section = footnotesSectionHTML(footnotes.definitions, footnotes.references, 4, true);
    EXPECT_THAT(section.html, HasSubstr("<p data-source-line=\"16\" data-source-start=\"16\" data-source-end=\"16\">"));
}

// The body of a footnote maps to the lines it stands on, also when it starts
// below its label; a task box there reports its own line, not its neighbour's.
struct BodyLineCase {
    const char* name;
    std::string markdown;
    std::string element;  // the start of the element written for that line
};

class FootnoteBodyLinesTest : public testing::TestWithParam<BodyLineCase> {};

TEST_P(FootnoteBodyLinesTest, ElementsCarryTheirOwnSourceLines)
{
    // The rows go through the footnote passes alone, and with offset 0 the expected numbers are
    // plain lines of the row's Markdown.
    const ProtectedFootnotes footnotes = protectFootnotes(GetParam().markdown);
    const RenderedFootnotes section = footnotesSectionHTML(footnotes.definitions, footnotes.references, 0, true);
    EXPECT_THAT(section.html, HasSubstr(GetParam().element));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FootnoteBodyLinesTest,
    testing::Values(
        BodyLineCase{"BodyOnTheLabelLine", "x[^a]\n\n[^a]: one\n\n    two",
                     "<p data-source-line=\"5\" data-source-start=\"5\" data-source-end=\"5\">two"},
        BodyLineCase{"BodyOnTheNextLine", "x[^a]\n\n[^a]:\n    below",
                     "<p data-source-line=\"4\" data-source-start=\"4\" data-source-end=\"4\">below"},
        BodyLineCase{"BodyAfterABlankLine", "x[^a]\n\n[^a]:\n\n    below",
                     "<p data-source-line=\"5\" data-source-start=\"5\" data-source-end=\"5\">below"},
        // Lines are the parser's: a lone CR above a definition ends a line.
        BodyLineCase{"DefinitionBelowALoneCR", "x[^a]\rmore\n\n[^a]: one",
                     "<p data-source-line=\"4\" data-source-start=\"4\" data-source-end=\"4\">one"},
        BodyLineCase{"TaskListBelowTheLabel", "x[^a]\r\n\r\n[^a]:\r\n    - [ ] one\r\n    - [ ] two\r\n",
                     "<li class=\"task-list-item\" data-source-line=\"5\" data-source-start=\"5\" "
                     "data-source-end=\"5\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled=\"\" /> "
                     "<p data-source-line=\"5\" data-source-start=\"5\" data-source-end=\"5\">two"}),
    [](const auto& info) { return info.param.name; });

// The section reports these flags itself, because footnote bodies are taken out of the text before
// the article's body is rendered.
TEST(FootnotesSectionTest, FlagsComeFromFootnoteBodies)
{
    const ProtectedFootnotes footnotes = protectFootnotes("x[^a]\n\n[^a]: $e^x$ and ==mark==");
    RenderedFootnotes section = footnotesSectionHTML(footnotes.definitions, footnotes.references, 0, true);
    EXPECT_TRUE(section.containsMath);
    EXPECT_FALSE(section.containsMermaid);
    EXPECT_THAT(section.html, HasSubstr("<span class=\"math math-inline\">e^x</span>"));
    EXPECT_THAT(section.html, HasSubstr("<mark class=\"md-highlight\">mark</mark>"));

    FootnoteRendering rendering;
    rendering.mermaidFigures = [](std::string_view html) { return std::pair{std::string(html) + "<figure>", true}; };
    section = footnotesSectionHTML(footnotes.definitions, footnotes.references, 0, true, rendering);
    EXPECT_TRUE(section.containsMermaid);
    EXPECT_THAT(section.html, HasSubstr("<figure>"));
}

// The passes share only their once-made patterns and placeholder prefixes;
// first use from many threads at once must give every thread the same result.
TEST(FootnotesArticleTest, ConcurrentRendersAgree)
{
    const std::string markdown = "# T\n\nx[^a] ==y== $z$ `c`\n\n[^a]: note $w$ ==v==\n";
    const std::string expected = renderArticle(markdown);
    // Sized before the threads start. Each thread writes only its own element, so no lock is
    // needed and nothing is moved in memory.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // The index is copied, as the loop changes it while the threads run. The rest is taken by
        // reference, which holds because the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) results[t] = renderArticle(markdown);
        });
    }
    // The results may be read only after this, when no thread can still be writing.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, expected);
    EXPECT_THAT(expected, HasSubstr("<mark class=\"md-highlight\">y</mark>"));
    EXPECT_THAT(expected, HasSubstr("<mark class=\"md-highlight\">v</mark>"));
}

// With no definitions there is no rule and no empty list, and HTML passes through unchanged when
// there are no references.
TEST(FootnotesSectionTest, NoDefinitionsGiveNothing)
{
    EXPECT_EQ(footnotesSectionHTML({}, {}, 0, true), (RenderedFootnotes{"", false, false}));
    EXPECT_EQ(restoreFootnoteReferences("<p>x</p>", {}), "<p>x</p>");
}

// Words in the document that look like placeholders must come out as typed, while the real
// reference and the code span beside them are still restored. Restoring may therefore replace only
// tokens that the passes wrote themselves.
TEST(FootnotesArticleTest, DocumentTextShapedLikeAReferenceTokenSurvives)
{
    const std::string html = renderArticle("VelmoraFootnoteRef0Token VelmoraFootnoteProtect0Token x[^a] `c`\n\n[^a]: n");
    EXPECT_THAT(html, HasSubstr(">VelmoraFootnoteRef0Token VelmoraFootnoteProtect0Token x<sup"));
    EXPECT_THAT(html, HasSubstr("<code>c</code>"));
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML
