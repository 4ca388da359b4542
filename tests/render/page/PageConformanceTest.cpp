// Every GitHub Flavored Markdown suite example that none of the page
// builder's own passes (front matter, footnotes, math, highlights, bare
// addresses, character references) applies to, through the whole page
// builder: its article must equal what the formatter alone writes, so that
// the passes around the parse hand the text through untouched.

#include "HTMLNormalization.h"
#include "RenderTestSupport.h"
#include "platform/defaults/UserDefaults.h"
#include "render/settings/StrictLineBreaksSetting.h"
#include "render/highlighter/CodeHighlighter.h"
#include "render/page/MarkdownHTMLPage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace sorvane::render::MarkdownHTML {
namespace {

struct Example {
    int number = 0;
    std::string section;
    std::string markdown;
};

std::vector<Example> loadExamples()
{
    std::vector<Example> out;
    std::ifstream in(SORVANE_GFM_FIXTURE);
    const auto json = nlohmann::json::parse(in);
    for (const auto& e : json.at("examples")) {
        out.push_back({e.at("example").get<int>(), e.at("section").get<std::string>(),
                       e.at("markdown").get<std::string>()});
    }
    return out;
}

// Texts that wake a pass which changes the article on purpose.
bool wakesAPass(const std::string& markdown)
{
    static constexpr std::array<std::string_view, 7> triggers = {"$", "[^", "==", "\\[", "\\(", "http", "&#"};
    for (const std::string_view t : triggers) {
        if (markdown.find(t) != std::string::npos) return true;
    }
    return markdown.starts_with("---") || markdown.starts_with("+++");
}

std::string withoutHeadingIDs(const std::string& html)
{
    static const std::regex id(R"( id="md-heading-\d+")");
    return std::regex_replace(html, id, "");
}

TEST(PageConformanceTest, PageArticleEqualsFormatterOutput)
{
    // The suite's line breaks are CommonMark's; the rest are the defaults.
    const auto suite = platform::makeInMemoryDefaults();
    preview::storeStrictLineBreaks(true, suite.get());

    test::FormatSettings colouring;
    colouring.highlightsCode = true;
    colouring.highlighter = &CodeHighlighter::codeHighlighting();

    int passed = 0, failed = 0, checked = 0;
    for (const Example& e : loadExamples()) {
        if (wakesAPass(e.markdown)) continue;
        ++checked;
        const RenderedHTML page =
            renderPage("display", e.markdown, "md-asset:///docs/", ContentWidth::centered, std::nullopt, false, suite.get());
        const std::string ours = test::normalizeArticleHTML(withoutHeadingIDs(page.articleHTML));
        const std::string formatterOnly = test::normalizeArticleHTML(test::formatMarkdown(e.markdown));
        // With the page's code colouring the formatter must give the very same
        // bytes: the normalisation must not be what hides a pass's change.
        const std::string exact = withoutHeadingIDs(page.articleHTML);
        const std::string formatterExact = test::formatMarkdown(e.markdown, colouring);
        if (ours == formatterOnly && exact == formatterExact) {
            ++passed;
            continue;
        }
        ++failed;
        ADD_FAILURE() << "example " << e.number << " (" << e.section << ")\nmarkdown: " << e.markdown
                      << "\nformatter: " << formatterOnly << "\npage:      " << ours
                      << "\nformatter (coloured, exact): " << formatterExact << "\npage (exact): " << exact;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    EXPECT_GT(checked, 500) << "the fixture lost most of its examples";
    EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML
