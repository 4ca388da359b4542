/*
 * Checks the page builder from Markdown text to finished HTML, together with the passes and
 * scripts it relies on. Most tests call the render helper and then inspect the whole page, the
 * article HTML, or the flags saying which renderers the page still needs. The article is carried
 * in a template element and the Markdown in a script string, so several tests make sure that
 * document text cannot end either early. Each page also has a fresh script nonce, which must be
 * taken out before two whole pages are compared. The last tests call the heading, diagram, script
 * and stylesheet functions directly.
 */
#include "render/page/MarkdownHTMLPage.h"
#include "render/page/MermaidFigures.h"
#include "render/page/PageStylesheet.h"
#include "render/page/RendererScripts.h"

#include "render/settings/DocumentFontSetting.h"
#include "render/settings/TextAlignmentSetting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::render::MarkdownHTML {
namespace {

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Counts matches that do not overlap, with letter case respected. The part must not be empty,
// because the search moves on by its length and would otherwise stay in place for ever.
std::size_t occurrences(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The defaults describe an ordinary centred page with no theme overrides and no stored settings.
// Mind the order: warmup comes second here but sixth in renderPage.
RenderedHTML render(std::string_view markdown, bool warmup = false, ContentWidth width = ContentWidth::centered,
                    const std::optional<ThemeOverrides>& overrides = std::nullopt,
                    const platform::UserDefaults* suite = nullptr)
{
    return renderPage("display", markdown, "md-asset:///docs/", width, overrides, warmup, suite);
}

// Returns what lies between the template's start tag and the last template end tag of the page.
// Searching from the back means that an end tag left unescaped in the document would show up in
// the result instead of cutting it short. A page without a template gives a marker text, so it
// cannot be taken for an empty article.
std::string templateOf(const RenderedHTML& page)
{
    const std::string open = "<template id=\"md-article-source\">";
    const std::size_t start = page.html.find(open);
    const std::size_t end = page.html.rfind("</template>");
    if (start == std::string::npos || end == std::string::npos) return "<missing>";
    return page.html.substr(start + open.size(), end - start - open.size());
}

// ---- The page's shape and flags ------------------------------------------------------

TEST(RenderPage, EmptyDocumentGivesACompletePageWithNothingToRender)
{
    const RenderedHTML page = render("");
    // A reverse search limited to position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(page.html.rfind("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">", 0), 0u);
    EXPECT_TRUE(page.html.ends_with("</template>\n</body>\n</html>"));
    EXPECT_EQ(templateOf(page), "");
    EXPECT_FALSE(page.containsMath);
    EXPECT_FALSE(page.containsMermaid);
    EXPECT_FALSE(page.containsCode);
    EXPECT_FALSE(has(page.html, "__vendor/"));
    EXPECT_TRUE(has(page.html, "window.Velmora.source = \"\";</script>"));
    EXPECT_TRUE(has(page.html, "<base href=\"md-asset:///docs/\">"));
    // The visible article element is empty in the HTML; the content travels in the template.
    EXPECT_TRUE(has(page.html, "<article class=\"markdown-body\"></article>"));
}

TEST(RenderPage, MermaidOnlyDocumentNeedsDiagramsButNoCodeColouring)
{
    const RenderedHTML page = render("```mermaid\ngraph TD; A-->B\n```\n");
    EXPECT_TRUE(page.containsMermaid);
    // A diagram block is a fenced code block in Markdown, yet it must not set the code flag, or
    // the page would load the highlighter for nothing.
    EXPECT_FALSE(page.containsCode);
    EXPECT_FALSE(page.containsMath);
    EXPECT_TRUE(has(page.articleHTML, "<figure data-source-line=\"1\""));
    // The diagram source stays escaped, so the browser reads the arrow as text.
    EXPECT_TRUE(has(page.articleHTML, "graph TD; A--&gt;B"));
    EXPECT_TRUE(has(page.html, "md-asset:///__vendor/mermaid.min.js"));
    EXPECT_FALSE(has(page.html, "md-asset:///__vendor/highlight.min.js"));
}

TEST(RenderPage, CodeColouredWhileBuildingNeedsNoPageHighlighter)
{
    const RenderedHTML page = render("```python\ndef main():\n    return 1\n```\n");
    EXPECT_TRUE(has(page.articleHTML, "data-hljs-done")) << page.articleHTML;
    EXPECT_TRUE(has(page.articleHTML, "hljs-keyword"));
    // The flag means that code is still waiting to be coloured in the page, not that the document
    // has code. Blocks coloured during the build carry data-hljs-done and no longer count.
    EXPECT_FALSE(page.containsCode);
    EXPECT_FALSE(has(page.html, "highlight.min.js"));
}

TEST(RenderPage, CodeInALanguageTheHighlighterLacksStaysPlainAndDone)
{
    const RenderedHTML page = render("```nosuchlanguage\nx < y\n```\n");
    // An unknown language is marked done as well, with its text only escaped. Without the mark the
    // block would count as pending and the page would ask for a highlighter.
    EXPECT_TRUE(has(page.articleHTML, "<code class=\"language-nosuchlanguage\" data-hljs-done=\"1\">x &lt; y"));
    EXPECT_FALSE(page.containsCode);
}

struct PendingCase {
    const char* name;
    const char* html;
    bool pending;
};

class PendingCode : public testing::TestWithParam<PendingCase> {};

// The pattern and the function built for the same question must agree on each case.
TEST_P(PendingCode, Matches)
{
    EXPECT_EQ(pendingCodePattern().search(GetParam().html), GetParam().pending);
    EXPECT_EQ(hasPendingCode(GetParam().html), GetParam().pending);
}

// A block is pending when a pre element holds a code element, with nothing but white space
// between, that is neither marked done nor a mermaid block. Names must match whole: prex and codex
// are other elements, while language-mermaidx and data-hljs-done2 do not exempt a block. A
// finished block does not stop the search, so a later pending one is still found. The ideographic
// space U+3000 counts as white space, and a code tag that never closes does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, PendingCode,
    testing::Values(PendingCase{"plain", "<pre data-source-line=\"1\">\n <code class=\"language-go\">x</code></pre>", true},
                    PendingCase{"done", "<pre><code class=\"language-go\" data-hljs-done=\"1\">x</code></pre>", false},
                    PendingCase{"mermaid", "<pre><code class=\"language-mermaid\">x</code></pre>", false},
                    PendingCase{"inline_code", "<p><code>x</code></p>", false},
                    PendingCase{"preformatted_text", "<pre>text</pre>", false},
                    PendingCase{"longer_tag_names", "<prex><code>x</code></prex><pre><codex>y</codex></pre>", false},
                    PendingCase{"longer_class_words", "<pre><code class=\"language-mermaidx data-hljs-done2\">x", true},
                    PendingCase{"second_block_pending",
                                "<pre><code data-hljs-done=\"1\">a</code></pre><pre>\t\r\n<code>b</code></pre>", true},
                    PendingCase{"non_ascii_space", "<pre>\u3000<code class=\"l\u00e9\">x</code></pre>", true},
                    PendingCase{"unclosed_code_tag", "<pre><code class=\"language-go\"", false}),
    [](const testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

TEST(RenderPage, MathOnlyInAFootnoteStillLoadsTheMathRenderer)
{
    // The body has no formula, so the math flag can come only from the footnote's text.
    const RenderedHTML page = render("Body text.[^1]\n\n[^1]: Euler: $e^{i\\pi} = -1$\n");
    EXPECT_TRUE(page.containsMath);
    EXPECT_TRUE(has(page.articleHTML, "class=\"footnotes\"") || has(page.articleHTML, "footnotes"));
    EXPECT_TRUE(has(page.html, "src: 'md-asset:///__vendor/katex.min.js'"));
    EXPECT_TRUE(has(page.html, "extras: ['md-asset:///__vendor/copy-tex.min.js']"));
}

TEST(RenderPage, ScriptEndTagsInTheTextCannotCloseTheSourceScript)
{
    const RenderedHTML page = render("Text </script><script>alert(1)</script>\n");
    const std::size_t start = page.html.find("window.Velmora.source = ");
    ASSERT_NE(start, std::string::npos);
    // A browser ends a script element at the first end tag, even inside a string. Cutting at that
    // same place yields exactly what the browser would take as the script.
    const std::size_t end = page.html.find("</script>", start);
    const std::string source = page.html.substr(start, end - start);
    EXPECT_FALSE(has(source, "<"));
    // The less-than sign becomes a Unicode escape and the slash gets a backslash. JavaScript turns
    // both back, so the string still holds the original text.
    EXPECT_TRUE(has(source, "\\u003C\\/script>")) << source;
    // The escaping concerns the page alone; the returned Markdown is the text as given.
    EXPECT_EQ(page.markdown, "Text </script><script>alert(1)</script>\n");
}

TEST(RenderPage, TemplateEndTagsInAnyCaseCannotCloseTheTemplate)
{
    const RenderedHTML page = render("a </template> b </TEMPLATE > c\n");
    const std::string content = templateOf(page);
    EXPECT_TRUE(has(content, "<\\/template>"));
    EXPECT_TRUE(has(content, "<\\/TEMPLATE >"));
    // The one remaining end tag is the builder's own. The count respects case, so the capital form
    // needs the check below.
    EXPECT_EQ(occurrences(page.html, "</template"), 1u);
    EXPECT_EQ(occurrences(page.html, "</TEMPLATE"), 0u);
}

TEST(RenderPage, WarmupPageIsHiddenAndCarriesNoSource)
{
    const RenderedHTML page = render("# Hello\n", true);
    EXPECT_TRUE(has(page.html, "<article class=\"markdown-body\" data-warmup=\"1\" "
                               "style=\"opacity:0;pointer-events:none\"></article>"));
    // A warm-up page leaves out the whole assignment, unlike an empty document, which assigns an
    // empty string.
    EXPECT_FALSE(has(page.html, "window.Velmora.source"));
}

TEST(RenderPage, FrontMatterOffsetsSourceLinesAndComesFirst)
{
    const RenderedHTML page = render("---\ntitle: Demo\ntags: [a, b]\nauthor: Me\n---\n# First\n");
    EXPECT_TRUE(has(page.articleHTML, "data-source-line=\"6\"")) << page.articleHTML;
    const std::size_t table = page.articleHTML.find("md-frontmatter");
    const std::size_t heading = page.articleHTML.find("<h1");
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(heading, std::string::npos);
    EXPECT_LT(table, heading);
}

TEST(RenderPage, HeadingsInFootnotesAreNumberedAfterBodyHeadings)
{
    // The footnote's text ends up after the body, so its heading is numbered last: One gets 0, Two
    // gets 1 and Inside gets 2.
    const RenderedHTML page = render("# One\n\nSee[^n].\n\n## Two\n\n[^n]: ## Inside\n");
    const std::size_t inside = page.articleHTML.find("Inside");
    const std::size_t id2 = page.articleHTML.find("id=\"md-heading-2\"");
    ASSERT_NE(inside, std::string::npos);
    ASSERT_NE(id2, std::string::npos) << page.articleHTML;
    EXPECT_LT(id2, inside);
    EXPECT_LT(page.articleHTML.find("id=\"md-heading-1\""), page.articleHTML.find("Two"));
}

TEST(RenderPage, InvalidUtf8IsRepairedButTheGivenTextKept)
{
    // C3 opens a two-byte sequence that the following space breaks off, and FF never occurs in
    // UTF-8. The article shows U+FFFD, whose bytes are EF BF BD.
    const std::string bad = "caf\xC3 \xFF ok\n";
    const RenderedHTML page = render(bad);
    EXPECT_EQ(page.markdown, bad);
    EXPECT_TRUE(has(page.articleHTML, "\xEF\xBF\xBD"));
}

TEST(RenderPage, NulBytesNeverReachThePage)
{
    // A web view takes the page as a C string: a NUL anywhere would end it
    // there. Each one reads as U+FFFD, as the Markdown parser reads them.
    using namespace std::string_literals;
    // The s suffix keeps the text behind each NUL; a plain literal would end at the first one. The
    // documents put NULs into front matter values, keys and lists, paragraphs, code, tables, math,
    // footnotes, wiki links and addresses, since these take different ways through the builder.
    const std::string documents[] = {
        "---\ntitle: a\0b\n---\n# x\n"s,
        "---\nke\0y: v\ntags: [a\0]\n---\ntext\n"s,
        "para\0graph\n\n```\nco\0de\n```\n"s,
        "| a\0 |\n|---|\n| b |\n"s,
        "$a\0b$ and\n\n$$\nx\0\n$$\n"s,
        "note[^n]\n\n[^n]: foot\0note\n"s,
        "[[wi\0ki]] <https://e.org/\0>\n"s,
    };
    for (const auto& markdown : documents) {
        SCOPED_TRACE(testing::PrintToString(markdown));
        const RenderedHTML page = render(markdown);
        // The whole page is searched, not just the article, because the source script and the
        // template carry the text too.
        EXPECT_EQ(page.html.find('\0'), std::string::npos);
        EXPECT_TRUE(has(page.articleHTML, "\xEF\xBF\xBD")) << page.articleHTML;
    }
}

// Files from old Mac programs end their lines with a CR alone, which the
// Markdown parser reads as a line break like any other. Such a file reads as
// the same file with LF line ends (a page reads a CR in text as a LF).
TEST(RenderPage, LinesEndedByCarriageReturnsReadAsLines)
{
    const std::string documents[] = {
        "# Title\n\nSome ==marked== text\n\n## Second\n\npara\nline two\n",
        "---\ntitle: x\n---\n# H\n\ntext\n",
        "a[^1] b[^long]\n\n[^1]: note ==b==\n[^long]: first\n    second\n\n# After\n",
        "| a | b |\n|---|---|\n| 1 | ==2== |\n\n# T\n",
        "$$\nx^2\n$$\n\ntext $a$ and\n\n\\[\ny\n\\]\n",
        "```\ncode [^1]\nmore\n```\n\n- [ ] task\n- [x] done\n\n> quote\n> more\n",
        "Setext\n======\n\ntext\n\nOther\n-----\n",
    };
    for (const auto& lineFeeds : documents) {
        SCOPED_TRACE(testing::PrintToString(lineFeeds));
        std::string carriageReturns = lineFeeds;
        std::replace(carriageReturns.begin(), carriageReturns.end(), '\n', '\r');
        std::string html = render(carriageReturns).articleHTML;
        // Line ends inside text, such as code, may still be CRs in the result. They are turned
        // into LFs before comparing; any other difference, including a wrong source line, fails
        // the test.
        std::replace(html.begin(), html.end(), '\r', '\n');
        EXPECT_EQ(html, render(lineFeeds).articleHTML);
    }
}

// Each page has its own script nonce; everything else is the same.
std::string withoutNonce(const RenderedHTML& page)
{
    // The nonce is read from the policy: it starts after the 7 characters of the opening quote and
    // prefix and ends at the next quote. Replacing it everywhere with N makes pages comparable,
    // while a script that lacks the nonce still shows up as a difference.
    const std::size_t at = page.html.find("'nonce-");
    if (at == std::string::npos) return page.html;
    const std::string nonce = page.html.substr(at + 7, page.html.find('\'', at + 7) - at - 7);
    std::string out = page.html;
    for (std::size_t found = out.find(nonce); found != std::string::npos; found = out.find(nonce, found))
        out.replace(found, nonce.size(), "N");
    return out;
}

TEST(RenderPage, ConcurrentRendersAgree)
{
    const std::string markdown =
        "# T\n\n```js\nconst a = 1;\n```\n\n$x^2$ and ==marked==[^1]\n\n```mermaid\nA-->B\n```\n\n[^1]: note\n";
    const std::string expected = withoutNonce(render(markdown));
    // The vector gets its full size before the threads start and each thread writes only its own
    // slot, so no lock is needed. The index is captured by value, as the loop goes on changing it.
    std::vector<std::string> results(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) results[t] = withoutNonce(render(markdown));
        });
    // All threads must be joined before the results are read.
    for (auto& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, expected);
}

// Only the builder's own scripts carry the page's nonce; a script element
// written in the document stays without one.
TEST(RenderPage, ThePolicyAllowsOnlyTheBuildersOwnScripts)
{
    const RenderedHTML page = render("# T\n\n<script>alert(1)</script>\n\n$x$\n\n```js\nlet a;\n```\n");
    const std::size_t policy = page.html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"");
    ASSERT_NE(policy, std::string::npos);
    // A policy in a meta element governs only what comes after it, so it has to stand before the
    // first script.
    EXPECT_LT(policy, page.html.find("<script"));
    const std::size_t at = page.html.find("'nonce-", policy);
    ASSERT_NE(at, std::string::npos);
    // The nonce is 32 lower-case hexadecimal digits; the next check relies on that length.
    const std::string nonce = page.html.substr(at + 7, 32);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
    EXPECT_NE(withoutNonce(render("# T\n")).find("'nonce-N'"), std::string::npos);
    EXPECT_EQ(render("# T\n").html.find(nonce), std::string::npos) << "every page gets a fresh nonce";

    // Scripts between these two positions belong to the document, the others to the builder. The
    // first template end tag is the right one, since those in the document are escaped.
    const std::size_t templateStart = page.html.find("<template");
    const std::size_t templateEnd = page.html.find("</template>");
    std::size_t scripts = 0;
    for (std::size_t found = page.html.find("<script"); found != std::string::npos;
         found = page.html.find("<script", found + 1)) {
        if (found > templateStart && found < templateEnd) {
            EXPECT_NE(page.html.compare(found, 14, "<script nonce="), 0) << "article script carries the nonce";
            continue;
        }
        ++scripts;
        // Compares the 15 characters up to and including the opening quote, and then the nonce
        // itself.
        EXPECT_EQ(page.html.compare(found, 15 + nonce.size(), "<script nonce=\"" + nonce), 0)
            << page.html.substr(found, 40);
    }
    // Without this the loop could pass by finding no script of the builder's at all.
    EXPECT_GT(scripts, 0u);
}

// ---- Styles chosen by the arguments and the reader settings ------------------------------

struct WidthCase {
    const char* name;
    ContentWidth width;
    const char* style;
};

class ContentWidthStyle : public testing::TestWithParam<WidthCase> {};

TEST_P(ContentWidthStyle, SelectsTheWidthRule)
{
    const RenderedHTML page = render("x", false, GetParam().width);
    // Both rules are looked for on each page, so the test also fails if a width brings in the
    // other one's rule. The centred case has an empty style, which equals neither, and so expects
    // none. The string view makes this a comparison of text, not of pointers.
    for (const char* rule : {"article.markdown-body { margin-left: 0; }", "article.markdown-body { max-width: none; }"})
        EXPECT_EQ(has(page.html, rule), std::string_view(rule) == GetParam().style) << rule;
}

