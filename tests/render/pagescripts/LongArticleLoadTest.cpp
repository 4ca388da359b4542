#include "PageScriptFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::test {
namespace {

// A stand-in renderer that marks every formula it has seen, so that blocks
// appended after the first screens are shown to have been rendered too;
// and the count of blocks the page showed once its script had filled the
// article at the document's load.
const char* kMarkingRenderer = R"(<script>
window.Velmora.registerReapplier(function () {
  document.querySelectorAll('.math:not([data-math-done="1"])').forEach(function (el) {
    el.dataset.mathDone = '1';
  });
});
document.addEventListener('DOMContentLoaded', function () {
  window.__firstShown = document.querySelector('.markdown-body').childElementCount;
});
</script>
)";

std::string positions(int line) {
  const std::string n = std::to_string(line);
  return "data-source-line=\"" + n + "\" data-source-start=\"" + n + "\" data-source-end=\"" + n + "\"";
}

// One block of each kind the page decorates or renders, a line apart.
std::string mixedBlock(int line) {
  const std::string at = positions(line);
  switch (line % 6) {
  case 0: return "<p " + at + ">Paragraph " + std::to_string(line) + " with <em>emphasis</em> &amp; more</p>\n";
  case 1:
    return "<pre " + at + " data-code-language=\"c\"><code class=\"language-c\" data-hljs-done=\"1\">"
           "<span class=\"hljs-keyword\">int</span> x = " + std::to_string(line) + ";</code></pre>\n";
  case 2:
    return "<table " + at + "><thead><tr><th>a</th></tr></thead><tbody><tr><td>" + std::to_string(line) +
           "</td></tr></tbody></table>\n";
  case 3:
    return "<ul " + at + "><li class=\"task-list-item\" " + at + "><input type=\"checkbox\" "
           "class=\"task-list-item-checkbox\" disabled=\"\" checked=\"\" /> <p>task</p></li></ul>\n";
  case 4: return "<div class=\"math math-display\" " + at + ">x^" + std::to_string(line) + "</div>\n";
  default: return "loose text <blockquote " + at + "><p>quoted</p></blockquote>\n";
  }
}

std::string mixedArticle(int blocks) {
  std::string article;
  for (int line = 1; line <= blocks; ++line) article += mixedBlock(line);
  return article;
}

// The article without the pairing keys that only updates write.
const char* kArticleMarkup =
    "(() => { const a = document.querySelector('.markdown-body').cloneNode(true);"
    " a.querySelectorAll('[data-md-key]').forEach(n => n.removeAttribute('data-md-key')); return a.innerHTML; })()";

// Where two articles first differ, instead of both whole: they run to
// megabytes.
std::string firstDifference(const std::string& shown, const std::string& expected) {
  std::size_t at = 0;
  while (at < shown.size() && at < expected.size() && shown[at] == expected[at]) ++at;
  if (at == shown.size() && at == expected.size()) return "none";
  return "at " + std::to_string(at) + ": \"" + shown.substr(at, 80) + "\" against \"" + expected.substr(at, 80) + "\"";
}

std::string lastBlockShown(int line) {
  return "!!document.querySelector('.markdown-body [data-source-line=\"" + std::to_string(line) + "\"]')";
}

struct LongArticleCase {
  std::string name;
  int blocks;
  bool inTwoSteps;
  friend void PrintTo(const LongArticleCase& c, std::ostream* os) { *os << c.name; }
};

// Short articles fill in one step; long ones show their first screens
// first and append the rest; either way the settled article is the one a
// single update of an empty page makes.
const std::vector<LongArticleCase> kLongArticleCases = {
    {"Short", 12, false},
    {"JustOverTheFirstScreens", 900, true},
    {"ManyScreens", 6000, true},
};

class LongArticleLoadTest : public PageScriptFixture<::testing::TestWithParam<LongArticleCase>> {};

TEST_P(LongArticleLoadTest, TheSettledArticleEqualsOneFilledInOneStep) {
  const int blocks = GetParam().blocks;
  const std::string article = mixedArticle(blocks);
  load({.article = "", .extraHead = kMarkingRenderer});
  update(article);
  const std::string inOneStep = host().eval(kArticleMarkup).get<std::string>();

  load({.article = article, .extraHead = kMarkingRenderer});
  ASSERT_TRUE(host().waitForScript(lastBlockShown(blocks)));
  settleFrames();
  EXPECT_EQ(firstDifference(host().eval(kArticleMarkup).get<std::string>(), inOneStep), "none");
  EXPECT_EQ(host().eval("document.querySelectorAll('.math:not([data-math-done=\"1\"])').length"), 0);
  EXPECT_EQ(host().eval("document.querySelectorAll('.md-code-wrap').length"), (blocks + 5) / 6);
  const int shown = host().eval("document.querySelector('.markdown-body').childElementCount").get<int>();
  const int firstShown = host().eval("window.__firstShown").get<int>();
  if (GetParam().inTwoSteps) {
    EXPECT_LT(firstShown, shown / 2);
  } else {
    EXPECT_EQ(firstShown, shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Articles, LongArticleLoadTest, ::testing::ValuesIn(kLongArticleCases),
                         [](const auto& info) { return info.param.name; });

// Without a host the rest follows three frames after the load, so that a
// page's own frames tell when it would have come.
class LongArticleWithoutHostTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { host_ = std::make_unique<WebKitTestHost>(WebKitTestHost::Options{.hostBridge = false}); }
  static void TearDownTestSuite() { host_.reset(); }
  static void load(const std::string& article, const std::string& extraHead) {
    ASSERT_TRUE(host_->loadHTML(buildTestPage({.article = article, .extraHead = extraHead})));
    ASSERT_TRUE(host_->waitForScript("!document.getElementById('md-article-source')"));
  }
  // The script, run right after the page script filled the article at the
  // document's load; and a flag set a frame after the one in which the rest
  // would have been appended.
  static std::string atLoad(const std::string& script) {
    return "<script>document.addEventListener('DOMContentLoaded', function () { " + script + " });"
           " window.addEventListener('load', function () { var n = 5; (function next() {"
           " if (n-- === 0) { setTimeout(function () { window.__waited = true; }, 0); return; }"
           " requestAnimationFrame(next); })(); });</script>\n";
  }
  static inline std::unique_ptr<WebKitTestHost> host_;
};

// An update that arrives while the rest of a long article waits replaces
// the whole article; the rest never comes after it.
TEST_F(LongArticleWithoutHostTest, AnUpdateBeforeTheRestArrivesWins) {
  const std::string replacement = mixedArticle(3);
  load("", "");
  host_->eval("window.Velmora.update(" + nlohmann::json(replacement).dump() + "); true");
  const std::string expected = host_->eval(kArticleMarkup).get<std::string>();
  load(mixedArticle(6000), atLoad("window.Velmora.update(" + nlohmann::json(replacement).dump() + ");"));
  ASSERT_TRUE(host_->waitForScript("window.__waited === true"));
  EXPECT_EQ(firstDifference(host_->eval(kArticleMarkup).get<std::string>(), expected), "none");
}

// An update of a long article that arrives while the rest of it waits
// updates the first screens in place and paints them; the rest of the new
// article follows. The settled article is the one a single update makes.
TEST_F(LongArticleWithoutHostTest, AnUpdateWhileTheRestWaitsKeepsTheFirstScreensAndAppendsItsOwnRest) {
  const int blocks = 6000;
  // Typed into a block of the first screens and into one far below.
  const auto typedInto = [&](const std::string& below) {
    std::string article = mixedArticle(blocks);
    for (const auto& [line, text] : {std::pair{12, std::string("Typed into the first screens")}, {5400, below}}) {
      const std::string old = mixedBlock(line);
      article.replace(article.find(old), old.size(), "<p " + positions(line) + ">" + text + "</p>\n");
    }
    return article;
  };
  std::string changed = typedInto("Typed far below");
  load("", kMarkingRenderer);
  host_->eval("window.Velmora.update(" + nlohmann::json(changed).dump() + "); true");
  const std::string expected = host_->eval(kArticleMarkup).get<std::string>();

  // At the load: a shown block of the first screens is marked, the update
  // runs, and what it showed at once is noted.
  load(mixedArticle(blocks),
       std::string(kMarkingRenderer) +
           atLoad("var a = document.querySelector('.markdown-body'); a.children[3].__kept = true;"
                  " window.__shownBefore = a.childElementCount;"
                  " window.Velmora.update(" + nlohmann::json(changed).dump() + ");"
                  " window.__shownAfter = a.childElementCount;"
                  " window.__typedShown = a.textContent.indexOf('Typed into the first screens') >= 0;"
                  " window.__keptAtOnce = a.children[3].__kept === true;"));
  ASSERT_TRUE(host_->waitForScript("window.__waited === true"));
  ASSERT_TRUE(host_->waitForScript(lastBlockShown(blocks)));
  // The first screens of the new article, as many as were shown.
  EXPECT_LE(host_->eval("Math.abs(window.__shownAfter - window.__shownBefore)").get<int>(), 2)
      << host_->eval("[window.__shownBefore, window.__shownAfter]").dump();
  EXPECT_EQ(host_->eval("window.__typedShown"), true);
  EXPECT_EQ(host_->eval("window.__keptAtOnce"), true);
  EXPECT_EQ(host_->eval("document.querySelector('.markdown-body').children[3].__kept === true"), true);
  EXPECT_EQ(firstDifference(host_->eval(kArticleMarkup).get<std::string>(), expected), "none");
  EXPECT_EQ(host_->eval("document.querySelectorAll('.math:not([data-math-done=\"1\"])').length"), 0);

  // The next update compares with the settled article and keeps its blocks.
  host_->eval("document.querySelector('.markdown-body').children[5000].__kept = true; true");
  changed = typedInto("Typed again");
  host_->eval("window.Velmora.update(" + nlohmann::json(changed).dump() + "); true");
  EXPECT_EQ(host_->eval("document.querySelector('.markdown-body').children[5000].__kept === true"), true);
  EXPECT_EQ(host_->eval("document.querySelector('.markdown-body').textContent.indexOf('Typed again') >= 0"), true);
}

// An update while the host holds the rest: once released, the rest of the
// update's article follows, not the template's.
TEST_F(LongArticleWithoutHostTest, AnUpdatesRestFollowsOnceTheHostReleasesIt) {
  std::string changed = mixedArticle(6000);
  const std::string old = mixedBlock(5400);
  changed.replace(changed.find(old), old.size(), "<p " + positions(5400) + ">Typed far below</p>\n");
  load("", "");
  host_->eval("window.Velmora.update(" + nlohmann::json(changed).dump() + "); true");
  const std::string expected = host_->eval(kArticleMarkup).get<std::string>();
  load(mixedArticle(6000),
       atLoad("window.Velmora.holdRest(); window.Velmora.update(" + nlohmann::json(changed).dump() + ");"));
  ASSERT_TRUE(host_->waitForScript("window.__waited === true"));
  EXPECT_EQ(host_->eval(lastBlockShown(6000)), false);
  host_->eval("window.Velmora.releaseRest(); true");
  ASSERT_TRUE(host_->waitForScript(lastBlockShown(6000)));
  EXPECT_EQ(firstDifference(host_->eval(kArticleMarkup).get<std::string>(), expected), "none");
}

// While the host waits for the first paint, the rest waits for it.
TEST_F(LongArticleWithoutHostTest, TheRestWaitsWhileTheHostHoldsIt) {
  load(mixedArticle(6000), std::string(kMarkingRenderer) + atLoad("window.Velmora.holdRest();"));
  ASSERT_TRUE(host_->waitForScript("window.__waited === true"));
  EXPECT_EQ(host_->eval("document.querySelector('.markdown-body').childElementCount"), host_->eval("window.__firstShown"));
  host_->eval("window.Velmora.releaseRest(); true");
  EXPECT_TRUE(host_->waitForScript(lastBlockShown(6000)));
}

}  // namespace
}  // namespace sorvane::test
