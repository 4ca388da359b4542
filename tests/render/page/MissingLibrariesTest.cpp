#include "render/page/MarkdownHTMLPage.h"
#include "render/page/MermaidFigures.h"
#include "render/page/PageSecurityPolicy.h"
#include "render/page/RendererScripts.h"

#include <gtest/gtest.h>

namespace sorvane::render::MarkdownHTML {
namespace {

// Runs with a resource folder that has no page libraries.
TEST(PageWithoutLibraries, RenderersFallBackAndEmbeddedLibrariesAreLeftOut)
{
    EXPECT_EQ(highlightScript(true), ScriptPair{});
    EXPECT_EQ(mathScript(true), (ScriptPair{mathFallbackScript(), ""}));
    EXPECT_EQ(mermaidScript(false), (ScriptPair{mermaidFallbackScript(), ""}));
    EXPECT_EQ(domPurifyScript(), "");
    EXPECT_EQ(morphdomScript(), "");
    EXPECT_NE(mathFallbackScript().find("\"KaTeX renderer is unavailable.\\n\\n\""), std::string::npos);
    EXPECT_NE(mermaidFallbackScript().find("\"Mermaid renderer is unavailable.\\n\\n\""), std::string::npos);

    const RenderedHTML page = renderPage("display", "$x$\n\n```mermaid\nA-->B\n```\n\n```go\nx\n```\n",
                                         "md-asset:///d/", ContentWidth::centered, std::nullopt, false, nullptr);
    EXPECT_TRUE(page.containsMath);
    EXPECT_TRUE(page.containsMermaid);
    // Without an engine the page colours code itself, but it has no library.
    EXPECT_TRUE(page.containsCode);
    // The page's own scripts carry its nonce.
    const std::size_t at = page.html.find("'nonce-");
    ASSERT_NE(at, std::string::npos);
    const std::string nonce = page.html.substr(at + 7, 32);
    EXPECT_NE(page.html.find(withScriptNonce(mathFallbackScript(), nonce)), std::string::npos);
    EXPECT_NE(page.html.find(withScriptNonce(mermaidFallbackScript(), nonce)), std::string::npos);
    EXPECT_EQ(page.html.find("__vendor/"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML
