// The outline's ids against the page as WebKitGTK shows it: with headings
// written as raw HTML in between, each item's element "md-heading-<id>"
// holds the item's title.
#include "panels/core/MarkdownTOC.h"
#include "render/page/MarkdownHTMLPage.h"

#include "WebKitTestHost.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

// GTK, WebKit and the GL driver keep allocations until the process ends;
// this program checks ids, not their memory.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace sorvane::panels {
namespace {

constexpr const char* kDocument = "# First\n"
                                  "\n"
                                  "<h2 id=\"own\">Raw block</h2>\n"
                                  "\n"
                                  "## Second *part*\n"
                                  "\n"
                                  "Text with <h3>raw inline</h3> in it.\n"
                                  "\n"
                                  "<div>\n<h1>In a div</h1>\n</div>\n"
                                  "\n"
                                  "### Third `code`\n";

void flatten(const std::vector<TOCItem>& items, std::vector<TOCItem>& out)
{
    for (const TOCItem& i : items) {
        out.push_back(i);
        flatten(i.children, out);
    }
}

TEST(OutlineInWebView, EveryItemNamesItsHeadingOnThePage)
{
    sorvane::test::WebKitTestHost::Options options;
    options.width = 700;
    options.height = 700;
    sorvane::test::WebKitTestHost host(options);
    const render::MarkdownHTML::RenderedHTML page = render::MarkdownHTML::renderPage(
        "display", kDocument, "md-asset:///doc/", render::MarkdownHTML::ContentWidth::centered, std::nullopt, false, nullptr);
    ASSERT_TRUE(host.loadHTML(page.html, "md-asset:///doc/"));

    std::vector<TOCItem> items;
    flatten(MarkdownTOC::items(kDocument), items);
    ASSERT_EQ(items.size(), 3u);
    for (const TOCItem& item : items) {
        const auto text = host.eval("(() => { const e = document.getElementById('md-heading-" +
                                    std::to_string(item.id) + "'); return e ? e.textContent : null; })()");
        EXPECT_EQ(text, item.title) << "md-heading-" << item.id;
    }
    EXPECT_EQ(host.eval("document.querySelectorAll('[id^=\"md-heading-\"]').length"), 3);
    EXPECT_EQ(host.eval("document.getElementById('own').textContent"), "Raw block");
}

}  // namespace
}  // namespace sorvane::panels

int main(int argc, char** argv)
{
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
