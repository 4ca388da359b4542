/*
 * Gives the interaction tests a live preview view whose page layout can be worked out by hand.
 * HTML is passed in as if it were Markdown, and asynchronous answers from the page become plain
 * return values by pumping the main loop until a condition holds or its time runs out. A test
 * shows an article first, which returns once the page is ready and measured, and then runs scripts
 * or waits for scroll positions.
 */
#include "InteractionFixture.h"

#include "WebKitTestHost.h"

#include "preview/interaction/detail/ScriptEvaluation.h"
#include "render/links/LinkApproval.h"
#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cmath>

namespace sorvane::preview::interaction::test {
namespace {

// Nothing is converted here, so the test decides the exact elements and ids of the article.
RenderedPage renderStub(const PageRenderRequest& request) {
    RenderedPage page;
    page.markdown = request.markdown;
    page.articleHTML = request.markdown;
    sorvane::test::TestPage testPage;
    testPage.article = request.markdown;
    testPage.source = request.markdown;
    testPage.baseHref = request.baseHref;
    testPage.warmup = request.warmup;
    // The page's own margins would only blur the arithmetic.
    testPage.extraHead = "<style>body { margin: 0 } h2, p { margin: 0; height: 100px }</style>";
    page.html = sorvane::test::buildTestPage(testPage);
    return page;
}

}  // namespace

std::optional<std::string> RecordingLauncher::applicationNameForURI(const std::string& uri) {
    if (render::linkScheme(uri) == "nohandler") return std::nullopt;
    return "Zotero";
}

std::optional<std::string> RecordingLauncher::applicationNameForFile(const std::filesystem::path&) {
    return "Text Editor";
}

void InteractionFixture::SetUp() {
    WebViewWindowFixture::SetUp();
    openView(renderStub);
}

void InteractionFixture::show(const std::string& article, std::optional<std::filesystem::path> baseFolder) {
    // Noted before the load: a view still ready from an earlier article would pass isPageReady()
    // at once, so the counter has to rise as well.
    const int before = replaced;
    view->loadMarkdown(article, std::move(baseFolder), true);
    ASSERT_TRUE(waitUntil([&] { return replaced > before && view->isPageReady(); }));
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_height(view->widget()) > 0; }));
    // Scroll commands measure against the height the page reported.
    ASSERT_TRUE(waitUntil([&] { return view->lastReportedDocumentHeight() > 1; }));
}

nlohmann::json InteractionFixture::page(const std::string& expression) {
    bool done = false;
    nlohmann::json value;
    detail::evaluateScript(view->webView(), expression, [&](const nlohmann::json& answer) {
        value = answer;
        done = true;
    });
    waitUntil([&] { return done; });
    return value;
}

double InteractionFixture::settledScrollY(double expected, double tolerance) {
    // Each look at the position is a round trip to the page.
    waitUntil([&] { return std::abs(page("window.scrollY").get<double>() - expected) <= tolerance; }, 20000);
    // A smooth scroll has ended once the position holds for five frames.
    page("(() => { window.__scrollHeld = false; let last = NaN, held = 0;"
         " const look = () => { const y = window.scrollY; held = y === last ? held + 1 : 0; last = y;"
         " if (held >= 5) window.__scrollHeld = true; else requestAnimationFrame(look); };"
         " requestAnimationFrame(look); return true; })()");
    // The first frame cannot match because `last` starts as NaN, and any movement resets the
    // count. Positions 90, 100, 100, 100, 100, 100, 100 count 0, 0, 1, 2, 3, 4, 5 and end the
    // watch.
    waitUntil([&] { return page("window.__scrollHeld") == true; }, 20000);
    return page("window.scrollY").get<double>();
}

// Polls what the view was told, which can lag behind window.scrollY, and accepts less than half a
// pixel of difference.
bool InteractionFixture::waitForReportedScrollY(double y) {
    return waitUntil([&] { return std::abs(view->lastReportedScrollY() - y) < 0.5; }, 5000);
}

// With the 100 pixel rows of renderStub, heading i starts i * (paragraphs + 1) * 100 pixels below
// heading 0: with 3 paragraphs, heading 2 is 800 pixels down.
std::string tallArticle(int sections, int paragraphs) {
    std::string html;
    for (int i = 0; i < sections; ++i) {
        html += "<h2 id=\"md-heading-" + std::to_string(i) + "\">Section " + std::to_string(i) + "</h2>\n";
        for (int p = 0; p < paragraphs; ++p) html += "<p>Text " + std::to_string(i) + "." + std::to_string(p) + "</p>\n";
    }
    return html;
}

// Idle passes pause 1 ms, finer than the shared default.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return sorvane::test::pumpUntil(nullptr, done, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(1));
}

void pump(int ms) { sorvane::test::pumpFor(nullptr, std::chrono::milliseconds(ms), std::chrono::milliseconds(1)); }

}  // namespace sorvane::preview::interaction::test
