/*
 * Runs the book content script on small articles and checks the JSON it answers with. The fixture
 * loads an article into a page, calls the script with a list of pictures, and gets back sections,
 * each with a file name, a title and its XHTML, along with a navigation list and the book's title.
 * The tables look for pieces of text that must or must not be in the XHTML; the other tests check
 * how headings split the article, how links find their target across files, and what becomes of
 * pictures and formulas. The page host is started once per suite, and each test loads its own
 * page.
 */
#include "ExportScriptHost.h"
#include "export/core/XMLWellFormedness.h"
#include "export/scripts/ExportScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::test {
namespace {

using exporting::ExportScripts::bookContentScript;

class BookContentScript : public ExportScriptHost, public testing::Test {
protected:
    // The derived fixtures inherit this pair, so each suite starts the host before its first test
    // and stops it after its last. Nothing may load a page outside that span.
    static void SetUpTestSuite() { start(); }
    static void TearDownTestSuite() { stop(); }

    // The script works on the page as it stands, so the article has to be loaded before the call.
    // Without pictures it gets an empty array.
    static nlohmann::json content(const std::string& article, const nlohmann::json& pictures = nlohmann::json::array())
    {
        loadArticle(article);
        return call(bookContentScript(), {{"pictures", pictures}});
    }

    static std::string allSections(const nlohmann::json& result)
    {
        std::string text;
        for (const auto& section : result["sections"]) text += section["xhtml"].get<std::string>();
        return text;
    }
};

// Both lists are matched as plain, case-sensitive pieces of the joined sections, so a dropped name
// may need listing in more than one spelling.
struct ScrubCase {
    const char* name;
    std::string article;
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
};

class BookContentScrub : public BookContentScript, public testing::WithParamInterface<ScrubCase> {};

TEST_P(BookContentScrub, SectionsHoldOnlyWhatABookMayCarry)
{
    const auto result = content(GetParam().article);
    const std::string xhtml = allSections(result);
    for (const auto& text : GetParam().kept) EXPECT_NE(xhtml.find(text), std::string::npos) << text << "\n" << xhtml;
    for (const auto& text : GetParam().dropped) EXPECT_EQ(xhtml.find(text), std::string::npos) << text << "\n" << xhtml;
    // Each section becomes a file of its own, so each must be well-formed XML by itself; joined
    // text could not show that.
    for (const auto& section : result["sections"])
        EXPECT_TRUE(exporting::isWellFormedXML(section["xhtml"].get<std::string>())) << section["xhtml"];
}

// Of a style only the declaration with a URL goes, and the attribute goes too once nothing is
// left. Control characters such as 0x01 are not allowed in XML 1.0; their literals are split
// because "\x01b" would read the b as another hex digit. Six columns earn the md-many-columns
// class, five do not. A link with no place in the book loses its href but keeps its text, while
// #TOP leads to the first section. Checkboxes turn into ballot box characters, other inputs
// vanish.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookContentScrub,
    testing::Values(
        ScrubCase{"event_handlers",
                  "<p onclick=\"steal()\" ONMOUSEOVER=\"x()\">text</p><a href=\"https://example.com\" onfocus=\"y()\">l</a>",
                  {"<p>text</p>", "href=\"https://example.com\""},
                  {"onclick", "ONMOUSEOVER", "onmouseover", "onfocus", "steal"}},
        ScrubCase{"style_urls",
                  "<p style=\"background: url(https://tracker.example/p.gif); color: red\">a</p>"
                  "<div style=\"background-image: URL( 'x.png' )\">b</div>",
                  {"color: red", "<div>b</div>"},
                  {"url(", "URL(", "tracker.example"}},
        ScrubCase{"references_and_data",
                  "<p background=\"b.png\" data-line=\"3\" tabindex=\"0\" contenteditable=\"true\">a</p>"
                  "<div src=\"x\" href=\"y\">b</div>",
                  {"<p>a</p>", "<div>b</div>"},
                  {"background", "data-", "tabindex", "contenteditable", "href=\"y\""}},
        // Written on an HTML element, xmlns is a plain attribute; in the
        // book's XML it would move the element out of XHTML.
        ScrubCase{"namespace_attribute", "<p>a <span xmlns=\"urn:x\" class=\"k\">ns</span></p>",
                  {"<span class=\"k\">ns</span>"},
                  {"urn:x"}},
        ScrubCase{"align_becomes_text_align",
                  "<p align=\"center\">c</p><table><tr><td align=\"right\">r</td></tr></table>",
                  {"text-align: center", "text-align: right"},
                  {"align=\""}},
        ScrubCase{"controls_and_embedded_content",
                  "<div class=\"md-code-wrap\"><div class=\"md-code-header\">js</div><pre><code>x</code></pre>"
                  "<button>Copy</button></div><iframe src=\"https://example.com\"></iframe><svg><circle/></svg>"
                  "<script>bad()</script><p>after<textarea>t</textarea></p>",
                  {"<pre><code>x</code></pre>", "<p>after</p>"},
                  {"md-code-header", "Copy", "iframe", "svg", "bad()", "textarea", "md-code-wrap"}},
        ScrubCase{"task_boxes", "<ul><li><input type=\"checkbox\" checked> done</li><li><input type=\"checkbox\"> "
                                "open</li></ul><input type=\"text\" value=\"gone\">",
                  {"\u2611 done", "\u2610 open"},
                  {"<input", "gone"}},
        ScrubCase{"search_marks", "<p>a <mark class=\"md-search-highlight md-search-highlight-current\">b</mark> c</p>",
                  {"<p>a b c</p>"},
                  {"<mark"}},
        ScrubCase{"control_characters", "<p>a\x01" "b\x0b" "c\x1f" "d</p>", {"<p>abcd</p>"}, {}},
        ScrubCase{"many_columns",
                  "<table id=\"six\"><tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td><td>6</td></tr></table>"
                  "<table id=\"five\"><tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td></tr></table>",
                  {"id=\"six\" class=\"md-many-columns\"", "<table id=\"five\">"},
                  {}},
        ScrubCase{"links", "<p><a href=\"other.md\">other</a> <a href=\"MAILTO:a@b.c\">m</a> "
                           "<a href=\"javascript:alert(1)\">j</a> <a href=\"#TOP\">top</a> <a href=\"#nowhere\">n</a></p>",
                  {"<a>other</a>", "href=\"MAILTO:a@b.c\"", "<a>j</a>", "href=\"section-001.xhtml\"", "<a>n</a>"},
                  {"other.md", "javascript"}},
        ScrubCase{"broken_image_keeps_its_text", "<p><img src=\"missing.png\" alt=\"A map\"></p>", {"<p>A map</p>"},
                  {"<img", "missing"}}),
    [](const testing::TestParamInfo<ScrubCase>& info) { return std::string(info.param.name); });

