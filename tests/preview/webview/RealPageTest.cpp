// The view with the application's own page builder: real Markdown, real
// renderer scripts.
#include "PreviewTestSupport.h"

#include "platform/concurrency/GLibMainLoop.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "preview/webview/MarkdownWebView.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::preview {
namespace {

TEST(RealPageTest, AnInPlaceUpdateKeepsATypesetFormula) {
    test::initialiseGtk();
    static auto* loop = new concurrency::GLibMainLoop();
    MarkdownWebView::Dependencies dependencies;
    dependencies.renderer = markdownPageRenderer();
    dependencies.mainLoop = loop;
    dependencies.standardDefaults = platform::makeInMemoryDefaults();
    dependencies.themeDefaults = dependencies.standardDefaults;
    dependencies.warmUp = false;
    MarkdownWebView view(std::move(dependencies));
    int replaced = 0;
    view.contentDidReplace = [&] { ++replaced; };
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), view.widget());
    gtk_window_present(GTK_WINDOW(window));
    auto page = [&](const std::string& expression) {
        return test::callAsync(view.webView(), "return " + expression + ";");
    };

    test::LoadCounter loads(view.webView());
    view.loadMarkdown("Before\n\n$$x^2+1$$\n\nAfter\n", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return page("!!document.querySelector('.math .katex')") == true; }, 15000));
    page("(window.__formula = document.querySelector('.math .katex'), true)");

    view.loadMarkdown("Before\n\n$$x^2+1$$\n\nLater\n", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return replaced == 2; }));
    EXPECT_EQ(loads.started(), 1);
    EXPECT_EQ(page("document.querySelector('article').textContent.includes('Later')"), true);
    EXPECT_EQ(page("document.querySelector('.math .katex') === window.__formula"), true);
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace sorvane::preview
