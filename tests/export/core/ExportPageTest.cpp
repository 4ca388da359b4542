/*
 * Checks the single HTML file an export produces, first as text and then as a file on disk. The
 * layout tests follow the page from its head through the article template to the scripts after it,
 * building the expected text from the renderer's own pieces so that changes to those pieces need
 * no edits here. Further tests cover escaping in the base address, the template and the embedded
 * source, and which reader settings reach the page. The last group writes through FileExportSource
 * into temporary folders and looks at content, mode and leftovers.
 */
#include "export/core/ExportPage.h"
#include "export/core/FileExportSource.h"

#include "ExportTestSupport.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/TextAlignmentSetting.h"
#include "render/page/MermaidFigures.h"
#include "render/page/PageStylesheet.h"
#include "render/page/RendererScripts.h"
#include "render/pagescripts/PageScript.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace sorvane::exporting {
namespace {

namespace page = render::MarkdownHTML;

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Counts matches that do not overlap, so "aa" is found once in "aaa". The part must not be empty,
// or the search would never move forward.
std::size_t occurrences(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// With neither base nor settings store given, the page has no base element and uses the default
// settings.
std::string exported(std::string_view markdown, const std::optional<std::string>& base = std::nullopt,
                     const platform::UserDefaults* suite = nullptr)
{
    return exportPageHTML(markdown, base, suite);
}

// What follows the template: the body scripts and the page's end.
std::string bodyScriptsOf(const std::string& html)
{
    // Searches from the end so that the last closing tag is taken; 11 is the length of that tag.
    // If there is none, the marker text makes the comparison fail with a readable message.
    const std::size_t end = html.rfind("</template>");
    return end == std::string::npos ? "<missing>" : html.substr(end + 11);
}

// Compares long texts by their first difference, not by printing both.
testing::AssertionResult sameText(std::string_view actual, std::string_view expected)
{
    // The four-iterator form stops at the end of the shorter text, so a text that is only a prefix
    // of the other counts as different at the point where it ends.
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end()) return testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(a - actual.begin());
    // Shows up to 40 characters before the difference: a mismatch at 100 prints characters 60 to
    // 139 of both texts, and one near the start prints from 0.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure() << "first difference at " << at << ": actual \""
                                       << actual.substr(from, 80) << "\" expected \"" << expected.substr(from, 80)
                                       << "\"";
}

// The && chain makes the call do nothing when the page script has not defined the function,
// instead of raising an error.
constexpr std::string_view kPopulate = "<script>window.Velmora && Velmora.populateNow && Velmora.populateNow();</script>";

// ---- The layout, piece after piece --------------------------------------------------

TEST(ExportPage, LayoutOfADocumentWithoutLibraries)
{
    const std::string markdown = "# Hello\n\nA <b>line</b>.\n";
    std::string expected =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
        "\n<style>" + page::baseStylesheet() + "</style>\n"
        "<style>:root { --xqv-page-top-clearance: 0.0px; }</style>\n"
        "<style id=\"xqv-theme-overrides\"></style>\n";
    const std::string html = exported(markdown);
    // The overflow block starts here. Its content is not compared; the test finds its end tag and
    // resumes comparing after it.
    const std::size_t overflow = expected.size();
    ASSERT_TRUE(sameText(html.substr(0, overflow), expected));
    // The overflow block, then an empty width rule, then the font block.
    const std::size_t overflowEnd = html.find("</style>", overflow) + 8;
    EXPECT_EQ(html.substr(overflowEnd, 2), "\n\n");
    expected = "<style>\n:root {\n    --xqv-doc-font: " + std::string(preview::cssFontStack(preview::DocumentFontSetting::system)) +
               ";\n    --xqv-code-font-size: 0.9em;\n}\n</style>\n<style id=\"xqv-reader-layout\"></style>\n\n" +
               page::domPurifyScript() + "\n" + page::morphdomScript() + "\n" + page::pageScript() + "\n" +
               "<script>window.Velmora = window.Velmora || {}; window.Velmora.source = "
               "\"# Hello\\n\\nA \\u003Cb>line\\u003C\\/b>.\\n\";</script>\n\n\n"
               "\n</head>\n<body>\n<article class=\"markdown-body\"></article>\n"
               "<template id=\"md-article-source\">";
    EXPECT_TRUE(sameText(html.substr(overflowEnd + 2, expected.size()), expected));
    EXPECT_EQ(bodyScriptsOf(html), "\n" + std::string(kPopulate) + "\n</body>\n</html>");
    EXPECT_FALSE(has(html, "<base"));
    EXPECT_FALSE(has(html, "md-asset:"));
}

struct BaseCase {
    const char* name;
    std::string url;
    std::string element;
};

class ExportPageBase : public testing::TestWithParam<BaseCase> {};

// The position matters because a base element affects only the URLs that come after it.
TEST_P(ExportPageBase, IsEscapedAndSitsBeforeTheStylesheet)
{
    const std::string html = exported("x", GetParam().url);
    EXPECT_TRUE(has(html, "initial-scale=1.0\">\n" + GetParam().element + "\n<style>")) << html.substr(0, 300);
}

// The URL is escaped as plain text even if it already contains an entity: &amp; becomes &amp;amp;,
// which a browser decodes back to the original characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportPageBase,
    testing::Values(BaseCase{"plain", "file:///home/ann/notes/", "<base href=\"file:///home/ann/notes/\">"},
                    BaseCase{"ampersand_and_quote", "file:///tmp/a&b\"c/", "<base href=\"file:///tmp/a&amp;b&quot;c/\">"},
                    BaseCase{"entity_text_escaped_again", "file:///t/&amp;/", "<base href=\"file:///t/&amp;amp;/\">"}),
    [](const testing::TestParamInfo<BaseCase>& info) { return std::string(info.param.name); });