// The level 1 heading occurs once and level 2 three times, so the split is made at level 2. What
// stands before the first h2, intro included, forms the first section, which takes its title from
// the h1. That gives 1 + 3 = 4 sections.
TEST_F(BookContentScript, OneTitleAndSecondLevelHeadingsSplitAtTheSecondLevel)
{
    const auto result =
        content("<p>intro</p><h1>Book</h1><p>a</p><h2>One</h2><p>b</p><h2>Two</h2><p>c</p><h2>Three</h2>");
    ASSERT_EQ(result["sections"].size(), 4u) << result.dump();
    const std::string first = result["sections"][0]["xhtml"];
    EXPECT_EQ(result["sections"][0]["file"], "section-001.xhtml");
    EXPECT_EQ(result["sections"][0]["title"], "Book");
    EXPECT_NE(first.find("intro"), std::string::npos) << first;
    EXPECT_EQ(first.find("One"), std::string::npos) << first;
    EXPECT_EQ(result["sections"][1]["title"], "One");
    EXPECT_EQ(result["sections"][3]["file"], "section-004.xhtml");
    EXPECT_EQ(result["title"], "Book");
    ASSERT_EQ(result["navigation"].size(), 4u);
    // Headings are numbered from 0 through the whole article, not per section: Book is 0, One 1,
    // Two 2 and Three 3. Comparing the whole object also fails on an extra key.
    EXPECT_EQ(result["navigation"][3], (nlohmann::json{{"level", 2}, {"title", "Three"},
                                                       {"href", "section-004.xhtml#epub-heading-3"}}));
}