INSTANTIATE_TEST_SUITE_P(Widths, ContentWidthStyle,
                         testing::Values(WidthCase{"centered", ContentWidth::centered, ""},
                                         WidthCase{"hostCentered", ContentWidth::hostCentered,
                                                   "article.markdown-body { margin-left: 0; }"},
                                         WidthCase{"full", ContentWidth::full,
                                                   "article.markdown-body { max-width: none; }"}),
                         [](const testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

TEST(RenderPage, ThemeOverridesOfTheWrongFormAddNoRule)
{
    ThemeOverrides wrong;
    // Five digits are not a colour in the expected form, and neither is a colour name. Both values
    // are dropped, but the style element itself stays in the page, empty.
    wrong.lightText = "#12345";
    wrong.darkText = "red";
    EXPECT_TRUE(has(render("x", false, ContentWidth::centered, wrong).html, "<style id=\"xqv-theme-overrides\"></style>"));

    ThemeOverrides link;
    link.darkLink = "#336699";
    const RenderedHTML page = render("x", false, ContentWidth::centered, link);
    // A dark colour needs two rules: one for a page set to dark, and one for a dark system unless
    // the page is set to light. The screen condition around them keeps the override out of print.
    EXPECT_TRUE(has(page.html, "<style id=\"xqv-theme-overrides\">@media screen {\n"
                               ":root[data-xqv-color-scheme=\"dark\"] { --link: #336699; }\n"
                               "@media (prefers-color-scheme: dark) {\n"
                               "    :root:not([data-xqv-color-scheme=\"light\"]) { --link: #336699; }\n}\n}</style>"))
        << page.html.substr(0, 200);
}

TEST(RenderPage, ReaderSettingsFromTheSuiteReachThePage)
{
    auto suite = platform::makeInMemoryDefaults();
    suite->setString("Sorvane.documentFont", "georgia");
    suite->setString("Sorvane.textAlignment", "justified");
    suite->setBool("Sorvane.strictLineBreaks", true);
    const RenderedHTML page = render("one\ntwo\n", false, ContentWidth::centered, std::nullopt, suite.get());
    EXPECT_TRUE(has(page.html, "--xqv-doc-font: " + std::string(preview::cssFontStack(preview::DocumentFontSetting::georgia))));
    // The code size goes with the document font: 0.86em with georgia here, against 0.9em on the
    // page without stored settings below.
    EXPECT_TRUE(has(page.html, "--xqv-code-font-size: 0.86em;"));
    EXPECT_TRUE(has(page.html, preview::css(preview::TextAlignmentSetting::justified)));
    // With strict line breaks a single newline in a paragraph does not become a break element.
    EXPECT_FALSE(has(page.articleHTML, "<br"));

    const RenderedHTML plain = render("one\ntwo\n");
    EXPECT_TRUE(has(plain.html, "--xqv-code-font-size: 0.9em;"));
    EXPECT_TRUE(has(plain.html, "<style id=\"xqv-reader-layout\"></style>"));
}

// ---- Heading ids ----------------------------------------------------------------------------

struct HeadingCase {
    const char* name;
    const char* html;
    const char* expected;
};

class HeadingIDs : public testing::TestWithParam<HeadingCase> {};

// Numbers run from 0 in document order, and the new id goes behind the attributes already there.
TEST_P(HeadingIDs, Numbered) { EXPECT_EQ(addHeadingIDs(GetParam().html), GetParam().expected); }

// Only h1 to h6 are numbered: header, h7 and hr pass through without using up a number. A heading
// with its own id gets a second one behind it; an HTML parser keeps the first of two equal
// attributes, so mine stays in force.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadingIDs,
    testing::Values(HeadingCase{"none", "<p>x</p><header>y</header>", "<p>x</p><header>y</header>"},
                    HeadingCase{"two", "<h1>a</h1><h3 class=\"x\">b</h3>",
                                "<h1 id=\"md-heading-0\">a</h1><h3 class=\"x\" id=\"md-heading-1\">b</h3>"},
                    HeadingCase{"keeps_existing_id", "<h2 id=\"mine\">c</h2>",
                                "<h2 id=\"mine\" id=\"md-heading-0\">c</h2>"},
                    HeadingCase{"not_h7_or_hr", "<h7>x</h7><hr><h6>y</h6>", "<h7>x</h7><hr><h6 id=\"md-heading-0\">y</h6>"}),
    [](const testing::TestParamInfo<HeadingCase>& info) { return std::string(info.param.name); });

// ---- Mermaid pass ------------------------------------------------------------------------------

TEST(MermaidFigures, HTMLWithoutMermaidCodeIsUntouched)
{
    // A finished figure is not a reason to report diagrams; only a code block in the mermaid
    // language is.
    const std::string html = "<figure class=\"mermaid-figure\"></figure><pre><code>x</code></pre>";
    EXPECT_EQ(renderMermaidFigures(html), std::make_pair(html, false));
}

TEST(MermaidFigures, FigureKeepsThePreAttributesAndTheEscapedSource)
{
    const auto [html, found] = renderMermaidFigures(
        "<p>a</p><pre data-source-line=\"3\" data-source-start=\"3\" data-source-end=\"5\">"
        "<code class=\"language-mermaid\">A --&gt; B</code></pre><p>b</p>");
    EXPECT_TRUE(found);
    // The attributes of the pre element move to the figure, so its source lines stay known after
    // the pre is gone. The arrow must stay escaped, as it is still text inside HTML.
    EXPECT_EQ(html.rfind("<p>a</p><figure data-source-line=\"3\" data-source-start=\"3\" data-source-end=\"5\" "
                         "class=\"mermaid-figure\" tabindex=\"0\" role=\"img\" aria-label=\"Mermaid diagram\">\n"
                         "<div class=\"mermaid-stage\"><div class=\"mermaid\">\nA --&gt; B\n</div></div>\n",
                         0),
              0u)
        << html;
    EXPECT_TRUE(html.ends_with("</svg></button>\n</div>\n</div>\n</figure><p>b</p>"));
    // The width and window buttons draw their glyphs: the arrows and corners
    // are missing from common Linux fonts and would paint as boxes.
    const auto hud = html.find("data-mm-act=\"width\"");
    ASSERT_NE(hud, std::string::npos);
    // Checks each byte from the width button to the end of the page piece. The cast matters where
    // char is signed: a byte above 7F would be negative there and pass as small.
    for (std::size_t at = hud; at < html.size(); ++at)
        EXPECT_LT(static_cast<unsigned char>(html[at]), 0x80u) << "at " << at - hud << " of the controls";
    EXPECT_TRUE(has(html, "data-mm-act=\"width\" tabindex=\"-1\" aria-label=\"Fill width\" aria-pressed=\"false\""));
}

// ---- Renderer scripts ----------------------------------------------------------------------------

TEST(RendererScripts, LibraryTextCannotEndItsScriptElement)
{
    EXPECT_EQ(escapedScriptText("a</script>b</script c</SCRIPT>"), "a<\\/script>b<\\/script c</SCRIPT>");
}

TEST(RendererScripts, InlineFormsEmbedTheLibraries)
{
    const ScriptPair highlight = highlightScript(false);
    // Embedded code colouring has no part for the head; math does, because its stylesheet comes
    // along.
    EXPECT_EQ(highlight.head, "");
    EXPECT_TRUE(has(highlight.body, "Highlight.js"));
    EXPECT_TRUE(has(highlight.body, "registerReapplier(highlightAll)"));
    const ScriptPair math = mathScript(false);
    EXPECT_TRUE(math.head.starts_with("<style>"));
    EXPECT_TRUE(has(math.body, "renderMath"));
    const ScriptPair mermaid = mermaidScript(false);
    EXPECT_TRUE(has(mermaid.body, "const __xqvMermaid = "));
    // The script's own tags are cut off first, 8 characters in front and 9 behind, 17 in all. What
    // is left must hold no end tag, or the library would be cut short in the browser.
    EXPECT_FALSE(has(mermaid.body.substr(8, mermaid.body.size() - 17), "</script>"));
    // Ending on void 0 gives the script the value undefined, whatever the library's last statement
    // yields.
    EXPECT_TRUE(mermaidRuntimeScript().ends_with(";\nvoid 0;"));
    EXPECT_TRUE(domPurifyScript().starts_with("<script>"));
    EXPECT_TRUE(morphdomScript().starts_with("<script>"));
}

TEST(RendererScripts, KaTeXFontsResolveThroughTheLibraryFolder)
{
    const ScriptPair math = mathScript(true);
    // In the lazy form the fonts stay URLs into the library folder and are not turned into data.
    EXPECT_TRUE(has(math.head, "md-asset:///__vendor/fonts/"));
}

// ---- Stylesheet ---------------------------------------------------------------------------------

TEST(PageStylesheet, MetricsAndDigitRules)
{
    const std::string& css = baseStylesheet();
    // Computed lengths keep all digits of the double, so 22.400000000000002 is not shortened to
    // 22.4, and whole results such as 21.0px keep their decimal.
    for (const char* text : {"font-size: 14.0px", "margin-top: 11.200000000000001px", "margin-top: 2.8000000000000003px",
                             "margin: 16.8px 0 0", "margin-top: 22.400000000000002px", "height: 21.0px",
                             "@page { margin: 36.0pt 54.0pt 43.2pt; }", "max-width: 820px"})
        EXPECT_TRUE(has(css, text)) << text;
    // The indent grows by one character width for each digit beyond two: three digits add 1ch,
    // four add 2ch and nine add 7ch.
    EXPECT_TRUE(has(orderedListDigitRules(),
                    "ol[data-xqv-digits=\"3\"] { --xqv-list-indent: calc(2.1em + 1ch); }\n    "
                    "ol[data-xqv-digits=\"4\"] { --xqv-list-indent: calc(2.1em + 2ch); }"));
    EXPECT_TRUE(has(css, "ol[data-xqv-digits=\"9\"] { --xqv-list-indent: calc(2.1em + 7ch); }"));
    EXPECT_FALSE(has(css, "-apple-system-"));
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML
