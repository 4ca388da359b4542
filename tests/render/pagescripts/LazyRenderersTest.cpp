/*
 * Checks that renderers registered with window.VelmoraLazy run once their libraries have loaded,
 * stay silent when a library is missing, and run again on an update without redrawing finished
 * output. The scripts in kLazyRenderers count their runs in window.__runs and mark finished
 * elements with attributes, which the test polls before it reads any results. It then tags the
 * drawn elements, updates the article and looks for the tags.
 */
#include "PageScriptFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sorvane::test {
namespace {

// Minimal renderers in the shape the page's renderer scripts use: a lazy
// library fetched through the asset scheme after the first paint, and a run
// function that is also reapplied after every update.
const char* kLazyRenderers = R"(<script>
window.__runs = { math: 0, mermaid: 0, missing: 0 };
window.VelmoraLazy.lazyRenderer({
  src: 'md-asset:///__vendor/katex.min.js',
  extras: ['md-asset:///__vendor/copy-tex.min.js'],
  run: function () {
    window.__runs.math++;
    document.querySelectorAll('.math:not([data-math-done="1"])').forEach(function (el) {
      el.__mdSrc = el.textContent;
      katex.render(el.__mdSrc, el, { displayMode: el.classList.contains('math-display'), throwOnError: false,
                                     output: 'htmlAndMathml' });
      el.setAttribute('data-math-done', '1');
    });
  }
});
window.VelmoraLazy.lazyRenderer({
  src: 'md-asset:///__vendor/mermaid.min.js',
  run: function () {
    window.__runs.mermaid++;
    const nodes = [...document.querySelectorAll('.mermaid-figure .mermaid:not([data-mm-done="1"])')];
    nodes.forEach(function (n) { n.__mdSrc = n.textContent; });
    mermaid.initialize({ startOnLoad: false, securityLevel: 'strict' });
    mermaid.run({ nodes: nodes, suppressErrors: true }).then(function () {
      nodes.forEach(function (n) { if (n.querySelector('svg')) n.setAttribute('data-mm-done', '1'); });
    });
  }
});
window.VelmoraLazy.lazyRenderer({
  src: 'md-asset:///__vendor/no-such-library.js',
  run: function () { window.__runs.missing++; }
});
window.__painted = 0;
window.VelmoraLazy.afterPaint(function () { window.__painted++; });
</script>
)";

// The parser turns --&gt; back into -->, so the text the diagram renderer reads is valid diagram
// source.
const char* kArticle =
    "<p data-source-line=\"1\">Euler: <span class=\"math math-inline\" data-source-line=\"1\">e^{i\\pi}+1=0</span></p>"
    "<figure data-source-line=\"3\" class=\"mermaid-figure\"><div class=\"mermaid-stage\"><div class=\"mermaid\">"
    "graph TD\n  A--&gt;B\n</div></div></figure>";

class LazyRenderersTest : public PageScriptFixture<> {};

TEST_F(LazyRenderersTest, AFormulaAndADiagramRenderOnceTheirLibrariesArrive) {
  load({.article = kArticle, .extraHead = kLazyRenderers});
  ASSERT_TRUE(host().waitForScript("document.querySelector('.math .katex')", 20000));
  // The mark is set after the promise of mermaid.run() resolves, so waiting for it means the
  // renderer has finished with the diagram.
  ASSERT_TRUE(host().waitForScript("document.querySelector('.mermaid[data-mm-done=\"1\"] svg')", 30000));
  // The renderer saved the formula's text before KaTeX replaced the element's content.
  EXPECT_EQ(host().eval("document.querySelector('.math').__mdSrc"), "e^{i\\pi}+1=0");
  EXPECT_EQ(host().eval("window.__painted"), 1);

  const auto& requests = host().assetRequests();
  for (const char* path : {"/__vendor/katex.min.js", "/__vendor/mermaid.min.js", "/__vendor/copy-tex.min.js"}) {
    EXPECT_NE(std::find(requests.begin(), requests.end(), path), requests.end()) << path;
  }
  // A library that fails to load leaves its renderer silent, also on updates.
  EXPECT_EQ(host().eval("window.__runs.missing"), 0);

  // An update elsewhere reapplies the renderers without redrawing the
  // unchanged formula and diagram.
  host().eval("document.querySelector('.math .katex').__probe = 1;"
              "document.querySelector('.mermaid svg').__probe = 1; true");
  // Taken as a baseline because the test needs just the one run that the update adds, not a fixed
  // total.
  const auto mathRuns = host().eval("window.__runs.math").get<int>();
  update(std::string("<p data-source-line=\"1\">new first line</p>") + kArticle);
  EXPECT_EQ(host().eval("window.__runs.math"), mathRuns + 1);
  EXPECT_EQ(host().eval("window.__runs.missing"), 0);
  // __probe is a plain property of the element object, not part of its markup. A redrawn formula
  // or diagram would be a new element without it, even if it looked the same.
  EXPECT_EQ(host().eval("document.querySelector('.math .katex').__probe"), 1);
  EXPECT_EQ(host().eval("document.querySelector('.mermaid svg').__probe"), 1);
}

}  // namespace
}  // namespace sorvane::test
