#include "render/page/MarkdownHTMLPage.h"

#include "WebKitTestHost.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

namespace sorvane::render::MarkdownHTML {
namespace {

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

// A window of `width` by `height` with a web view that serves the page
// libraries and records the page's errors.
sorvane::test::WebKitTestHost::Options hostOptions(int width = 900, int height = 1000)
{
    sorvane::test::WebKitTestHost::Options options;
    options.reportPageErrors = true;
    options.width = width;
    options.height = height;
    return options;
}

TEST(PageInWebView, LoadsWithoutErrorsAndShowsFormulaCodeAndDiagram)
{
    sorvane::test::WebKitTestHost host(hostOptions());

    const RenderedHTML page = renderPage("display", kSample, "md-asset:///doc/", ContentWidth::centered, std::nullopt,
                                         false, nullptr);
    ASSERT_TRUE(page.containsMath);
    ASSERT_TRUE(page.containsMermaid);
    ASSERT_TRUE(host.loadHTML(page.html, "md-asset:///doc/"));

    const std::string ready =
        "!!(document.querySelector('article .katex') && document.querySelector('article .math-display .katex-display')"
        " && document.querySelector('article pre code .hljs-keyword')"
        " && document.querySelector('article .mermaid svg'))";
    EXPECT_TRUE(host.waitForScript(ready, 40000))
        << host.eval("document.querySelector('article').innerHTML.slice(0, 3000)");
    // Shows the diagram's controls, as a pointer over it would.
    host.eval("document.querySelector('.mermaid-figure').focus(); 0");
    // Let the diagram's fit and the fonts settle before the picture.
    ASSERT_TRUE(host.waitForFrames());

    EXPECT_EQ(host.eval("getComputedStyle(document.body).color === 'rgba(0, 0, 0, 0.847)'"), true);
    EXPECT_EQ(host.eval("document.fonts.check('16px KaTeX_Main')"), true);
    EXPECT_TRUE(host.pageErrors().empty()) << ::testing::PrintToString(host.pageErrors());

    host.saveSnapshot("render-page-sample.png");

    // The dark palette must not leave text black (system colour names the
    // engine does not know would).
    EXPECT_EQ(host.eval("document.documentElement.setAttribute('data-xqv-color-scheme', 'dark');"
                        "var c = getComputedStyle(document.body).color;"
                        "document.documentElement.removeAttribute('data-xqv-color-scheme'); c"),
              "rgba(255, 255, 255, 0.847)");

    // The diagram's zoom overlay: out at 100% does nothing, in stops at 800%,
    // the width toggle twice restores its label.
    host.eval(R"JS(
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
    nlohmann::json zoom;
    host.waitUntil([&] { return (zoom = host.eval("window.__zoomResult || ''")) != ""; }, 5000);
    EXPECT_EQ(zoom, "100%|800%|true true fit|Fill width|fill");
    // Whatever the controls loaded has been asked for by the next frames.
    ASSERT_TRUE(host.waitForFrames());

    for (const std::string& path : host.assetRequests()) EXPECT_EQ(path.rfind("/__vendor/", 0), 0u) << path;
}

TEST(PageInWebView, TaskBoxesSitInTheGutterOnTheFirstLineOfTheirText)
{
    sorvane::test::WebKitTestHost host(hostOptions(560, 760));
    const RenderedHTML page = renderPage("display", kTaskLists, "md-asset:///doc/", ContentWidth::centered,
                                         std::nullopt, false, nullptr);
    ASSERT_TRUE(host.loadHTML(page.html, "md-asset:///doc/"));
    host.waitForScript("document.querySelectorAll('article .task-list-item-checkbox').length === 10", 20000);
    ASSERT_EQ(host.eval("document.querySelectorAll('article .task-list-item-checkbox').length"), 10)
        << host.eval("Array.from(document.querySelectorAll('article li')).map(function (l) {"
                     " return (l.querySelector('input') ? '[] ' : '') + l.textContent.trim().slice(0, 20); }).join(' / ')");

    EXPECT_EQ(host.eval(kTaskBoxPlacement), "");
    // The long item wraps, so the check above also covers a box beside a
    // first line that is not the item's only one.
    EXPECT_EQ(host.eval("(function () { var li = document.querySelectorAll('article li')[1];"
                        " return li.getClientRects().length === 1 && li.getBoundingClientRect().height > 40; })()"),
              true);
    EXPECT_TRUE(host.pageErrors().empty()) << ::testing::PrintToString(host.pageErrors());
    host.saveSnapshot("render-page-task-lists.png");
}

TEST(PageInWebView, AGanttChartAskingForMillionsOfTicksIsDrawnWithItsOwnAxis)
{
    // A note from someone else asks for a tick every millisecond over ten
    // years: the diagram library once made every tick, and the page grew
    // without end until its process was killed. It now draws its own axis.
    constexpr const char* kGantt = R"MD(```mermaid
gantt
  dateFormat YYYY-MM-DD
  tickInterval 1millisecond
  section Plan
  Long task :a1, 2020-01-01, 3650d
```
)MD";
    sorvane::test::WebKitTestHost host(hostOptions(700, 400));
    const RenderedHTML page = renderPage("display", kGantt, "md-asset:///doc/", ContentWidth::centered, std::nullopt,
                                         false, nullptr);
    ASSERT_TRUE(page.containsMermaid);
    ASSERT_TRUE(host.loadHTML(page.html, "md-asset:///doc/"));
    EXPECT_TRUE(host.waitForScript("!!document.querySelector('article .mermaid svg .grid .tick')", 60000))
        << host.eval("document.querySelector('article').innerHTML.slice(0, 2000)");
    EXPECT_LT(host.eval("document.querySelectorAll('article .mermaid svg .tick').length").get<int>(), 1000);
    EXPECT_TRUE(host.pageErrors().empty()) << ::testing::PrintToString(host.pageErrors());
    host.saveSnapshot("render-page-gantt-ticks.png");
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML

int main(int argc, char** argv)
{
    gtk_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
