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

    const std::string ready =
        "!!(document.querySelector('article .katex') && document.querySelector('article .math-display .katex-display')"
        " && document.querySelectorAll('article pre code .hljs-keyword').length >= 2"
        " && document.querySelector('article .mermaid svg')"
        " && document.querySelector('article img').complete && document.querySelector('article img').naturalWidth === 8"
        " && document.fonts.check('16px KaTeX_Main') && document.fonts.status === 'loaded')";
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

    ASSERT_FALSE(host.resourceRequests().empty());
    for (const std::string& request : host.resourceRequests())
        EXPECT_TRUE(request.starts_with("file:") || request.starts_with("data:")) << request;
}

}  // namespace
}  // namespace sorvane::exporting

int main(int argc, char** argv)
{
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
