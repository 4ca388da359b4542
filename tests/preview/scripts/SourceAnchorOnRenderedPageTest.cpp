#include "WebKitTestHost.h"
#include "preview/scripts/PreviewScripts.h"
#include "render/page/MarkdownHTMLPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::test {
namespace {

namespace scripts = preview::PreviewScripts;

// A long document of every kind of block the page builder nests: loose and
// tight lists in lists, tasks, quotes holding lists and code, alerts,
// tables, rules, footnotes.
std::string longDocument() {
  std::string text = "# Long page\n\nOpening paragraph.\n\n";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    text += "## Section " + n + "\n\nA paragraph of section " + n +
            " that runs long enough to wrap over more than one line in a column of nine hundred pixels, "
            "with **strong**, `code` and a [link](https://example.com) in it.[^" + n + "]\n\n";
    text += "- tight item\n- tight item with a list\n  - inner one\n  - inner two\n    1. deeper\n- last\n\n";
    text += "1. loose item\n\n   second paragraph of it\n\n2. another\n\n";
    text += "- [x] done task\n- [ ] open task\n\n";
    text += "> Quoted text of " + n + ".\n>\n> - quoted list\n> - more\n>\n> ```\n> quoted code\n> ```\n\n";
    if (i % 4 == 0) text += "> [!NOTE]\n> An alert with a paragraph.\n\n";
    if (i % 3 == 0) text += "| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n\n";
    text += "```\nplain code line one\nline two\n```\n\n---\n\n";
  }
  for (int i = 0; i < 40; ++i) text += "[^" + std::to_string(i) + "]: Note " + std::to_string(i) + ".\n";
  return text;
}

// The definition itself, over every block: the smallest content box holding
// y (ties to the later line), else y's place between the last block starting
// at or above it and the next, above the first block its gap. The page stays
// as it is while it is asked, so its blocks are measured once.
constexpr const char* kEveryBlock = R"JS(window.__anchorFromEveryBlock = function (y) {
  if (!window.__everyBlock) {
    var offset = window.scrollY;
    var measured = [];
    document.querySelectorAll('[data-source-start]').forEach(function (el, order) {
      var r = el.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) return;
      var s = getComputedStyle(el);
      var padTop = parseFloat(s.paddingTop) || 0, padBottom = parseFloat(s.paddingBottom) || 0;
      var top = r.top + offset + padTop, height = Math.max(r.height - padTop - padBottom, 1);
      measured.push({ start: +el.getAttribute('data-source-start'), end: +el.getAttribute('data-source-end') + 1,
                      borderTop: r.top + offset, borderBottom: r.top + offset + r.height,
                      top: top, height: height, bottom: top + height, order: order });
    });
    measured.sort(function (a, b) { return a.top - b.top || a.start - b.start || a.order - b.order; });
    window.__everyBlock = measured;
  }
  var blocks = window.__everyBlock;
  var first = blocks[0];
  if (y < first.top) return { position: first.start, gap: first.top - y };
  var best = null;
  blocks.forEach(function (b) {
    if (b.borderTop > y + 0.5 || b.borderBottom + 1 < y - 0.5) return;
    if (b.top > y + 0.5 || b.bottom < y - 0.5) return;
    if (!best || b.height < best.height || (b.height === best.height && b.start > best.start)) best = b;
  });
  if (best) {
    var progress = Math.min(Math.max((y - best.top) / best.height, 0), 1);
    return { position: best.start + progress * (best.end - best.start), gap: 0 };
  }
  var i = 0;
  blocks.forEach(function (b, k) { if (b.top <= y + 0.5) i = k; });
  var previous = blocks[i], next = blocks[i + 1];
  if (!next || next.top <= previous.top) return { position: previous.end };
  var share = Math.min(Math.max((y - previous.top) / (next.top - previous.top), 0), 1);
  return { position: previous.start + share * (next.start - previous.start) };
}; true)JS";

struct PageCase {
  std::string name;
  std::string extraStyle;  // put into the page after it loaded
  double step;              // between the page ys asked
  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

class SourceAnchorOnRenderedPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(SourceAnchorOnRenderedPageTest, AgreesWithTheAnswerFromEveryBlockAtEveryDepth) {
  WebKitTestHost host;
  const auto page = render::MarkdownHTML::renderPage("display", longDocument(), "md-asset:///doc/",
                                                     render::MarkdownHTML::ContentWidth::centered, std::nullopt,
                                                     false, nullptr);
  ASSERT_TRUE(host.loadHTML(page.html));
  ASSERT_TRUE(host.eval(kEveryBlock).is_boolean());
  if (!GetParam().extraStyle.empty()) {
    host.eval("var s = document.createElement('style'); s.textContent = '" + GetParam().extraStyle +
              "'; document.head.appendChild(s); true");
  }
  ASSERT_TRUE(host.waitForFrames());
  const double height = host.eval("document.documentElement.scrollHeight").get<double>();
  ASSERT_GT(height, 20000) << "the document is long";
  host.eval("window.scrollTo(0, 3000); true");
  // Steps that fall on every kind of place: inside, between, on a border
  // (a quarter pixel apart is exact in both number forms).
  std::vector<double> ys;
  for (double y = -20; y < height + 60; y += GetParam().step) ys.push_back(y);
  // Forty questions to a trip: [the page's answer, the definition's] each.
  for (std::size_t from = 0; from < ys.size(); from += 40) {
    std::string batch = "[";
    const std::size_t to = std::min(ys.size(), from + 40);
    for (std::size_t k = from; k < to; ++k) {
      std::string quick = scripts::sourceScrollAnchorScript(ys[k]);
      if (quick.back() == ';') quick.pop_back();
      batch += "[" + quick + ", window.__anchorFromEveryBlock(" + std::to_string(ys[k]) + ")],";
    }
    batch += "]";
    const auto answers = host.eval(batch);
    ASSERT_TRUE(answers.is_array() && answers.size() == to - from) << answers;
    for (std::size_t k = from; k < to; ++k) {
      const double y = ys[k];
      const auto& quick = answers[k - from][0];
      const auto& expected = answers[k - from][1];
      ASSERT_TRUE(quick.is_object()) << "y " << y;
      EXPECT_NEAR(quick["position"].get<double>(), expected["position"].get<double>(), 1e-9) << "y " << y;
      EXPECT_EQ(quick.contains("gap"), expected.contains("gap")) << "y " << y;
      if (quick.contains("gap") && expected.contains("gap")) {
        EXPECT_NEAR(quick["gap"].get<double>(), expected["gap"].get<double>(), 1e-9) << "y " << y;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SourceAnchorOnRenderedPageTest,
    ::testing::Values(PageCase{"AsBuilt", "", 11.25},
                      // Laid out bottom up: the blocks no longer stack in
                      // document order, which the quick way must notice.
                      PageCase{"BlocksNotInDocumentOrder",
                               "article.markdown-body, article.markdown-body ul { flex-direction: column-reverse; }",
                               97.25}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::test