TEST_F(BookContentScript, NoRepeatingLevelGivesOneSection)
{
    // With one h1 and one h2 there is no level to split at, so the h2 stays inside the only
    // section.
    const auto result = content("<h1>Only</h1><p>a</p><h2>Sub</h2><p>b</p>");
    ASSERT_EQ(result["sections"].size(), 1u);
    EXPECT_EQ(result["sections"][0]["file"], "section-001.xhtml");
}

TEST_F(BookContentScript, SlugLinksReachTheSecondHeadingOfTheSameText)
{
    // Slugs come from the heading's text, with -1 added for its first repeat, so #intro-1 means
    // the second Intro. The link is rewritten to that heading's real id, b, with the file it ended
    // up in. #Intro shows that case does not matter.
    const auto result = content("<h2 id=\"a\">Intro</h2><p><a href=\"#intro-1\">next</a></p><h2 id=\"b\">Intro</h2>"
                                "<p><a href=\"#Intro\">first</a></p>");
    ASSERT_EQ(result["sections"].size(), 2u);
    const std::string first = result["sections"][0]["xhtml"];
    const std::string second = result["sections"][1]["xhtml"];
    EXPECT_NE(first.find("href=\"section-002.xhtml#b\""), std::string::npos) << first;
    EXPECT_NE(second.find("href=\"section-001.xhtml#a\""), std::string::npos) << second;
}

// Raw HTML may give two elements one id; a book may not. Links reach the
// first, as in the preview.
TEST_F(BookContentScript, AnIdWrittenTwiceStaysOnTheFirstElementOnly)
{
    const auto result =
        content("<p id=\"x\">a</p><p id=\"x\">b</p><h2 id=\"x\">H</h2><p><a href=\"#x\">l</a></p>");
    ASSERT_EQ(result["sections"].size(), 1u) << result.dump();
    const std::string xhtml = result["sections"][0]["xhtml"];
    // The h2 loses its repeated id and gets a generated one, so that the navigation still has
    // something to point at. The link keeps its bare #x because the target is in the same file.
    for (const char* text : {"<p id=\"x\">a</p>", "<p>b</p>", "<h2 id=\"epub-heading-0\">H</h2>", "href=\"#x\""})
        EXPECT_NE(xhtml.find(text), std::string::npos) << text << "\n" << xhtml;
    ASSERT_EQ(result["navigation"].size(), 1u);
    EXPECT_EQ(result["navigation"][0]["href"], "section-001.xhtml#epub-heading-0");
}

// The link stands in the first section and the anchor in the second, so a link that works must
// name the second section's file.
struct NamedAnchorCase {
    const char* name;
    std::string anchor;  // in the second section, linked to from the first
    std::string link;    // the link as the first section holds it
    std::string target;  // what the second section holds
    std::string href = "#install";
    // GoogleTest finds this function by its argument and prints the case's name instead of the
    // struct's raw bytes.
    friend void PrintTo(const NamedAnchorCase& c, std::ostream* os) { *os << c.name; }
};

class NamedAnchorLinks : public BookContentScript, public testing::WithParamInterface<NamedAnchorCase> {};

TEST_P(NamedAnchorLinks, KeepTheirTarget)
{
    // Two h2 headings make level 2 repeat, which is what puts the link and the anchor into
    // separate files.
    const auto result = content("<h2>One</h2><p><a href=\"" + GetParam().href + "\">go</a></p><h2>Two</h2><p>" +
                                GetParam().anchor + "here</p>");
    ASSERT_EQ(result["sections"].size(), 2u) << result.dump();
    const std::string first = result["sections"][0]["xhtml"];
    const std::string second = result["sections"][1]["xhtml"];
    EXPECT_NE(first.find(GetParam().link), std::string::npos) << first;
    EXPECT_NE(second.find(GetParam().target), std::string::npos) << second;
}

