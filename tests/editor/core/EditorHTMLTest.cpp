/*
 * Checks the HTML page that hosts the Markdown editor, from its stylesheet to its scripts. A
 * configuration fills in the stylesheet, and the page then joins it with the theme overrides, the
 * optional Mermaid library and its set-up, the editor bundle and a last script that loads the
 * text. Most tests search the finished string for exact pieces, so a change of spacing in the
 * templates can fail them. One test gives the page to a real HTML parser, because string searches
 * cannot show where a browser would end an element.
 */
#include "editor/core/EditorHTML.h"
#include "editor/core/EditorPageStylesheet.h"

#include "ExternalProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace sorvane::editor;
using nlohmann::json;

// Sets only the colours and the theme CSS. Everything else keeps its default, which the tests rely
// on for the 820px width, the bridge name "mdEditorHost" and page scrolling being off.
EditorHTML::Configuration configuration()
{
    EditorHTML::Configuration c;
    c.lightPageBackground = "#FAFAFA";
    c.darkPageBackground = "#101010CC";
    c.themeOverrideCSS = ":root { --link: #FF0000; }\nhtml, body { background: #FAFAFA; }";
    return c;
}

// Moves on by one character after each match, so overlapping matches count too. The needle must
// not be empty.
std::size_t count(const std::string& text, std::string_view needle)
{
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Holds no character that needs escaping in a script element, so the tests can expect it unchanged
// in the page.
const std::string kBundle = "var MDEditor = { create: function () { return {}; } };";

TEST(EditorPage, StylesheetTakesTheConfiguration)
{
    auto c = configuration();
    const auto normal = EditorHTML::stylesheet(c);
    EXPECT_NE(normal.find("max-width: 820px;"), std::string::npos);
    EXPECT_NE(normal.find("html, body {\n    margin: 0; padding: 0; height: 100%; overflow: hidden; "
                          "overscroll-behavior-x: none;\n    background: #FAFAFA;"),
              std::string::npos);
    EXPECT_NE(normal.find("@media (prefers-color-scheme: dark) {\n    html, body { background: #101010CC; }"),
              std::string::npos);
    EXPECT_NE(normal.find("padding-top: calc(32.0px / var(--xqv-chrome-zoom, 1));"), std::string::npos);
    EXPECT_NE(normal.find("font-size: 14.0px;"), std::string::npos);
    // The long fraction is the exact shortest form of a double: 14.0 * 0.2 gives
    // 2.8000000000000003. Rounding it or changing the order of the arithmetic changes the text and
    // fails the test.
    EXPECT_NE(normal.find("#editor .cm-md-list-item-gap { padding-top: 2.8000000000000003px; }"), std::string::npos);
    EXPECT_NE(normal.find("margin-top: calc(-8px - 28.0px);"), std::string::npos);
    EXPECT_NE(normal.find("--link: rgb(65, 156, 255);"), std::string::npos);
    EXPECT_NE(normal.find("--code-bg: #262626;"), std::string::npos);
    EXPECT_NE(normal.find(".md-table-wrap {\n    position: relative; margin-top: 22.400000000000002px;"),
              std::string::npos);
    // WebKitGTK knows no system colour names; none may reach the page.
    EXPECT_EQ(normal.find("-apple-system-"), std::string::npos);
    EXPECT_EQ(normal.find("AccentColor"), std::string::npos);
    // A marker left between at signs would reach the page as broken CSS instead of a value.
    EXPECT_EQ(normal.find('@' + std::string("TOP@")), std::string::npos);

    c.fullWidth = true;
    const auto full = EditorHTML::stylesheet(c);
    EXPECT_NE(full.find("max-width: none;"), std::string::npos);
    EXPECT_EQ(full.find("max-width: 820px;"), std::string::npos);

    // The one platform profile keeps the same clearance with page scrolling.
    c.usesPageScrolling = true;
    EXPECT_NE(EditorHTML::stylesheet(c).find("calc(32.0px / var(--xqv-chrome-zoom, 1))"), std::string::npos);
}

TEST(EditorPage, SpacingIsWrittenInShortestFormWithAPoint)
{
    // This is a JavaScript object literal. Whole numbers keep a fraction, as in 21.0, and the
    // others show every digit needed to read back the same double: 14.0 * 1.6 appears as
    // 22.400000000000002.
    EXPECT_EQ(EditorHTML::spacingLiteral(),
              "{ line: 21.0, blankGap: 4.0, paragraph: 11.200000000000001, quote: 16.8, "
              "alert: 22.400000000000002, table: 22.400000000000002, hr: 11.200000000000001 }");
}

TEST(EditorPage, AssemblesItsElementsInOrder)
{
    const auto page = EditorHTML::page("# Hi", kBundle, std::string("window.mermaid = {};"), std::nullopt,
                                       configuration());
    // Gives the first position of a text. A missing text gives npos, the largest value, so it
    // fails any comparison in which it stands on the left.
    const auto at = [&](std::string_view s) { return page.find(s); };
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html data-page-scrolling=\"false\">\n<head>\n<meta charset=\"UTF-8\">"));
    EXPECT_LT(at("<style>"), at("<style id=\"xqv-theme-overrides\">:root { --link: #FF0000; }"));
    EXPECT_LT(at("xqv-theme-overrides"), at("</head>"));
    EXPECT_LT(at("</head>"), at("<div id=\"editor\"></div>"));
    // Scripts run in document order, so the library must come before its set-up, and the bundle
    // before the script that starts the editor.
    EXPECT_LT(at("<div id=\"editor\"></div>"), at("<script>window.mermaid = {};</script>"));
    EXPECT_LT(at("window.mermaid = {};"), at("securityLevel: \"strict\""));
    EXPECT_LT(at("securityLevel"), at(kBundle));
    EXPECT_LT(at(kBundle), at("window.__mdLoadEditor = function"));
    // Without a base folder the second argument is an empty string, and the page has no base
    // element.
    EXPECT_NE(at("window.__mdLoadEditor(\"# Hi\", \"\");"), std::string::npos);
    EXPECT_NE(at("window.webkit.messageHandlers[\"mdEditorHost\"]"), std::string::npos);
    EXPECT_NE(at("pageScrolling: false"), std::string::npos);
    EXPECT_NE(at("window.__mdTableExpandLabel = \"Expand Table\";"), std::string::npos);
    EXPECT_EQ(at("<base"), std::string::npos);
}

TEST(EditorPage, WithoutMermaidHasNeitherTheLibraryNorItsSetUp)
{
    const auto page = EditorHTML::page("x", kBundle, std::nullopt, std::nullopt, configuration());
    EXPECT_EQ(page.find("window.mermaid"), std::string::npos);
    // The two that remain are the bundle and the script that loads the text.
    EXPECT_EQ(count(page, "<script>"), 2u);
}

TEST(EditorPage, BaseFolderIsEscapedInTheAttributeAndQuotedInTheCall)
{
    const auto page = EditorHTML::page("x", kBundle, std::nullopt, std::filesystem::path("/tmp/A&B \"q\""),
                                       configuration());
    // The path is percent-encoded first, so the space becomes %20 and the quote %22. The ampersand
    // is legal in the URL but has to be written as &amp; inside an attribute.
    EXPECT_NE(page.find("<base href=\"md-asset:///tmp/A&amp;B%20%22q%22/\">"), std::string::npos) << page.substr(0, 200);
    // Browsers do not decode entities in a script, so here the ampersand stays bare. The slashes
    // are escaped, which JavaScript reads as plain slashes.
    EXPECT_NE(page.find("window.__mdLoadEditor(\"x\", \"md-asset:\\/\\/\\/tmp\\/A&B%20%22q%22\\/\");"),
              std::string::npos);
}

TEST(EditorPage, BridgeNameAndPageScrollingComeFromTheConfiguration)
{
    auto c = configuration();
    c.bridgeName = "otherHost";
    c.usesPageScrolling = true;
    const auto page = EditorHTML::page("x", kBundle, std::nullopt, std::nullopt, c);
    EXPECT_NE(page.find("<html data-page-scrolling=\"true\">"), std::string::npos);
    EXPECT_NE(page.find("window.webkit.messageHandlers[\"otherHost\"]"), std::string::npos);
    EXPECT_NE(page.find("pageScrolling: true"), std::string::npos);
}

// An HTML parser is the judge of the page's structure: Markdown that holds
// script tags must not open or close an element.
TEST(EditorPage, AnHtmlParserFindsExactlyThePageScripts)
{
    const std::string python = SORVANE_PYTHON_PROGRAM;
    // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing, so both that
    // and an empty path skip the test.
    if (python.empty() || python.ends_with("NOTFOUND")) GTEST_SKIP() << "python3 is not installed";
    // The script reads the page from standard input and prints what it found as JSON. Script text
    // is collected piece by piece, because the parser may deliver it in several parts.
    static constexpr const char* kParser = R"PY(
import html.parser, json, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.scripts, self.inside, self.bases, self.divs, self.styles = [], None, [], [], 0
    def handle_starttag(self, tag, attrs):
        if tag == "script": self.inside = ""
        if tag == "base": self.bases.append(dict(attrs).get("href"))
        if tag == "div": self.divs.append(dict(attrs).get("id"))
        if tag == "style": self.styles += 1
    def handle_data(self, data):
        if self.inside is not None: self.inside += data
    def handle_endtag(self, tag):
        if tag == "script": self.scripts.append(self.inside); self.inside = None
p = P(); p.feed(sys.stdin.read()); p.close()
print(json.dumps({"scripts": p.scripts, "bases": p.bases, "divs": p.divs, "styles": p.styles}))
)PY";
    // Tries a closing tag, a new script, an HTML comment holding a script tag, and a closing tag
    // in capitals with a space before its bracket, which HTML also accepts.
    const std::string markdown = "# </script><script>alert(1)</script>\n<!-- <script> -->\n</SCRIPT >";
    const std::string mermaid = "window.mermaid = { initialize: function () {} };";
    const auto page =
        EditorHTML::page(markdown, kBundle, mermaid, std::filesystem::path("/tmp/a&b"), configuration());
    const auto out = sorvane::test::runProgram(python, {"-c", kParser}, page);
    ASSERT_TRUE(out.has_value());
    const auto parsed = json::parse(*out);
    // Must hold before the indexing below. The four are the library, its set-up, the bundle and
    // the load script; a tag taken from the Markdown would change the number.
    ASSERT_EQ(parsed["scripts"].size(), 4u);
    EXPECT_EQ(parsed["scripts"][0], mermaid);
    EXPECT_TRUE(parsed["scripts"][1].get<std::string>().starts_with("if (window.mermaid)"));
    EXPECT_EQ(parsed["scripts"][2], kBundle);
    EXPECT_TRUE(parsed["scripts"][3].get<std::string>().starts_with("(function () {"));
    // Finding the real end of the load script shows that no text inside it closed the element
    // early.
    EXPECT_TRUE(parsed["scripts"][3].get<std::string>().ends_with("})();"));
    // The parser has already decoded &amp;, so the plain ampersand is expected here.
    EXPECT_EQ(parsed["bases"], json::array({"md-asset:///tmp/a&b/"}));
    EXPECT_EQ(parsed["divs"], json::array({"editor"}));
    EXPECT_EQ(parsed["styles"], 2);
}

}  // namespace
