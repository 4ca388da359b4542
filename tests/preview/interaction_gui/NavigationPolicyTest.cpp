// The preview with the application's own page builder: a page whose article
// was given a form, a meta refresh or a script navigation (put in by the test,
// past the sanitiser) stays on its page.
#include "InteractionFixture.h"

#include "preview/interaction/PreviewLinkHandler.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "preview/webview/PreviewSizeLimit.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::preview::interaction {
namespace {

using test::waitUntil;

// Counts the navigation decisions after the view's own load, before the
// link handler sees them.
// Connected before the link handler, so it sees every decision first.
struct NavigationRecorder {
    // Handlers of a signal run in the order they were connected, so the fixture has to create this
    // before the link handler.
    explicit NavigationRecorder(WebKitWebView* view) : view(view) {
        g_signal_connect(view, "decide-policy", G_CALLBACK(onDecide), this);
    }
    // Removes the handler by its data pointer, which needs the view to be alive still.
    ~NavigationRecorder() { g_signal_handlers_disconnect_by_data(view, this); }
    static gboolean onDecide(WebKitWebView*, WebKitPolicyDecision* decision, int type, gpointer data) {
        // A response decision is not a navigation decision and would not survive the cast below.
        // Until `armed` is set, the view's own loads pass unrecorded.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !static_cast<NavigationRecorder*>(data)->armed)
            return FALSE;
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        static_cast<NavigationRecorder*>(data)->uris.push_back(request ? webkit_uri_request_get_uri(request) : "");
        // FALSE lets the signal go on to the next handler, so recording does not influence the
        // decision.
        return FALSE;
    }
    WebKitWebView* view;
    bool armed = false;
    std::vector<std::string> uris;
};

// Uses the application's own page renderer in place of the stub, so the sanitiser, the content
// policy and the libraries are those of the real page.
class RealPagePreviewTest : public preview::test::WebViewWindowFixture {
protected:
    void SetUp() override {
        WebViewWindowFixture::SetUp();
        openView(markdownPageRenderer());
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 1000);
        // The recorder comes before the link handler: a handler that settles a decision stops the
        // signal, and a recorder connected later would miss it.
        navigations = std::make_unique<NavigationRecorder>(view->webView());
        links = std::make_unique<PreviewLinkHandler>(*view, PreviewLinkHandler::Dependencies{launcher, defaults});
    }
    // Takes down in the reverse order, with both signal users gone before the base class releases
    // the view.
    void TearDown() override {
        links.reset();
        navigations.reset();
        WebViewWindowFixture::TearDown();
    }

    void show(const std::string& markdown) {
        // Read before the load, so that a page still ready from an earlier call is not taken for
        // the new one.
        const int before = replaced;
        view->loadMarkdown(markdown, folder.path(), true);
        ASSERT_TRUE(waitUntil([&] { return replaced > before && view->isPageReady(); }));
    }

    // The text is placed after `return`, so it has to be a single expression; statements need a
    // function around them, as in the escape tests.
    nlohmann::json page(const std::string& expression) {
        return preview::test::callAsync(view->webView(), "return " + expression + ";");
    }

    // Saves the visible part of the page as a PNG in the test artifacts. Answers false when the
    // snapshot times out, yields no texture or cannot be written. The texture belongs to the
    // caller and is released after saving.
    bool savePageSnapshot(const std::string& name) {
        struct Outcome {
            bool done = false;
            GdkTexture* texture = nullptr;
        } outcome;
        webkit_web_view_get_snapshot(
            view->webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                outcome->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                outcome->done = true;
            },
            &outcome);
        if (!waitUntil([&] { return outcome.done; }) || !outcome.texture) return false;
        const auto artifacts = sorvane::test::binaryDirectory() / "test-artifacts";
        std::filesystem::create_directories(artifacts);
        const bool saved = gdk_texture_save_to_png(outcome.texture, (artifacts / name).c_str());
        g_object_unref(outcome.texture);
        return saved;
    }

    sorvane::test::TempDir folder;
    std::shared_ptr<test::RecordingLauncher> launcher = std::make_shared<test::RecordingLauncher>();
    std::unique_ptr<NavigationRecorder> navigations;
    std::unique_ptr<PreviewLinkHandler> links;
};

