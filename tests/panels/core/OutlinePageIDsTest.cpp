// The outline's ids against the page: every item's "md-heading-<id>" element
// holds the item's title, also when the document writes headings as raw HTML.

#include "panels/core/MarkdownTOC.h"
#include "render/page/PageLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sorvane::panels {
namespace {

// Fixture: raw HTML headings as a block, inline and with an id of their own,
// between Markdown headings, and a heading in a footnote after them all.
constexpr const char* rawHeadingDocument = "---\n"
                                           "title: x\n"
                                           "---\n"
                                           "# First\n"
                                           "\n"
                                           "<h2 id=\"own\">Raw block</h2>\n"
                                           "\n"
                                           "## Second\n"
                                           "\n"
                                           "Text with <h3>raw inline</h3> in it.[^n]\n"
                                           "\n"
                                           "### Third `code`\n"
                                           "\n"
                                           "<div>\n<h1>In a div</h1>\n</div>\n"
                                           "\n"
                                           "Fourth\n"
                                           "------\n"
                                           "\n"
                                           "[^n]: ## In a footnote\n";

void flatten(const std::vector<TOCItem>& items, std::vector<const TOCItem*>& out)
{
    for (const TOCItem& i : items) {
        out.push_back(&i);
        flatten(i.children, out);
    }
}

// The text of the element that carries `id="<id>"`, tags dropped.
std::string elementText(const std::string& html, const std::string& id)
{
    const std::size_t at = html.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "<missing>";
    const std::size_t open = html.find('>', at);
    const std::size_t close = html.find("</h", open);
    std::string text;
    bool inTag = false;
    for (char c : html.substr(open + 1, close - open - 1)) {
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        else if (!inTag) text += c;
    }
    return text;
}

// A text with the outline it must give: titles and source lines in order.
struct OutlineCase {
    const char* name;
    const char* markdown;
    std::vector<std::string> titles;
    std::vector<std::int64_t> lines;
};

// Checks each case's outline against its page: the titles and lines listed,
// `checkItem` on every item, and no page heading left over.
void expectOutlinesOfThePage(const std::vector<OutlineCase>& cases,
                             const std::function<void(const std::string& html, const TOCItem& item)>& checkItem)
{
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = render::MarkdownHTML::buildPageArticle(c.markdown, false).html;
        std::vector<const TOCItem*> flat;
        const std::vector<TOCItem> forest = MarkdownTOC::items(c.markdown);
        flatten(forest, flat);
        std::vector<std::string> titles;
        std::vector<std::int64_t> lines;
        for (const TOCItem* i : flat) {
            titles.push_back(i->title);
            lines.push_back(i->sourceLine);
            checkItem(html, *i);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(html.find("md-heading-" + std::to_string(flat.size())), std::string::npos) << html;
    }
}

TEST(OutlinePageIDs, EveryItemNamesItsOwnHeadingElement)
{
    const std::string html = render::MarkdownHTML::buildPageArticle(rawHeadingDocument, false).html;
    const std::vector<TOCItem> forest = MarkdownTOC::items(rawHeadingDocument);
    std::vector<const TOCItem*> flat;
    flatten(forest, flat);
    ASSERT_EQ(flat.size(), 4u);
    for (const TOCItem* i : flat)
        EXPECT_EQ(elementText(html, "md-heading-" + std::to_string(i->id)), i->title) << html;
    EXPECT_EQ(flat[3]->sourceLine, 18);
}

// Texts whose page headings differ from a plain parse of the source: the
// page takes footnote definitions out before it parses, so the lines they
// held end a paragraph there.
TEST(OutlinePageIDs, FootnoteDefinitionsEndParagraphsAsOnThePage)
{
    const std::vector<OutlineCase> cases = {
        {"rule under a definition", "# One\n\nText.[^1]\n\n[^1]: The note.\n---\n\n## Two\n", {"One", "Two"}, {1, 8}},
        {"rule under a definition with CRLF", "# One\r\n\r\nText.[^1]\r\n\r\n[^1]: The note.\r\n---\r\n\r\n## Two\r\n",
         {"One", "Two"}, {1, 8}},
        {"rule under a definition with lone CRs", "# One\r\rText.[^1]\r\r[^1]: The note.\r---\r\r## Two\r",
         {"One", "Two"}, {1, 8}},
        {"front matter and a definition with lone CRs", "---\rtitle: x\r---\rText[^1]\r\r[^1]: note\rTitle\r=====\r",
         {"Title"}, {7}},
        {"rule under an indented continuation", "Text.[^a]\n\n[^a]: First line\n    second line\n---\n# After\n",
         {"After"}, {6}},
        {"paragraph before a definition", "Paragraph\n[^1]: note\n---\n## Two\n", {"Two"}, {4}},
        {"setext heading after a definition", "Text[^1]\n\n[^1]: note\nTitle\n=====\n", {"Title"}, {4}},
        {"unreferenced definition", "[^x]: unused\n===\n# Real\n", {"Real"}, {3}},
        {"definition inside a code block stays", "```\n[^1]: code\n```\nTitle\n---\n", {"Title"}, {4}},
    };
    expectOutlinesOfThePage(cases, [](const std::string& html, const TOCItem& item) {
        EXPECT_EQ(elementText(html, "md-heading-" + std::to_string(item.id)), item.title) << html;
    });
}

// Texts whose page headings differ from a plain parse of the source because
// the page takes formulas out before it parses: a line inside a formula is
// no heading there, and a line right under a formula may be one.
TEST(OutlinePageIDs, FormulasShapeHeadingsAsOnThePage)
{
    const std::vector<OutlineCase> cases = {
        {"number sign inside a display formula", "# A\n\n$$\nx\n# not\n$$\n\n## B\n", {"A", "B"}, {1, 8}},
        {"underlined line right under a display formula",
         "# A\n\n$$\nx\n$$\nwhere $x$ is long\n---\n\n## B\n", {"A", "where $x$ is long", "B"}, {1, 6, 9}},
        {"underlined line right under a bracket formula", "\\[\na\n\\]\nHeading \\(z\\)\n-------------\n# C\n",
         {"Heading \\(z\\)", "C"}, {4, 6}},
        {"underlined line under a formula ending a line", "$$a\nb$$\nTitle\n-----\n## Next $y$\n",
         {"Title", "Next $y$"}, {3, 5}},
        {"formula and underline with CRLF", "$$\r\nx\r\n$$\r\nWhere\r\n---\r\n# End\r\n", {"Where", "End"}, {4, 6}},
    };
    // Titles stay as written (formulas included), so the page heading is
    // found by its source line instead of its text.
    expectOutlinesOfThePage(cases, [](const std::string& html, const TOCItem& item) {
        const std::string heading = "id=\"md-heading-" + std::to_string(item.id) + "\"";
        const std::size_t at = html.find(heading);
        ASSERT_NE(at, std::string::npos) << html;
        const std::size_t tag = html.rfind("<h", at);
        EXPECT_NE(html.substr(tag, at - tag).find("data-source-line=\"" + std::to_string(item.sourceLine) + "\""),
                  std::string::npos)
            << item.title << "\n" << html;
    });
}

TEST(OutlinePageIDs, RawHeadingsKeepTheirOwnAttributesOnly)
{
    const std::string html = render::MarkdownHTML::buildPageArticle(rawHeadingDocument, false).html;
    EXPECT_NE(html.find("<h2 id=\"own\">Raw block</h2>"), std::string::npos) << html;
    EXPECT_NE(html.find("<h3>raw inline</h3>"), std::string::npos) << html;
    EXPECT_NE(html.find("<h1>In a div</h1>"), std::string::npos) << html;
    // The footnote's heading comes after the four body headings.
    EXPECT_EQ(elementText(html, "md-heading-4"), "In a footnote") << html;
    EXPECT_EQ(html.find("md-heading-5"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::panels
