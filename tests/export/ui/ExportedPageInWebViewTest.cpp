/*
 * Exports Markdown to an HTML file and opens that file in a web view without the host bridge, to
 * see that it works by itself. The first test waits until math, code colours, diagram, picture and
 * fonts are all in place, then checks that only file: and data: addresses were requested. The
 * second builds a long page, clicks one link of each kind and checks that the view scrolled to the
 * target without leaving the page; it runs with and without a document folder. In both, the file
 * has to be written before the host loads it, and each later check relies on the wait for
 * rendering before it.
 */
#include "export/core/FileExportSource.h"

#include "WebKitTestHost.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

namespace sorvane::exporting {
namespace {

// Each part has its counterpart in the ready condition of the test: inline and display math, a
// fence that names its language and one that doesn't, a diagram, and a picture given by a relative
// path.
constexpr const char* kSample = R"MD(---
title: Export sample
---
# Exported page

Euler's identity is $e^{i\pi} + 1 = 0$, and in display:

$$\int_0^1 x^2 \, dx = \frac{1}{3}$$

```python
def greet(name):
    # say hello
    return f"Hello, {name}!"
```

```
function plain(a, b) { return a + b; }
```

```mermaid
graph LR
  A[Write] --> B[Export]
  B --> C{Shared?}
```

![A square](square.png)
)MD";

TEST(ExportedPageInWebView, RendersEverythingFromTheFileAlone)
{
    sorvane::test::TempDir documents("export-gui");
    // An 8 x 8 picture beside the document, so the base element is seen to
    // resolve the document's own files.
    std::filesystem::copy_file(sorvane::test::sourceDirectory() / "tests/export/core/fixtures/pixel.png",
                               documents / "square.png");
    const std::filesystem::path exported = documents / "Exported sample.html";
    FileExportSource source;
    source.markdown = kSample;
    source.sourceURL = documents / "sample.md";
    // The picture is written as plain "square.png", so the page finds it only through this folder.
    source.assetBaseURL = folderFileURL(documents.path());
    ASSERT_TRUE(source.writeHTML(exported, nullptr).ok());

    // An exported file opened in a browser has no host bridge.
    sorvane::test::WebKitTestHost::Options options;
    options.hostBridge = false;
    options.reportPageErrors = true;
    options.height = 1100;
    sorvane::test::WebKitTestHost host(options);
    gchar* uri = g_filename_to_uri(exported.c_str(), nullptr, nullptr);
    ASSERT_TRUE(host.loadURI(uri));
    g_free(uri);

    // Rendering finishes piece by piece, so everything is asked for at once. The width of 8 is
    // that of the copied picture: a broken image can also count as complete, but has a natural
    // width of 0. Two keywords could both come from the Python block (def and return), so the
    // check for two finished blocks further down is still needed.
    const std::string ready =
        "!!(document.querySelector('article .katex') && document.querySelector('article .math-display .katex-display')"
        " && document.querySelectorAll('article pre code .hljs-keyword').length >= 2"
        " && document.querySelector('article .mermaid svg')"
        " && document.querySelector('article img').complete && document.querySelector('article img').naturalWidth === 8"
        " && document.fonts.check('16px KaTeX_Main') && document.fonts.status === 'loaded')";
    // The long script after << runs only when the wait has failed, and reports which part was
    // missing.
    EXPECT_TRUE(host.waitForScript(ready, 40000)) << host.eval(
        "JSON.stringify({katex: !!document.querySelector('article .katex'), "
        "hljs: document.querySelectorAll('article pre code .hljs-keyword').length, "
        "svg: !!document.querySelector('article .mermaid svg'), fonts: document.fonts.status, "
        "katexFont: document.fonts.check('16px KaTeX_Main'), "
        "img: document.querySelector('article img') && document.querySelector('article img').naturalWidth, "
        "template: !!document.getElementById('md-article-source'), "
        "article: document.querySelector('article').innerHTML.slice(0, 1500)})");
    EXPECT_EQ(host.eval("document.getElementById('md-article-source') === null"), true);
    // Both blocks coloured: one named its language, the other's was guessed.
    EXPECT_EQ(host.eval("document.querySelectorAll('article pre code[data-hljs-done=\"1\"]').length"), 2);
    EXPECT_TRUE(host.pageErrors().empty()) << ::testing::PrintToString(host.pageErrors());

    // Let the diagram's fit settle before the picture.
    ASSERT_TRUE(host.waitForFrames());
    host.saveSnapshot("export-page.png");

    // Without this, an empty list would pass the loop below without checking anything.
    ASSERT_FALSE(host.resourceRequests().empty());
    for (const std::string& request : host.resourceRequests())
        EXPECT_TRUE(request.starts_with("file:") || request.starts_with("data:")) << request;
}

// The page's base element points at the document's folder, for its pictures
// and neighbouring files; a link to a place in the page itself must still
// stay in the page rather than open the folder. A document never saved has
// no folder and so no base element; its links to headings by their slugs
// must still arrive.
class ExportedPageLinks : public testing::TestWithParam<bool> {};

// The parameter says whether the document has been saved. Both runs click the same links.
TEST_P(ExportedPageLinks, InPageLinksStayInThePage)
{
    sorvane::test::TempDir documents("export-gui-links");
    const std::filesystem::path exported = documents / "Linked sample.html";
    FileExportSource source;
    std::string filler;
    // Sixty paragraphs go between one target and the next, far more than the 600 pixel view can
    // show, so a click has to scroll to reach its target.
    for (int i = 0; i < 60; ++i) filler += "A paragraph that only makes the page long.\n\n";
    // The links cover different spellings: a slug, a slug in Chinese, a title with an escaped
    // space and another capital ("Next%20Steps" for "Next steps"), a named anchor, footnotes and a
    // bare "#".
    source.markdown = "# Contents\n\nSee [the setup](#setup), [下一步](#下一步), [Next Steps](#Next%20Steps), "
                      "[the details](#details) and a note.[^1]\n\n" + filler + "## Setup\n\n" + filler +
                      "## 下一步\n\n" + filler + "## Next steps\n\n" + filler +
                      "<a name=\"details\"></a>Details, marked the old way.\n\n" + filler +
                      "[Top](#)\n\n[^1]: The note, [back to the top](#contents).\n";
    if (GetParam()) {
        source.sourceURL = documents / "linked.md";
        source.assetBaseURL = folderFileURL(documents.path());
    }
    ASSERT_TRUE(source.writeHTML(exported, nullptr).ok());

    sorvane::test::WebKitTestHost::Options options;
    options.hostBridge = false;
    options.height = 600;
    sorvane::test::WebKitTestHost host(options);
    gchar* uri = g_filename_to_uri(exported.c_str(), nullptr, nullptr);
    // Copied because the GLib string is freed on the next line, while the address is needed later
    // to compare with location.href and to reload the page.
    const std::string pageURI = uri;
    g_free(uri);
    ASSERT_TRUE(host.loadURI(pageURI));
    // The footnote link exists only once the article has been rendered, so the clicks can't start
    // before this.
    ASSERT_TRUE(host.waitForScript("!!document.querySelector('article a[href^=\"#fn\"]')"));

    struct LinkCase {
        const char* name;
        const char* link;    // selector of the link clicked
        const char* target;  // selector of the element it leads to
    };
    // The h2 numbers follow the order of the headings in the Markdown above: Setup, the Chinese
    // one, Next steps. A heading added between them shifts the later ones.
    const LinkCase cases[] = {
        {"heading", "article p a[href=\"#setup\"]", "article h2:nth-of-type(1)"},
        {"footnote reference", "article sup a[href^=\"#fn\"]", "article li[id^=\"fn\"]"},
        {"heading in Chinese", "article p a[href=\"#下一步\"]", "article h2:nth-of-type(2)"},
        {"heading by its title", "article p a[href=\"#Next%20Steps\"]", "article h2:nth-of-type(3)"},
        {"anchor by its name", "article p a[href=\"#details\"]", "article a[name=\"details\"]"},
        {"link inside the footnote", "article li[id^=\"fn\"] a[href=\"#contents\"]", "article h1"},
        {"back reference", "article .footnote-backref", "article [id^=\"fnref\"]"},
        {"bare number sign", "article p a[href=\"#\"]", "article h1"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The selectors contain double quotes. Dumped as JSON, a[href="#setup"] becomes the string
        // literal "a[href=\"#setup\"]", which can be put into a script as it stands.
        const std::string link = nlohmann::json(std::string(c.link)).dump();
        const std::string target = nlohmann::json(std::string(c.target)).dump();
        ASSERT_EQ(host.eval("!!document.querySelector(" + link + ") && !!document.querySelector(" + target + ")"),
                  true);
        // The target starts out of view, so only a scroll within the page brings it there.
        ASSERT_EQ(host.eval("(function () { const t = document.querySelector(" + target + "); window.scrollTo(0, 0);"
                            " if (t.getBoundingClientRect().top < innerHeight)"
                            " window.scrollTo(0, document.documentElement.scrollHeight);"
                            " const top = t.getBoundingClientRect().top; return top >= innerHeight || top < -1; })()"),
                  true);
        // The mark lives on the window object, so loading any other page loses it. The closing
        // "true" gives eval a plain value to return.
        host.eval("window.__stayed = true; document.querySelector(" + link + ").click(); true");
        // Arrival needs three things: the mark is still there, the address still begins with this
        // page's, and the target's top lies in the view. The -1 allows for a fraction of a pixel
        // lost in scrolling.
        const std::string arrived = "window.__stayed === true && location.href.startsWith(" +
                                    nlohmann::json(pageURI).dump() + ") && (function () { const box = "
                                    "document.querySelector(" + target + ").getBoundingClientRect();"
                                    " return box.top >= -1 && box.top < innerHeight; })()";
        EXPECT_TRUE(host.waitForScript(arrived, 20000))
            << host.eval("JSON.stringify({href: location.href, stayed: window.__stayed === true})");
        // A link that left the page has already failed its case. Loading the page again lets the
        // next cases run on the right one.
        if (host.eval("window.__stayed === true") != true) ASSERT_TRUE(host.loadURI(pageURI));
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, ExportedPageLinks, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Names the two runs, so a failure reads Saved or NeverSaved instead
                             // of a number.
                             return std::string(info.param ? "Saved" : "NeverSaved");
                         });

}  // namespace
}  // namespace sorvane::exporting

int main(int argc, char** argv)
{
    // GTK has to be initialised before a test creates its web view host, which is why the program
    // has its own main.
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
