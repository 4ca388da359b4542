#include "render/page/MarkdownHTMLPage.h"

#include "platform/paths/ResourcePaths.h"
#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sorvane::render::MarkdownHTML {
namespace {

// Reports page errors to the test: uncaught errors, rejected promises and
// console.error calls.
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

// A stand-in for the application's asset scheme: page libraries only.
void serveVendorFile(WebKitURISchemeRequest* request, gpointer data)
{
    auto* requested = static_cast<std::vector<std::string>*>(data);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    requested->push_back(path);
    static const std::map<std::string, std::string> folders = {
        {"highlight.min.js", "Highlight"}, {"katex.min.js", "KaTeX"}, {"copy-tex.min.js", "KaTeX"},
        {"mermaid.min.js", "Mermaid"},
    };
    const std::string prefix = "/__vendor/";
    std::filesystem::path file;
    if (path.rfind(prefix, 0) == 0) {
        const std::string name = path.substr(prefix.size());
        if (name.rfind("fonts/", 0) == 0 && name.find("..") == std::string::npos)
            file = platform::resourcePath("Vendor/KaTeX/" + name);
        else if (auto folder = folders.find(name); folder != folders.end())
            file = platform::resourcePath("Vendor/" + folder->second + "/" + name);
    }
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not served");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    GBytes* gbytes = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    const char* mime = path.ends_with(".js") ? "text/javascript" : path.ends_with(".woff2") ? "font/woff2"
                                                                                              : "application/octet-stream";
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), mime);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
}

struct Host {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> requested;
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

constexpr const char* kSample = R"MD(# Sample document

Euler's identity is $e^{i\pi} + 1 = 0$, and in display:

$$\int_0^1 x^2 \, dx = \frac{1}{3}$$

```python
def greet(name):
    # say hello
    return f"Hello, {name}!"
```

```mermaid
graph LR
  A[Write] --> B[Preview]
  B --> C{Done?}
```

> A quote with `inline code`.

| Glyph | Where |
| --- | --- |
| bullet | lists[^1] |

- [x] ticked
- [ ] open

[^1]: A note with its way back.
)MD";

// Task lists of every shape: the box must sit in the gutter on its text's
// first line.
constexpr const char* kTaskLists = R"MD(Tight:

- [x] done
- [ ] open, with a long text that wraps onto a second line once the column is narrow enough to make it wrap here
- plain item

Loose:

- [x] first loose

- [ ] second loose

  with a second paragraph

Nested:

- [ ] parent
  - [x] child one
  - [ ] child two
    1. [ ] ordered grandchild

> - [x] quoted task
> - [ ] another quoted task
)MD";

// For every task box, what is wrong with its place: the box must overlap the
// first line of its item's text vertically and lie before the text, in the
// item's gutter.
constexpr const char* kTaskBoxPlacement = R"JS(
(function () {
  var problems = [];
  document.querySelectorAll('article .task-list-item-checkbox').forEach(function (box, index) {
    var item = box.closest('li');
    var walker = document.createTreeWalker(item, NodeFilter.SHOW_TEXT, {
      acceptNode: function (node) { return node.textContent.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP; }
    });
    var text = walker.nextNode();
    if (!text) { problems.push(index + ': no text'); return; }
    var range = document.createRange();
    var offset = text.textContent.search(/\S/);
    range.setStart(text, offset);
    range.setEnd(text, offset + 1);
    var line = range.getClientRects()[0];
    var b = box.getBoundingClientRect();
    var li = item.getBoundingClientRect();
    var name = index + ' (' + text.textContent.trim().slice(0, 12) + ')';
    if (!(b.top < line.bottom && b.bottom > line.top))
      problems.push(name + ': box ' + b.top + '-' + b.bottom + ' beside line ' + line.top + '-' + line.bottom);
    if (b.right > line.left + 0.5) problems.push(name + ': box ends at ' + b.right + ', text starts at ' + line.left);
    if (b.left >= li.left) problems.push(name + ': box not in the gutter');
  });
  return problems.join('; ');
})()
)JS";

// A window of `width` by `height` with a web view that serves the page libraries,
// reports page errors into `host.errors` and sets `host.loaded` when a load
// finishes.
void openHost(Host& host, int width = 900, int height = 1000)
{
    // The scheme belongs to the one default context for the whole program.
    static std::vector<std::string>* requests = nullptr;
    requests = &host.requested;
    static const bool registered = [] {
        webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "md-asset",
                                               [](WebKitURISchemeRequest* request, gpointer) {
                                                   serveVendorFile(request, requests);
                                               },
                                               nullptr, nullptr);
        return true;
    }();
    (void)registered;

    host.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(host.view);
    webkit_user_content_manager_register_script_message_handler(manager, "sorvaneTestConsole", nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "velmoraHost", nullptr);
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
    g_signal_connect(host.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) static_cast<Host*>(data)->loaded = true;
                     }),
                     &host);

    host.window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(host.window), width, height);
    gtk_window_set_child(GTK_WINDOW(host.window), GTK_WIDGET(host.view));
    gtk_window_present(GTK_WINDOW(host.window));
}

// The visible part of the page as a PNG in the build tree's test-artifacts/.
void saveSnapshot(Host& host, const std::string& name)
{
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
    EXPECT_TRUE(gdk_texture_save_to_png(texture, (folder / name).c_str()));
    g_object_unref(texture);
}

