#include "export/core/FileExportSource.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::exporting {
namespace {

// Reports page errors to the test: uncaught errors, failed resources,
// rejected promises and console.error calls.
constexpr const char* kErrorReporter = R"JS(
(function () {
  function report(kind, text) {
    try { window.webkit.messageHandlers.sorvaneTestConsole.postMessage(kind + ': ' + text); } catch (e) {}
  }
  window.addEventListener('error', function (event) {
    report('error', (event.message || 'resource') + ' ' + (event.filename || (event.target && (event.target.src || event.target.href)) || ''));
  }, true);
  window.addEventListener('unhandledrejection', function (event) { report('rejection', String(event.reason)); });
  var original = console.error;
  console.error = function () {
    report('console.error', Array.prototype.map.call(arguments, String).join(' '));
    return original.apply(console, arguments);
  };
})();
)JS";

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

struct Host {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> requests;
    bool loaded = false;
};

void iterateFor(const std::function<bool()>& done, int timeoutMs)
{
    sorvane::test::pumpUntil(nullptr, done, std::chrono::milliseconds(timeoutMs), std::chrono::microseconds(0));
}

struct Evaluation {
    bool finished = false;
    std::string json;
};

std::string evaluate(WebKitWebView* view, const std::string& script)
{
    Evaluation evaluation;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Evaluation*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* json = jsc_value_to_json(value, 0);
                out->json = json ? json : "null";
                g_free(json);
                g_object_unref(value);
            } else {
                out->json = std::string("error: ") + (error ? error->message : "?");
                if (error) g_error_free(error);
            }
            out->finished = true;
        },
        &evaluation);
    iterateFor([&] { return evaluation.finished; }, 20000);
    return evaluation.json;
}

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

    Host host;
    host.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(host.view);
    webkit_user_content_manager_register_script_message_handler(manager, "sorvaneTestConsole", nullptr);
    g_signal_connect(manager, "script-message-received::sorvaneTestConsole",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
                         char* text = jsc_value_to_string(value);
                         static_cast<Host*>(data)->errors.emplace_back(text ? text : "");
                         g_free(text);
                     }),
                     &host);
    WebKitUserScript* reporter = webkit_user_script_new(kErrorReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, reporter);
    webkit_user_script_unref(reporter);
    g_signal_connect(host.view, "resource-load-started",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data) {
                         static_cast<Host*>(data)->requests.emplace_back(webkit_uri_request_get_uri(request));
                     }),
                     &host);
    g_signal_connect(host.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) static_cast<Host*>(data)->loaded = true;
                     }),
                     &host);

    host.window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(host.window), 900, 1100);
    gtk_window_set_child(GTK_WINDOW(host.window), GTK_WIDGET(host.view));
    gtk_window_present(GTK_WINDOW(host.window));

    gchar* uri = g_filename_to_uri(exported.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(host.view, uri);
    g_free(uri);
    iterateFor([&] { return host.loaded; }, 30000);
    ASSERT_TRUE(host.loaded);

    const std::string ready =
        "!!(document.querySelector('article .katex') && document.querySelector('article .math-display .katex-display')"
        " && document.querySelectorAll('article pre code .hljs-keyword').length >= 2"
        " && document.querySelector('article .mermaid svg')"
        " && document.querySelector('article img').complete && document.querySelector('article img').naturalWidth === 8"
        " && document.fonts.check('16px KaTeX_Main') && document.fonts.status === 'loaded')";
    bool rendered = false;
    iterateFor([&] { return rendered = evaluate(host.view, ready) == "true"; }, 40000);
    EXPECT_TRUE(rendered) << evaluate(
        host.view, "JSON.stringify({katex: !!document.querySelector('article .katex'), "
                   "hljs: document.querySelectorAll('article pre code .hljs-keyword').length, "
                   "svg: !!document.querySelector('article .mermaid svg'), fonts: document.fonts.status, "
                   "katexFont: document.fonts.check('16px KaTeX_Main'), "
                   "img: document.querySelector('article img') && document.querySelector('article img').naturalWidth, "
                   "template: !!document.getElementById('md-article-source'), "
                   "article: document.querySelector('article').innerHTML.slice(0, 1500)})");
    EXPECT_EQ(evaluate(host.view, "document.getElementById('md-article-source') === null"), "true");
    // Both blocks coloured: one named its language, the other's was guessed.
    EXPECT_EQ(evaluate(host.view, "document.querySelectorAll('article pre code[data-hljs-done=\"1\"]').length"), "2");
    EXPECT_TRUE(host.errors.empty()) << ::testing::PrintToString(host.errors);

    // Let the diagram's fit settle before the picture.
    iterateFor([] { return false; }, 700);
    GdkTexture* texture = nullptr;
    webkit_web_view_get_snapshot(
        host.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            *static_cast<GdkTexture**>(data) = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) g_error_free(error);
        },
        &texture);
    iterateFor([&] { return texture != nullptr; }, 20000);
    ASSERT_NE(texture, nullptr);
    const std::filesystem::path folder = sorvane::test::binaryDirectory() / "test-artifacts";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(gdk_texture_save_to_png(texture, (folder / "export-page.png").c_str()));
    g_object_unref(texture);

    ASSERT_FALSE(host.requests.empty());
    for (const std::string& request : host.requests)
        EXPECT_TRUE(request.starts_with("file:") || request.starts_with("data:")) << request;
    gtk_window_destroy(GTK_WINDOW(host.window));
}

}  // namespace
}  // namespace sorvane::exporting

int main(int argc, char** argv)
{
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