// The final slash makes relative links resolve inside the folder rather than beside it; for the
// root it must not be doubled.
TEST(ExportPage, FolderURLsArePercentEncodedFileURLs)
{
    EXPECT_EQ(folderFileURL("/home/ann/Trip photos"), "file:///home/ann/Trip%20photos/");
    EXPECT_EQ(folderFileURL("/"), "file:///");
}

// HTML tag names ignore case, so each spelling could end the template early and spill the rest of
// the article into the page. The one match allowed is the template's own end tag. The code block
// needs no such change because its angle brackets are already entities.
TEST(ExportPage, TemplateEndTagsInAnyCaseCannotCloseTheTemplate)
{
    const std::string html = exported("a </template> b </TEMPLATE > c </TeMpLaTe>\n\n```\n</template>\n```\n");
    EXPECT_EQ(occurrences(html, "</template"), 1u);
    EXPECT_EQ(occurrences(html, "</TEMPLATE"), 0u);
    EXPECT_TRUE(has(html, "<\\/TEMPLATE >"));
    EXPECT_TRUE(has(html, "<\\/TeMpLaTe"));
    EXPECT_TRUE(has(html, "&lt;/template&gt;"));
}

TEST(ExportPage, EveryLessThanOfTheSourceIsEscapedInItsScript)
{
    const std::string html = exported("Text </script><script>alert(1)</script> <!-- x -->\n");
    const std::size_t start = html.find("window.Velmora.source = ");
    ASSERT_NE(start, std::string::npos);
    // Cuts out only the string literal, so less-than signs elsewhere in the page do not count.
    const std::string source = html.substr(start, html.find(";</script>", start) - start);
    EXPECT_EQ(source.find('<'), std::string::npos) << source;
    EXPECT_TRUE(has(source, "\\u003C\\/script>\\u003Cscript>alert(1)\\u003C\\/script> \\u003C!-- x -->"));
}

TEST(ExportPage, LibrariesAreWrittenInAndThePopulateCallComesFirst)
{
    // One document with a formula, a diagram and a code block, so that all three libraries are
    // needed at once.
    const std::string html =
        exported("$$e^{i\\pi}+1=0$$\n\n```mermaid\ngraph TD; A-->B\n```\n\n```\nplain code\n```\n");
    EXPECT_FALSE(has(html, "md-asset:")) << "the file must open without the application's scheme";
    EXPECT_FALSE(has(html, "VelmoraLazy.lazyRenderer"));
    EXPECT_TRUE(has(html, "url(data:font/woff2;base64,"));
    const std::string body = bodyScriptsOf(html);
    EXPECT_TRUE(body.starts_with("\n" + std::string(kPopulate) + "\n<script>")) << body.substr(0, 200);
    // The math script follows the populate call directly: one newline before the call and one
    // after it account for the 2. The call comes first because the libraries work on the article
    // it puts in place.
    EXPECT_EQ(body.find(page::mathScript(false).body), std::string(kPopulate).size() + 2);
    const std::size_t math = body.find("renderMath");
    const std::size_t mermaid = body.find("const __xqvMermaid = ");
    const std::size_t highlight = body.find("registerReapplier(highlightAll)");
    EXPECT_LT(math, mermaid);
    EXPECT_LT(mermaid, highlight);
    EXPECT_TRUE(body.ends_with("</script>\n</body>\n</html>"));
    // The math library also has a part for the head, and it belongs after the page script.
    EXPECT_TRUE(has(html, "</script>\n" + page::mathScript(false).head + "\n\n\n</head>"));
}