// One way of trying to leave the page. `script` holds statements, which the test wraps in a
// function.
struct Escape {
    const char* name;
    /// Run by the host, so neither the sanitiser nor the page's policy stops
    /// the script itself.
    const char* script;
};

class NavigationEscapeTest : public RealPagePreviewTest, public ::testing::WithParamInterface<Escape> {};

TEST_P(NavigationEscapeTest, staysOnItsPage) {
    show("# Stay\n\nText.\n");
    // Copied into a string, because the returned pointer belongs to the web view and may not
    // outlive a change of address.
    const std::string address = webkit_web_view_get_uri(view->webView());
    // The mark lives in the page's window object, so it is gone if another document takes the
    // page's place. The listener stores the directive of a blocked attempt, which is how an escape
    // stopped by the policy becomes visible to the host.
    page("(window.__stays = true, document.addEventListener('securitypolicyviolation', function (e) {"
         " window.__violation = e.violatedDirective; }), true)");
    // Created after the first load has finished, so it counts from zero.
    preview::test::LoadCounter loads(view->webView());
    navigations->armed = true;

    // The wrapper discards the script's own result and answers true, whatever the statements leave
    // behind.
    page(std::string("(function () { ") + GetParam().script + " })(), true");
    // Either the page's policy refuses the attempt or the view drops the
    // navigation it asked for; then nothing more can come of it.
    ASSERT_TRUE(waitUntil([&] {
        return !navigations->uris.empty() || page("window.__violation || null").is_string();
    })) << GetParam().name;

    // Mark and address are checked separately: the address could stay the same while the document
    // was replaced, and the other way round.
    EXPECT_EQ(page("window.__stays === true"), true);
    EXPECT_EQ(webkit_web_view_get_uri(view->webView()), address);

    // The view's own load comes after the escape in WebKit's order: had the
    // escape been let through, its load would have started first.
    const int before = replaced;
    view->forceFullReload();
    ASSERT_TRUE(waitUntil([&] { return replaced > before && view->isPageReady(); }));
    // One load is the forced reload alone. An escape let through would have made it two.
    EXPECT_EQ(loads.started(), 1) << "a navigation other than the view's own load started";
    EXPECT_EQ(page("document.querySelector('article h1').textContent"), "Stay");
    EXPECT_TRUE(launcher->openedURIs.empty());
}

// Forms and inline scripts run up against the page's policy, while navigations by the host's
// script reach the view's decision. The test accepts either sign, so a case need not say which one
// it expects.
INSTANTIATE_TEST_SUITE_P(
    Escapes, NavigationEscapeTest,
    ::testing::Values(
        Escape{"formSubmission",
               "var article = document.querySelector('article');"
               "article.insertAdjacentHTML('beforeend', '<form id=\"f\" action=\"md-asset:///etc/hostname\">"
               "<input name=\"q\" value=\"1\"></form>');"
               "document.getElementById('f').submit();"},
        Escape{"formSubmissionByButton",
               "var article = document.querySelector('article');"
               "article.insertAdjacentHTML('beforeend', '<form action=\"md-asset:///etc/\"><button id=\"b\">Go"
               "</button></form>');"
               "document.getElementById('b').click();"},
        Escape{"metaRefresh",
               "var meta = document.createElement('meta');"
               "meta.httpEquiv = 'refresh'; meta.content = '0;url=md-asset:///etc/hostname';"
               "document.querySelector('article').appendChild(meta);"},
        Escape{"hostScriptNavigation", "window.location.href = 'https://example.invalid/';"},
        Escape{"hostScriptToAFile", "window.location.assign('md-asset:///etc/hostname');"},
        Escape{"inlineScriptOfTheArticle",
               "var script = document.createElement('script');"
               "script.textContent = \"window.location.href = 'https://example.invalid/'\";"
               "document.querySelector('article').appendChild(script);"},
        Escape{"inlineHandlerOfTheArticle",
               "document.querySelector('article').insertAdjacentHTML('beforeend',"
               " '<img src=\"data:,x\" onerror=\"window.location.href=\\'https://example.invalid/\\'\">');"}),
    [](const auto& info) { return std::string(info.param.name); });