// A link finds an anchor by name, but must point at an id. An anchor without one gets its name as
// id, and one that has an id keeps it, so #install becomes #setup. The id is not added where it
// would occur twice: the second of two equal anchors stays bare, and so does an anchor whose name
// is already another element's id. In the last case, a name with a space cannot serve as an id.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedAnchorLinks,
    testing::Values(
        NamedAnchorCase{"name_becomes_the_id", "<a name=\"install\"></a>",
                        "<a href=\"section-002.xhtml#install\">", "<a name=\"install\" id=\"install\">"},
        NamedAnchorCase{"own_id_is_kept", "<a name=\"install\" id=\"setup\"></a>",
                        "<a href=\"section-002.xhtml#setup\">", "<a name=\"install\" id=\"setup\">"},
        NamedAnchorCase{"first_of_two_anchors", "<a name=\"install\"></a><a name=\"install\"></a>",
                        "<a href=\"section-002.xhtml#install\">", "<a name=\"install\" id=\"install\"></a><a name=\"install\"></a>"},
        NamedAnchorCase{"an_id_wins_over_a_name", "<a name=\"install\"></a><span id=\"install\">s</span>",
                        "<a href=\"section-002.xhtml#install\">", "<a name=\"install\"></a><span id=\"install\">"},
        NamedAnchorCase{"only_an_anchor_carries_a_name", "<span name=\"install\">s</span>", "<a>go</a>",
                        "<span name=\"install\">s</span>"},
        // A book's ids hold no white space, so the link has nowhere to go.
        NamedAnchorCase{"name_that_is_no_id", "<a name=\"two words\"></a>", "<a>go</a>", "<a name=\"two words\"></a>",
                        "#two%20words"}),
    [](const testing::TestParamInfo<NamedAnchorCase>& info) { return std::string(info.param.name); });

TEST_F(BookContentScript, PicturesBecomeTheirFilesOrTheirDescriptions)
{
    // data-epub-picture is an index into the pictures array. Entry 0 replaces the image's source
    // and its width of 599.6 is rounded to 600, while srcset, loading and height are gone. Entry 1
    // is null, so the figure is replaced by its label. Entry 2 turns an svg into an img with the
    // label as its alt text.
    const auto result = content(
        "<p><img src=\"a.png\" srcset=\"a2.png 2x\" loading=\"lazy\" height=\"10\" alt=\"first\" "
        "data-epub-picture=\"0\"></p>"
        "<div class=\"mermaid-figure\" aria-label=\"second\" data-epub-picture=\"1\"><svg></svg></div>"
        "<svg aria-label=\"third\" data-epub-picture=\"2\"><rect/></svg>",
        nlohmann::json::array({{{"path", "images/1.png"}, {"width", 599.6}}, nullptr,
                               {{"path", "images/2.png"}, {"width", 200}}}));
    const std::string xhtml = allSections(result);
    EXPECT_NE(xhtml.find("<img src=\"images/1.png\" alt=\"first\" width=\"600\" />"), std::string::npos) << xhtml;
    EXPECT_NE(xhtml.find("second"), std::string::npos) << xhtml;
    EXPECT_EQ(xhtml.find("mermaid-figure"), std::string::npos) << xhtml;
    EXPECT_NE(xhtml.find("<img src=\"images/2.png\" alt=\"third\" width=\"200\" />"), std::string::npos) << xhtml;
}

TEST_F(BookContentScript, FormulaKeepsOnlyItsMathML)
{
    // The formula comes in twice, as MathML and as a visual copy, and only the MathML stays,
    // without its TeX annotation. Text lying directly in an mrow is wrapped in mtext, since MathML
    // keeps text in token elements. The math flag tells which sections hold formulas.
    const auto result = content(
        "<p><span class=\"katex-display\"><span class=\"katex\"><span class=\"katex-mathml\">"
        "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mrow><mi>x</mi> </mrow>"
        "<annotation encoding=\"application/x-tex\">x</annotation></semantics></math></span>"
        "<span class=\"katex-html\">visual</span></span></span></p>");
    ASSERT_EQ(result["sections"].size(), 1u);
    EXPECT_EQ(result["sections"][0]["math"], true);
    const std::string xhtml = result["sections"][0]["xhtml"];
    EXPECT_EQ(xhtml.find("visual"), std::string::npos) << xhtml;
    EXPECT_EQ(xhtml.find("annotation"), std::string::npos) << xhtml;
    EXPECT_NE(xhtml.find("<mtext> </mtext>"), std::string::npos) << xhtml;
}

TEST_F(BookContentScript, PageWithoutArticleAnswersNull)
{
    // The page is loaded directly, since loadArticle is the way to supply an article and this page
    // must have none. The script answers null then, not an empty book.
    ASSERT_TRUE(host().loadHTML("<!DOCTYPE html><html><body><p>x</p></body></html>"));
    EXPECT_TRUE(call(bookContentScript(), {{"pictures", nlohmann::json::array()}}).is_null());
}

}  // namespace
}  // namespace sorvane::test