TEST(PageInWebView, LoadsWithoutErrorsAndShowsFormulaCodeAndDiagram)
{
    Host host;
    openHost(host);

    const RenderedHTML page = renderPage("display", kSample, "md-asset:///doc/", ContentWidth::centered, std::nullopt,
                                         false, nullptr);
    ASSERT_TRUE(page.containsMath);
    ASSERT_TRUE(page.containsMermaid);
    webkit_web_view_load_html(host.view, page.html.c_str(), "md-asset:///doc/");
    iterateFor([&] { return host.loaded; }, 30000);
    ASSERT_TRUE(host.loaded);

    const std::string ready =
        "!!(document.querySelector('article .katex') && document.querySelector('article .math-display .katex-display')"
        " && document.querySelector('article pre code .hljs-keyword')"
        " && document.querySelector('article .mermaid svg'))";
    bool rendered = false;
    iterateFor([&] { return rendered = evaluate(host.view, ready) == "true"; }, 40000);
    EXPECT_TRUE(rendered) << evaluate(host.view, "document.querySelector('article').innerHTML.slice(0, 3000)");
    // Shows the diagram's controls, as a pointer over it would.
    evaluate(host.view, "document.querySelector('.mermaid-figure').focus(); 0");
    // Let the diagram's fit and the fonts settle before the picture.
    iterateFor([] { return false; }, 700);

    EXPECT_EQ(evaluate(host.view, "getComputedStyle(document.body).color === 'rgba(0, 0, 0, 0.847)'"), "true");
    EXPECT_EQ(evaluate(host.view, "document.fonts.check('16px KaTeX_Main')"), "true");
    EXPECT_TRUE(host.errors.empty()) << ::testing::PrintToString(host.errors);

    saveSnapshot(host, "render-page-sample.png");

    // The dark palette must not leave text black (system colour names the
    // engine does not know would).
    EXPECT_EQ(evaluate(host.view,
                       "document.documentElement.setAttribute('data-xqv-color-scheme', 'dark');"
                       "var c = getComputedStyle(document.body).color;"
                       "document.documentElement.removeAttribute('data-xqv-color-scheme'); c"),
              "\"rgba(255, 255, 255, 0.847)\"");

    // The diagram's zoom overlay: out at 100% does nothing, in stops at 800%,
    // the width toggle twice restores its label.
    evaluate(host.view, R"JS(
        (function () {
          var f = document.querySelector('.mermaid-figure');
          var b = function (a) { return f.querySelector('[data-mm-act="' + a + '"]'); };
          var frames = function (next) { requestAnimationFrame(function () { requestAnimationFrame(next); }); };
          b('out').click();
          frames(function () {
            var atStart = b('reset').textContent;
            for (var i = 0; i < 12; i++) b('in').click();
            frames(function () {
              var most = b('reset').textContent;
              b('width').click();
              var expanded = b('width').getAttribute('aria-pressed') + ' ' + f.classList.contains('mermaid-width-expanded') +
                ' ' + b('width').querySelector('[data-mm-symbol]').getAttribute('data-mm-symbol');
              b('width').click();
              b('reset').click();
              window.__zoomResult = [atStart, most, expanded, b('width').getAttribute('aria-label'),
                                     b('width').querySelector('[data-mm-symbol]').getAttribute('data-mm-symbol')].join('|');
            });
          });
        })(); 0)JS");
    std::string zoom;
    iterateFor([&] { return (zoom = evaluate(host.view, "window.__zoomResult || ''")) != "\"\""; }, 5000);
    EXPECT_EQ(zoom, "\"100%|800%|true true fit|Fill width|fill\"");
    iterateFor([] { return false; }, 300);

    for (const std::string& path : host.requested) EXPECT_EQ(path.rfind("/__vendor/", 0), 0u) << path;
    gtk_window_destroy(GTK_WINDOW(host.window));
}

TEST(PageInWebView, TaskBoxesSitInTheGutterOnTheFirstLineOfTheirText)
{
    Host host;
    openHost(host, 560, 760);
    const RenderedHTML page = renderPage("display", kTaskLists, "md-asset:///doc/", ContentWidth::centered,
                                         std::nullopt, false, nullptr);
    webkit_web_view_load_html(host.view, page.html.c_str(), "md-asset:///doc/");
    iterateFor([&] { return host.loaded; }, 30000);
    ASSERT_TRUE(host.loaded);
    iterateFor([&] { return evaluate(host.view, "document.querySelectorAll('article .task-list-item-checkbox').length") == "10"; },
               20000);
    ASSERT_EQ(evaluate(host.view, "document.querySelectorAll('article .task-list-item-checkbox').length"), "10")
        << evaluate(host.view, "Array.from(document.querySelectorAll('article li')).map(function (l) {"
                               " return (l.querySelector('input') ? '[] ' : '') + l.textContent.trim().slice(0, 20); }).join(' / ')");

    EXPECT_EQ(evaluate(host.view, kTaskBoxPlacement), "\"\"");
    // The long item wraps, so the check above also covers a box beside a
    // first line that is not the item's only one.
    EXPECT_EQ(evaluate(host.view, "(function () { var li = document.querySelectorAll('article li')[1];"
                                  " return li.getClientRects().length === 1 && li.getBoundingClientRect().height > 40; })()"),
              "true");
    EXPECT_TRUE(host.errors.empty()) << ::testing::PrintToString(host.errors);
    saveSnapshot(host, "render-page-task-lists.png");
    gtk_window_destroy(GTK_WINDOW(host.window));
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML

int main(int argc, char** argv)
{
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