// The policy lets the page's own libraries run: formulas, code and diagrams
// are still drawn.
TEST_F(RealPagePreviewTest, thePageCarriesItsPolicyAndStillRendersFormulasCodeAndDiagrams) {
    show("# Sample\n\nEuler: $e^{i\\pi} + 1 = 0$\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\n"
         "```python\ndef greet(name):\n    return f\"Hello, {name}\"\n```\n\n"
         "```mermaid\ngraph LR\n  A[Open] --> B{Readable?}\n  B -->|yes| C[Show]\n  B -->|no| D[Explain]\n```\n\n"
         "![inline](data:image/svg+xml;base64,"
         "PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHdpZHRoPSc0MCcgaGVpZ2h0PSc0MCc+PHJlY3Qgd2lkdGg9JzQwJyBoZWlnaHQ9JzQwJyBmaWxsPSd0ZWFsJy8+PC9zdmc+)\n");
    // Falls back to an empty string when the page has no such element, so the checks below fail
    // with a readable message.
    const auto policy = page("(document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]') || {}).content || ''");
    ASSERT_TRUE(policy.is_string());
    EXPECT_NE(policy.get<std::string>().find("script-src 'nonce-"), std::string::npos) << policy;
    EXPECT_NE(policy.get<std::string>().find("form-action 'none'"), std::string::npos) << policy;

    // The sample holds one inline and one displayed formula, hence at least two. The libraries may
    // draw after the page is reported ready, so each result is waited for.
    EXPECT_TRUE(waitUntil([&] { return page("document.querySelectorAll('.katex').length >= 2") == true; }));
    EXPECT_TRUE(waitUntil([&] { return page("!!document.querySelector('pre code span[class^=\"hljs-\"]')") == true; }));
    EXPECT_TRUE(waitUntil([&] { return page("!!document.querySelector('.mermaid svg, svg[id^=\"mermaid\"]')") == true; }));
    // `complete` is also true for an image that failed to load; a natural width above zero shows
    // that it was decoded.
    EXPECT_TRUE(waitUntil([&] { return page("Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)") == true; }));
    EXPECT_TRUE(savePageSnapshot("preview-sample-with-policy.png"));
}

// A document past the size limit keeps its text; the page explains instead
// of building an article the web process could not hold.
TEST_F(RealPagePreviewTest, aDocumentPastTheSizeLimitShowsANoticeAndKeepsItsText) {
    // Paragraphs are added until the text exceeds one and a half times the limit, which puts it
    // clearly past the boundary.
    std::string huge = "# Huge\n\n";
    const std::string paragraph = "A line of a very long note, written again and again.\n\n";
    while (huge.size() <= kPreviewSizeLimit * 3 / 2) huge += paragraph;
    show(huge);
    ASSERT_TRUE(view->currentMarkdown().has_value());
    // The view has to keep the full text, although the page shows a heading and a single paragraph
    // in its place.
    EXPECT_EQ(view->currentMarkdown()->size(), huge.size());
    EXPECT_EQ(page("document.querySelector('article h1').textContent"), "This document is too large to preview");
    EXPECT_EQ(page("document.querySelectorAll('article p').length"), 1);
    EXPECT_TRUE(savePageSnapshot("preview-size-limit-notice.png"));

    // Back under the limit, the document is shown again.
    show("# Small\n\nText.\n");
    // The notice must not stick: the next document within the limit replaces it.
    EXPECT_EQ(page("document.querySelector('article h1').textContent"), "Small");
}

}  // namespace
}  // namespace sorvane::preview::interaction
