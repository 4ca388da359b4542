/*
 * Checks how the layout options shape a finished page, and how the math stylesheet gets its fonts
 * when a page must stand alone. Most layout tests build a preview page, which refers to a base
 * folder and to library URLs, and a standalone page, which embeds what it needs, and look for the
 * text that tells them apart. The font cases pass small pieces of CSS straight to the inlining
 * function. No state is shared between the tests.
 */
#include "render/page/PageLayout.h"
#include "render/page/RendererScripts.h"
#include "render/page/detail/InlineFonts.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::render::MarkdownHTML {
namespace {

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The default article needs no renderer, so a test that passes none sees only the effect of the
// options.
std::string laidOut(const PageLayoutOptions& options, const PageArticle& article = {"<p>x</p>", false, false, false})
{
    return layoutPage(options, article, "x", PageReaderSettings{});
}

// ---- The choices between pages ------------------------------------------------------

TEST(PageLayout, TheStandaloneChoicesDifferFromThePreviewWhereTheyShould)
{
    const std::string preview = laidOut(PageLayoutOptions::preview("md-asset:///d/", ContentWidth::full, std::nullopt, false));
    const std::string standalone = laidOut(PageLayoutOptions::standalone(std::nullopt));
    EXPECT_TRUE(has(preview, "<base href=\"md-asset:///d/\">"));
    EXPECT_FALSE(has(standalone, "<base"));
    EXPECT_TRUE(has(preview, "max-width: none; }"));
    EXPECT_FALSE(has(standalone, "max-width: none; }"));
    EXPECT_TRUE(preview.ends_with("</template>\n</body>\n</html>"));
    // The standalone page ends with a script that calls populateNow if it exists; the preview ends
    // right after the template.
    EXPECT_TRUE(standalone.ends_with(
        "</template>\n<script>window.Velmora && Velmora.populateNow && Velmora.populateNow();</script>\n</body>\n</html>"));
}

TEST(PageLayout, ColourSchemeAttributeOnlyWhenAsked)
{
    PageLayoutOptions options = PageLayoutOptions::standalone(std::nullopt);
    // Matching from the very first byte proves that the html element has no attribute at all until
    // a colour scheme is set.
    EXPECT_TRUE(laidOut(options).starts_with("<!DOCTYPE html>\n<html>\n<head>\n"));
    options.colorScheme = "dark";
    EXPECT_TRUE(laidOut(options).starts_with("<!DOCTYPE html>\n<html data-xqv-color-scheme=\"dark\">\n<head>\n"));
}

TEST(PageLayout, LibrariesFollowTheLazyChoice)
{
    // The flags set here make the page need math and code colouring, but no diagrams.
    const PageArticle code{"<pre><code>x</code></pre>", true, false, true};
    const std::string lazy = laidOut(PageLayoutOptions::preview("md-asset:///d/", ContentWidth::centered, std::nullopt, false), code);
    const std::string inlined = laidOut(PageLayoutOptions::standalone(std::nullopt), code);
    EXPECT_TRUE(has(lazy, "md-asset:///__vendor/katex.min.js"));
    // No asset URL of any kind may remain, which covers the fonts named in the math stylesheet as
    // well as the scripts.
    EXPECT_FALSE(has(inlined, "md-asset:"));
    EXPECT_TRUE(has(inlined, mathScript(false).body));
    EXPECT_TRUE(has(inlined, highlightScript(false).body));
}

// ---- Fonts of the inline math stylesheet --------------------------------------------------

struct FontCase {
    const char* name;
    std::string css;
    std::string expected;  // "DATA" stands for the data: URL of KaTeX_Main-Regular.woff2
};

class InlineFonts : public testing::TestWithParam<FontCase> {};

TEST_P(InlineFonts, ShippedFontsBecomeDataAndTheRestIsDropped)
{
    const std::string css = detail::stylesheetWithInlineFonts(GetParam().css);
    const std::string fontURL = "url(md-asset:///__vendor/fonts/KaTeX_Main-Regular.woff2)";
    // The expected data URL comes from the function itself, run on one bare font URL. The
    // assertion below checks its type and first bytes independently, so that a function returning
    // its input unchanged could not pass.
    const std::string data = detail::stylesheetWithInlineFonts(fontURL);
    ASSERT_TRUE(data.starts_with("url(data:font/woff2;base64,d09GMg")) << data.substr(0, 60);  // "wOF2"
    std::string expected = GetParam().expected;
    // Only the first DATA is replaced, so a case may hold at most one.
    if (const std::size_t at = expected.find("DATA"); at != std::string::npos) expected.replace(at, 4, data);
    EXPECT_EQ(css, expected);
}

// A dropped font takes its format and its comma with it, so the list stays valid: katex_form keeps
// one of three entries, and missing_first starts with the second. A path that climbs out of the
// fonts folder yields no data, which leaves src empty. URLs outside the fonts folder pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineFonts,
    testing::Values(
        FontCase{"katex_form",
                 "@font-face{src:url(md-asset:///__vendor/fonts/KaTeX_Main-Regular.woff2) format(\"woff2\"),"
                 "url(md-asset:///__vendor/fonts/KaTeX_Main-Regular.woff) format(\"woff\"),"
                 "url(md-asset:///__vendor/fonts/KaTeX_Main-Regular.ttf) format(\"truetype\")}",
                 "@font-face{src:DATA format(\"woff2\")}"},
        FontCase{"missing_first", "src:url(md-asset:///__vendor/fonts/None.woff2),url(md-asset:///__vendor/fonts/KaTeX_Main-Regular.woff2)}",
                 "src:DATA}"},
        FontCase{"no_path_escape", "src:url(md-asset:///__vendor/fonts/../KaTeX/katex.min.js.woff2)}", "src:}"},
        FontCase{"other_urls_untouched", "a{background:url(data:x)}", "a{background:url(data:x)}"}),
    [](const testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::render::MarkdownHTML