struct FontCase {
    const char* name;
    const char* font;
    const char* size;
};

class ExportPageCodeFont : public testing::TestWithParam<FontCase> {};

// The font is stored under its settings key and read back through the export, so the stored
// spelling is tested together with the size.
TEST_P(ExportPageCodeFont, SizeFollowsTheDocumentFont)
{
    auto suite = platform::makeInMemoryDefaults();
    suite->setString("Sorvane.documentFont", GetParam().font);
    EXPECT_TRUE(has(exported("x", std::nullopt, suite.get()),
                    std::string(";\n    --xqv-code-font-size: ") + GetParam().size + ";\n}\n</style>"));
}

// The monospace font gets 1em, the two serif fonts 0.86em and the others 0.9em.
INSTANTIATE_TEST_SUITE_P(Fonts, ExportPageCodeFont,
                         testing::Values(FontCase{"monospace", "monospace", "1em"},
                                         FontCase{"georgia", "georgia", "0.86em"},
                                         FontCase{"times", "timesNewRoman", "0.86em"},
                                         FontCase{"system", "system", "0.9em"},
                                         FontCase{"avenir", "avenirNext", "0.9em"}),
                         [](const testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

// Settings that shape the text carry over to the exported page, whereas the theme's colours and
// the window's content width do not. Each one is set to a value other than its default, so leaving
// it out or letting it in shows in the HTML.
TEST(ExportPage, ReaderSettingsApplyButThemeColoursAndWidthDoNot)
{
    auto suite = platform::makeInMemoryDefaults();
    suite->setString("Sorvane.textAlignment", "justified");
    suite->setBool("Sorvane.strictLineBreaks", true);
    suite->setBool("Sorvane.readerLayout.customized", true);
    suite->setDouble("Sorvane.readerLayout.lineSpacing", 2.0);
    suite->setString("Sorvane.themeColor.light.text", "#112233");
    suite->setString("Sorvane.contentWidth", "full");
    const std::string html = exported("one\ntwo\n", std::nullopt, suite.get());
    EXPECT_TRUE(has(html, preview::css(preview::TextAlignmentSetting::justified)));
    EXPECT_FALSE(has(html, "<style id=\"xqv-reader-layout\"></style>"));
    EXPECT_TRUE(has(html, "<style id=\"xqv-theme-overrides\"></style>\n"));
    EXPECT_FALSE(has(html, "#112233"));
    EXPECT_FALSE(has(html, "max-width: none; }\n</style>"));
    // With strict line breaks on, the newline between "one" and "two" must not become a br
    // element.
    EXPECT_FALSE(has(html.substr(html.find("md-article-source")), "<br"));
}

// ---- Writing the file --------------------------------------------------------------------

TEST(ExportPageFile, WritingOverAnExistingFileReplacesItWholeAndKeepsItsMode)
{
    sorvane::test::TempDir dir("export-html");
    // One mebibyte of old content: if part of it survived, the comparison with the expected page
    // below would fail.
    const auto target = dir.write("page.html", std::string(1 << 20, 'x'));
    // A mode that a newly created file would not normally get, so finding it afterwards means it
    // was taken over from the old file.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    FileExportSource source;
    source.markdown = "# Short\n";
    ASSERT_TRUE(source.writeHTML(target, nullptr).ok());
    EXPECT_EQ(sorvane::test::readFile(target), exported("# Short\n"));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask leaves only the permission bits, as st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left beside it";
}

// Writing does not create missing folders: the error says notFound, and the folder still does not
// exist afterwards.
TEST(ExportPageFile, AFailedWriteIsReportedAndLeavesNothing)
{
    sorvane::test::TempDir dir("export-html");
    FileExportSource source;
    source.markdown = "x";
    const auto status = source.writeHTML(dir / "missing-folder/page.html", nullptr);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, platform::FileErrorKind::notFound);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

// writeHTML takes the base from assetBaseURL, which is what lets the relative picture p.png be
// found from the exported page.
TEST(ExportPageFile, TheBaseComesFromTheSource)
{
    sorvane::test::TempDir dir("export-html");
    FileExportSource source;
    source.markdown = "![p](p.png)\n";
    source.assetBaseURL = folderFileURL(dir.path());
    ASSERT_TRUE(source.writeHTML(dir / "out.html", nullptr).ok());
    EXPECT_TRUE(has(sorvane::test::readFile(dir / "out.html"), "<base href=\"" + *source.assetBaseURL + "\">"));
}

}  // namespace
}  // namespace sorvane::exporting
