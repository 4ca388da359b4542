/*
 * Checks that updating the article in a loaded page gives what a fresh load would give, while
 * unchanged blocks are not sanitised, morphed or rendered again. The tests build articles from
 * small block builders, load one, mark live nodes or wrap the page's DOMPurify and morphdom
 * functions, then update and see which marks and calls remain. The mark, __probe, is a script
 * property that never appears in markup, so finding it afterwards proves that the very same node
 * was kept. Renderers injected into the head count their work in window.__renders, which starts
 * again at zero with each load.
 */
#include "PageScriptFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sorvane::test {
namespace {

// Stand-ins for the renderers: each replaces its block's text by output,
// stashes the source and sets the done flag, as the real ones do, and counts.
const char* kCountingRenderers = R"(<script>
window.__renders = { math: 0, code: 0, mermaid: 0, reapplied: 0 };
window.Velmora.registerReapplier(function () { throw new Error('a broken renderer'); });
window.Velmora.registerReapplier(function () {
  window.__renders.reapplied++;
  document.querySelectorAll('.math:not([data-math-done="1"])').forEach(function (el) {
    el.__mdSrc = el.textContent;
    var out = document.createElement('span');
    out.className = 'rendered-math';
    out.textContent = '[' + el.textContent + ']';
    el.replaceChildren(out);
    el.dataset.mathDone = '1';
    window.__renders.math++;
  });
  document.querySelectorAll('pre > code:not([data-hljs-done="1"])').forEach(function (code) {
    code.__mdSrc = code.textContent;
    var out = document.createElement('span');
    out.className = 'hl';
    out.textContent = code.textContent;
    code.replaceChildren(out);
    code.dataset.hljsDone = '1';
    window.__renders.code++;
  });
  document.querySelectorAll('.mermaid-figure .mermaid:not([data-mm-done="1"])').forEach(function (node) {
    node.__mdSrc = node.textContent;
    node.innerHTML = '<svg class="diagram"></svg>';
    node.dataset.mmDone = '1';
    window.__renders.mermaid++;
  });
});
</script>
)";

// All three position attributes get the same line, as for a block one line long. The text is
// inserted as HTML, so callers escape it themselves.
std::string paragraph(int line, const std::string& text) {
  const std::string n = std::to_string(line);
  return "<p data-source-line=\"" + n + "\" data-source-start=\"" + n + "\" data-source-end=\"" + n + "\">" + text +
         "</p>";
}

// Display formula on one line. The counting renderer turns x^2 into [x^2], which is how a test
// recognises rendered output.
std::string formula(int line, const std::string& tex) {
  const std::string n = std::to_string(line);
  return "<div class=\"math math-display\" data-source-line=\"" + n + "\" data-source-start=\"" + n +
         "\" data-source-end=\"" + n + "\">" + tex + "</div>";
}

// Only the figure carries a position, and only its line, with no start or end. The source is HTML,
// so an arrow has to be written with an entity.
std::string diagram(int line, const std::string& source) {
  const std::string n = std::to_string(line);
  return "<figure data-source-line=\"" + n + "\" class=\"mermaid-figure\"><div class=\"mermaid-stage\">"
         "<div class=\"mermaid\">" + source + "</div></div></figure>";
}

// The positions sit on the outer pre while the text sits in the inner code element, so a kept code
// element does not by itself bring the new lines along.
std::string codeBlock(int start, int end, const std::string& code) {
  return "<pre data-source-line=\"" + std::to_string(start) + "\" data-source-start=\"" + std::to_string(start) +
         "\" data-source-end=\"" + std::to_string(end) + "\" data-code-language=\"c\"><code class=\"language-c\">" +
         code + "</code></pre>";
}

// The content key's hash: djb2 over UTF-16 code units, modulo 2^32, base 36.
std::string contentHash(const std::string& ascii) {
  // Takes ASCII only, where one byte equals one UTF-16 unit. For "a" the hash is 5381 * 33 + 97 =
  // 177670, which is 3t3a in base 36.
  std::uint32_t h = 5381;
  // Unsigned 32-bit arithmetic wraps around, which is the modulo 2^32 of the key.
  for (unsigned char c : ascii) h = h * 33u + c;
  std::string digits;
  // The lowest digit comes out first and is therefore put in front. The test at the end of the
  // loop lets a hash of 0 still give one digit.
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[h % 36]);
    h /= 36;
  } while (h != 0);
  return digits;
}

class PageUpdateTest : public PageScriptFixture<> {
protected:
  static nlohmann::json js(const std::string& script) { return host().eval(script); }
  // Loads with the counting renderers in the head. Every call replaces the page, so counters,
  // marks and wrapped functions from before are gone.
  static void loadWithRenderers(const std::string& article, bool warmup = false) {
    load({.article = article, .extraHead = kCountingRenderers, .warmup = warmup});
  }
};

TEST_F(PageUpdateTest, UnchangedNodesSurviveAnUpdate) {
  loadWithRenderers(paragraph(1, "one") + paragraph(3, "two"));
  js("document.querySelectorAll('.markdown-body p')[1].__probe = 'kept'; true");
  update(paragraph(1, "one, edited") + paragraph(3, "two"));
  EXPECT_EQ(js("document.querySelectorAll('.markdown-body p')[1].__probe"), "kept");
  EXPECT_EQ(js("document.querySelectorAll('.markdown-body p')[0].textContent"), "one, edited");
}

TEST_F(PageUpdateTest, ARenderedFormulaIsKeptWhenBlocksAreInsertedAbove) {
  loadWithRenderers(paragraph(1, "a") + formula(3, "x^2"));
  // The load has already rendered the formula once; the counts further down build on this.
  ASSERT_EQ(js("window.__renders.math"), 1);
  js("document.querySelector('.rendered-math').__probe = 'kept'; true");
  update(paragraph(1, "new") + paragraph(3, "a") + formula(5, "x^2"));
  EXPECT_EQ(js("window.__renders.math"), 1);
  EXPECT_EQ(js("document.querySelector('.rendered-math').__probe"), "kept");
  EXPECT_EQ(js("document.querySelector('.math').getAttribute('data-source-line')"), "5");
  EXPECT_EQ(js("document.querySelector('.math').getAttribute('data-source-end')"), "5");
}

TEST_F(PageUpdateTest, AChangedFormulaIsRenderedAgainAndItsNeighbourIsNot) {
  loadWithRenderers(formula(1, "a+b") + formula(3, "c+d"));
  ASSERT_EQ(js("window.__renders.math"), 2);
  js("document.querySelectorAll('.rendered-math')[1].__probe = 'kept'; true");
  update(formula(1, "a-b") + formula(3, "c+d"));
  // Two renderings from the load plus one for the changed formula. A count of 4 would mean that
  // the neighbour was rendered again.
  EXPECT_EQ(js("window.__renders.math"), 3);
  EXPECT_EQ(js("document.querySelectorAll('.rendered-math')[0].textContent"), "[a-b]");
  EXPECT_EQ(js("document.querySelectorAll('.rendered-math')[1].__probe"), "kept");
}

TEST_F(PageUpdateTest, IdenticalDiagramsArePairedByOccurrence) {
  // Written with an entity because it becomes HTML. The page hashes the decoded text, which is why
  // the key below is computed from the plain arrow.
  const std::string source = "graph TD; A--&gt;B";
  loadWithRenderers(diagram(1, source) + diagram(3, source));
  ASSERT_EQ(js("window.__renders.mermaid"), 2);
  js("document.querySelectorAll('svg.diagram').forEach((s, i) => { s.__probe = i; }); true");
  update(paragraph(1, "inserted") + diagram(3, source) + diagram(5, source));
  // A key is a prefix for the kind of block, the hash of its source, and the number of its
  // occurrence counted from 1 in document order. The number is what tells equal diagrams apart.
  const std::string key = "kmm-" + contentHash("graph TD; A-->B");
  EXPECT_EQ(js("[...document.querySelectorAll('.mermaid-figure')].map(f => f.getAttribute('data-md-key'))"),
            nlohmann::json::array({key + ":1", key + ":2"}));
  EXPECT_EQ(js("window.__renders.mermaid"), 2);
  // The marks must come back in order: 1, 0 would mean that the two had been swapped, although
  // they look the same.
  EXPECT_EQ(js("[...document.querySelectorAll('svg.diagram')].map(s => s.__probe)"), nlohmann::json::array({0, 1}));
  EXPECT_EQ(js("[...document.querySelectorAll('.mermaid-figure')].map(f => f.getAttribute('data-source-line'))"),
            nlohmann::json::array({"3", "5"}));
}

TEST_F(PageUpdateTest, APreservedCodeBlockTakesTheNewSourcePositionsOnItsPre) {
  loadWithRenderers(codeBlock(1, 3, "int x;"));
  ASSERT_EQ(js("window.__renders.code"), 1);
  js("document.querySelector('.hl').__probe = 'kept'; true");
  update(paragraph(1, "above") + codeBlock(3, 5, "int x;"));
  EXPECT_EQ(js("window.__renders.code"), 1);
  EXPECT_EQ(js("document.querySelector('.hl').__probe"), "kept");
  // The highlighted code is kept, but the pre around it must still take the start and end from the
  // new markup.
  EXPECT_EQ(js("document.querySelector('.md-code-wrap pre').getAttribute('data-source-start')"), "3");
  EXPECT_EQ(js("document.querySelector('.md-code-wrap pre').getAttribute('data-source-end')"), "5");
  // The page adds the header itself. A second one would show that the kept block had been
  // decorated twice.
  EXPECT_EQ(js("document.querySelectorAll('.md-code-header').length"), 1);
}

TEST_F(PageUpdateTest, AnOpenDetailsElementStaysOpen) {
  loadWithRenderers("<details data-source-line=\"1\"><summary>s</summary><p>x</p></details>");
  // Opening the element sets its open attribute, which the new markup lacks. Plainly copying the
  // new attributes would close it again.
  js("document.querySelector('details').open = true; true");
  update("<details data-source-line=\"1\"><summary>s</summary><p>x, edited</p></details>");
  EXPECT_EQ(js("document.querySelector('details').open"), true);
  EXPECT_EQ(js("document.querySelector('details p').textContent"), "x, edited");
}

TEST_F(PageUpdateTest, TheEmptyArticleClearsRunsNoRendererAndReportsTheHeight) {
  loadWithRenderers(paragraph(1, "a") + paragraph(2, "b") + paragraph(3, "c"));
  // Lets the height report from the load go out first, so that the one counted at the end belongs
  // to the update.
  settleFrames();
  const auto reapplied = js("window.__renders.reapplied");
  host().clearMessages();
  update("");
  settleFrames();
  EXPECT_EQ(js("document.querySelector('.markdown-body').innerHTML"), "");
  // The reappliers are not even called for an empty article, so the count stays where the load
  // left it.
  EXPECT_EQ(js("window.__renders.reapplied"), reapplied);
  EXPECT_EQ(host().messagesOfKind("height").size(), 1u);
}

TEST_F(PageUpdateTest, ABrokenReapplierDoesNotStopTheOthers) {
  loadWithRenderers(formula(1, "x"));
  // The renderer that throws is registered before the counting one. Reaching 1 shows that its
  // exception was caught during the load; the update below checks the same again.
  EXPECT_EQ(js("window.__renders.math"), 1);
  update(formula(1, "y"));
  EXPECT_EQ(js("window.__renders.math"), 2);
}

TEST_F(PageUpdateTest, AWarmupPageStaysHiddenUntilAnUpdateWithoutKeepHidden) {
  loadWithRenderers(paragraph(1, "warm"), /*warmup=*/true);
  const std::string hidden =
      "(() => { const a = document.querySelector('.markdown-body');"
      " return a.getAttribute('data-warmup') === '1' && a.style.opacity === '0'; })()";
  EXPECT_EQ(js(hidden), true);
  // Hidden means transparent, not empty: the article is filled in although it cannot be seen yet.
  EXPECT_EQ(js("document.querySelector('.markdown-body').textContent"), "warm");
  // The option keeps the page hidden while its content is replaced; the next update leaves it out
  // and thereby reveals the article.
  update(paragraph(1, "still warm"), "{ keepHidden: true }");
  EXPECT_EQ(js(hidden), true);
  update(paragraph(1, "shown"));
  EXPECT_EQ(js(hidden), false);
  // An empty inline value means that the style no longer sets pointer handling for the article.
  EXPECT_EQ(js("document.querySelector('.markdown-body').style.pointerEvents"), "");
}

TEST_F(PageUpdateTest, UpdateStoresTheSourceAndTheBase) {
  loadWithRenderers(paragraph(1, "a"));
  // The options are pasted into the script as JavaScript, so keys need no quotes, and the escaped
  // backslash arrives as a newline inside the source string.
  update(paragraph(1, "b"), "{ source: 'b\\n', baseHref: 'md-asset:///other/folder/' }");
  EXPECT_EQ(js("window.Velmora.source"), "b\n");
  EXPECT_EQ(js("document.querySelector('base').href"), "md-asset:///other/folder/");
}

// An update must leave the article as a fresh page with the new article
// would show it, whichever of its blocks were sanitised before.
struct UpdateCase {
  // Becomes the test's name through the generator below, so it has to be unique.
  std::string name;
  std::string before;
  std::string after;
  friend void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }
};

// The box ends in a closing slash, which the browser drops when it writes the markup out. This
// text therefore differs from what the page reads back after a load.
const std::string kTaskList =
    "<ul data-source-line=\"3\"><li class=\"task-list-item\" data-source-line=\"3\"><input type=\"checkbox\" "
    "class=\"task-list-item-checkbox\" disabled=\"\" checked=\"\" /> <p>done</p></li></ul>\n";
// The line number is fixed, so copies of the table are equal to the last character, which the
// cases with repeated blocks need.
const std::string kTable =
    "<table data-source-line=\"5\"><thead><tr><th>a</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>\n";
const std::string kBlank = "<div class=\"md-source-blank-line\" aria-hidden=\"true\"></div>\n";

// A long article: more blocks than one edit may span, each paragraph
// followed by the same blank-line marker. `text` gives each line's text, or
// an empty string to leave the paragraph out.
std::string longArticle(int paragraphs, const std::function<std::string(int)>& text) {
  std::string article;
  for (int line = 1; line <= paragraphs; ++line) {
    const std::string t = text(line);
    if (!t.empty()) article += paragraph(line, t) + "\n" + kBlank;
  }
  return article;
}

std::string plain(int line) { return "p" + std::to_string(line); }

// A list whose elements all carry the source line.
std::string positionedList(int line, const std::string& text) {
  // A moved block of this kind needs its new line written in three places: the list, its item and
  // the paragraph inside.
  const std::string n = "data-source-line=\"" + std::to_string(line) + "\"";
  return "<ul " + n + "><li " + n + "><p " + n + ">" + text + "</p></li></ul>";
}

// Paragraphs and lists from line `first` on, every one a line further.
std::string blocksFrom(int first, int count) {
  std::string article;
  for (int i = 0; i < count; ++i) {
    const int line = first + i;
    article += (i % 3 == 2 ? positionedList(line, "item " + std::to_string(i)) : paragraph(line, plain(i))) + "\n" +
               kBlank;
  }
  return article;
}

// No case states its expected markup, as the fresh page supplies it. Besides plain edits there are
// articles whose tags do not close where the blocks seem to end, so that a changed block alters
// how its neighbours are parsed, and articles of several hundred blocks with edits far apart or
// lines shifted throughout. A new case needs just a before and an after text.
const std::vector<UpdateCase> kUpdateCases = {
    {"RepeatedBlocks", paragraph(1, "a") + kBlank + kTable + kBlank + kTaskList,
     paragraph(1, "b") + kBlank + kTable + kBlank + kTable + kBlank + kTaskList + kBlank + kTaskList},
    {"RawWrapperAroundBlocks", paragraph(1, "a") + kBlank + kTable,
     "<div class=\"note\">\n" + kBlank + paragraph(2, "inside") + kBlank + kTable + "</div>\n" + kBlank + kTable},
    {"ForbiddenElementsAmongNewBlocks", paragraph(1, "a"),
     paragraph(1, "a") + "<style>p { color: red }</style>\n<form><p>in a form</p></form>\n<iframe></iframe>\n" +
         paragraph(4, "b") + "<script>window.__ran = 1</script>\n" + kTable},
    {"UnclosedAndStrayTags", paragraph(1, "a") + kTable,
     "<div class=\"note\"><p>never closed\n<ul><li>open item\n</div>" + kTable + "</span>\n" + paragraph(3, "c")},
    {"TopLevelTextAndComments", paragraph(1, "a"), "loose text <!-- note -->\n" + paragraph(1, "a") + "tail &amp; end"},
    {"OnlyTheLastBlockChanges", paragraph(1, "a") + kTable + kTaskList + paragraph(7, "end"),
     paragraph(1, "a") + kTable + kTaskList + paragraph(7, "the end")},
    {"AMiddleBlockChanges", paragraph(1, "a") + kBlank + kTable + paragraph(7, "end"),
     paragraph(1, "a") + kBlank + kTable.substr(0, kTable.find("1</td>")) + "2" + kTable.substr(kTable.find("</td>")) +
         paragraph(7, "end")},
    {"BlocksInsertedInTheMiddle", paragraph(1, "a") + kTable + paragraph(7, "end"),
     paragraph(1, "a") + kTable + paragraph(8, "new") + "\n" + codeBlock(9, 11, "int y;") + "\n" + kTaskList +
         paragraph(7, "end")},
    {"BlocksRemovedFromTheMiddle", paragraph(1, "a") + kTable + paragraph(2, "gone") + codeBlock(3, 4, "x") +
         paragraph(7, "end"),
     paragraph(1, "a") + paragraph(7, "end")},
    {"OnlyTheTextBetweenBlocksChanges", paragraph(1, "a") + "\n" + paragraph(2, "b"),
     paragraph(1, "a") + "\n\n  " + paragraph(2, "b")},
    {"AChangedBlockBecomesTwoTagsTheParserSplits", paragraph(1, "a") + paragraph(2, "b") + paragraph(3, "c"),
     paragraph(1, "a") + "<p data-source-line=\"2\">b<div>inside</div></p>" + paragraph(3, "c")},
    {"AChangedBlockWithACommentOrAnEntityBetween", paragraph(1, "a") + paragraph(2, "b"),
     paragraph(1, "a") + "<!-- x -->&amp;" + paragraph(2, "b")},
    {"QuotesAndSlashesInAttributes", paragraph(1, "a") + "<h2>b</h2>",
     paragraph(1, "a") + "<p data-x='say \"hi\" / =' data-y=a/b data-source-line=\"2\">b<br/></p>" +
         paragraph(3, "c")},
    {"EditsFarApart", longArticle(600, plain),
     longArticle(601, [](int line) { return line == 2 ? "two" : line == 300 ? "" : line == 599 ? "end" : plain(line); })},
    {"EditsFarApartAmongRepeatedBlocks",
     longArticle(300, plain) + kTable + kBlank + kTable + longArticle(300, plain),
     longArticle(300, [](int line) { return line == 1 ? "one" : plain(line); }) + kTable + kBlank + kTaskList +
         kTable + longArticle(300, [](int line) { return line == 300 ? "" : plain(line); })},
    {"ABlockMovedFarAway", longArticle(600, plain),
     longArticle(600, [](int line) { return line == 1 ? "" : plain(line); }) + paragraph(1, plain(1))},
    {"EveryBlockChanges", longArticle(600, plain), longArticle(600, [](int line) { return "q" + plain(line); })},
    {"AnEditInsideAnAttribute", paragraph(1, "a") + paragraph(2, "b") + paragraph(3, "c"),
     paragraph(1, "a") + paragraph(12, "b") + paragraph(3, "c")},
    {"TheTextAfterTheLastBlockChanges", paragraph(1, "a") + "\ntail", paragraph(1, "a") + "\ntail, longer"},
    {"AnEditWrapsTheBlocksAfterIt", paragraph(1, "a") + paragraph(2, "b") + paragraph(3, "c"),
     paragraph(1, "a") + "<div class=\"note\">" + paragraph(2, "b") + paragraph(3, "c") + "</div>"},
    {"AnEditUnwrapsTheBlocksAfterIt", paragraph(1, "a") + "<div class=\"note\">" + paragraph(2, "b") + "</div>",
     paragraph(1, "a") + paragraph(2, "b") + "</div>"},
    {"LinesMovedBelowAnEdit", paragraph(1, "a") + "\n" + blocksFrom(2, 600),
     paragraph(1, "a") + "\n" + paragraph(2, "inserted") + "\n" + blocksFrom(3, 600)},
    {"LinesMovedAndABlockChangedBelow", paragraph(1, "a") + "\n" + blocksFrom(2, 600),
     paragraph(1, "a b") + "\n" + blocksFrom(3, 300) + paragraph(303, "changed") + "\n" + blocksFrom(304, 299)},
    {"APositionWrittenInAnAttributeValueMoves",
     paragraph(1, "a") + "\n<p title=' data-source-line=\"7\"'>raw</p>\n" + blocksFrom(2, 600),
     "<p data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"2\">a b</p>\n<p title=' data-source-line=\"8\"'>"
     "raw</p>\n" + blocksFrom(3, 600)},
    {"ADangerousBlockAmongKeptOnes", paragraph(1, "a") + paragraph(2, "b"),
     paragraph(1, "a") + "<p><img src=x onerror=\"window.__ran=1\"><a href=\"javascript:window.__ran=1\">l</a></p>" +
         paragraph(2, "b")},
};

class PageUpdateResultTest : public PageScriptFixture<::testing::TestWithParam<UpdateCase>> {};

TEST_P(PageUpdateResultTest, EqualsAFreshPage) {
  // Pairing keys are written by updates only.
  const std::string article =
      "(() => { const a = document.querySelector('.markdown-body').cloneNode(true);"
      " a.querySelectorAll('[data-md-key]').forEach(n => n.removeAttribute('data-md-key')); return a.innerHTML; })()";
  load({.article = GetParam().before});
  update(GetParam().after);
  // Must be read before the second load, which replaces the page and the updated article with it.
  const auto updated = host().eval(article);
  load({.article = GetParam().after});
  EXPECT_EQ(updated, host().eval(article));
  EXPECT_EQ(host().eval("typeof window.__ran"), "undefined");
}

INSTANTIATE_TEST_SUITE_P(Articles, PageUpdateResultTest, ::testing::ValuesIn(kUpdateCases),
                         [](const auto& info) { return info.param.name; });

// Unchanged blocks must cost nothing: no attribute written back and forth on
// task boxes, no wrapper rebuilt.
TEST_F(PageUpdateTest, AnUpdateTouchesOnlyTheChangedBlock) {
  const std::string rest = kBlank + kTable + kBlank + kTaskList;
  loadWithRenderers(paragraph(1, "a") + rest);
  // This update writes the pairing keys. Done after the observer starts, those writes would be
  // recorded as changes of their own.
  update(paragraph(1, "b") + rest);
  // Each record is noted by its element's name. For a text node, which has none, the name of its
  // parent is taken.
  js("window.__mutations = []; new MutationObserver(list => list.forEach(m => window.__mutations.push("
     "m.target.nodeType === 1 ? m.target.localName : m.target.parentNode.localName)))"
     ".observe(document.querySelector('.markdown-body'), { subtree: true, childList: true, attributes: true, "
     "characterData: true }); true");
  update(paragraph(1, "c") + rest);
  // Gives the observer and any work put off to a later frame time to run, so that late writes are
  // caught as well.
  settleFrames();
  // One entry means one change in total: the text of the paragraph. Anything written to the table,
  // the task box or a marker would add another.
  EXPECT_EQ(js("window.__mutations"), nlohmann::json::array({"p"}));
}

// Typing in a long document must not sanitise its unchanged blocks again.
TEST_F(PageUpdateTest, OnlyTheChangedBlocksAreSanitised) {
  std::string before, after;
  for (int line = 1; line <= 40; ++line) {
    before += paragraph(line, "p" + std::to_string(line)) + "\n";
    after += paragraph(line, line == 20 ? "edited" : "p" + std::to_string(line)) + "\n";
  }
  loadWithRenderers(before);
  update(before + paragraph(41, "grown"));
  // The wrapper records the HTML of each call and passes it on to the original with the same
  // receiver and settings, so the page works as before.
  js("window.__sanitised = []; const original = DOMPurify.sanitize; DOMPurify.sanitize = function (html, c) {"
     " window.__sanitised.push(html); return original.call(this, html, c); }; true");
  update(after + paragraph(41, "grown"));
  // One call with nothing but the edited paragraph. Longer text would mean that unchanged
  // neighbours had been sanitised too.
  EXPECT_EQ(js("window.__sanitised"), nlohmann::json::array({paragraph(20, "edited")}));
  EXPECT_EQ(js("document.querySelectorAll('.markdown-body p')[19].textContent"), "edited");
  EXPECT_EQ(js("document.querySelectorAll('.markdown-body p').length"), 41);
}

// Edits in two places of a long document keep every block between them.
TEST_F(PageUpdateTest, EditsFarApartSanitiseOnlyTheirBlocks) {
  const std::string before = longArticle(600, plain);
  loadWithRenderers(before);
  // Same article again, so that the measured update compares with an update's text and not with
  // the one read back after the load.
  update(before);
  js("document.querySelectorAll('.markdown-body p')[300].__probe = 'kept'; window.__sanitised = [];"
     " const original = DOMPurify.sanitize; DOMPurify.sanitize = function (html, c) {"
     " window.__sanitised.push(html); return original.call(this, html, c); };"
     " window.__morphed = []; const morph = window.morphdom; window.morphdom = function (from, to, o) {"
     " window.__morphed.push(from.localName); return morph.call(this, from, to, o); }; true");
  update(longArticle(600, [](int line) { return line == 10 || line == 590 ? "edited" : plain(line); }));
  // Both edits go through the sanitiser in one call, joined directly, without the hundreds of
  // blocks that lie between them.
  EXPECT_EQ(js("window.__sanitised"), nlohmann::json::array({paragraph(10, "edited") + paragraph(590, "edited")}));
  // One morph per edited paragraph, each started on the paragraph itself and not on the whole
  // article.
  EXPECT_EQ(js("window.__morphed"), nlohmann::json::array({"p", "p"}));
  EXPECT_EQ(js("document.querySelectorAll('.markdown-body p')[300].__probe"), "kept");
  EXPECT_EQ(js("[...document.querySelectorAll('.markdown-body p')].filter(p => p.textContent === 'edited').length"), 2);
}

// The page reads its first article back from its template, as the parser
// writes it (here without the task boxes' closing slash); the first update
// must still find the blocks that did not change.
TEST_F(PageUpdateTest, TheFirstUpdateAfterALoadKeepsTheUnchangedBlocks) {
  // A paragraph that changes, followed by 300 identical task lists whose text differs from what
  // the browser writes out.
  auto article = [](const std::string& first) {
    std::string text = paragraph(1, first) + "\n";
    for (int i = 0; i < 300; ++i) text += kTaskList + kBlank;
    return text;
  };
  loadWithRenderers(article("a"));
  // List 150 lies in the middle of the equal ones. Here no update runs beforehand, as the first
  // one after the load is what is being measured.
  js("document.querySelectorAll('.markdown-body ul')[150].__probe = 'kept'; window.__morphed = [];"
     " const morph = window.morphdom; window.morphdom = function (from, to, o) {"
     " window.__morphed.push(from.localName); return morph.call(this, from, to, o); }; true");
  update(article("b"));
  // If the two ways of writing the box counted as a difference, the lists would be morphed as well
  // and appear here beside the paragraph.
  EXPECT_EQ(js("window.__morphed"), nlohmann::json::array({"p"}));
  EXPECT_EQ(js("document.querySelectorAll('.markdown-body ul')[150].__probe"), "kept");
  EXPECT_EQ(js("document.querySelector('.markdown-body p').textContent"), "b");
}

// A line added near the top moves the source lines of every block below;
// those blocks keep their nodes and rendering and only take the new lines.
TEST_F(PageUpdateTest, BlocksWhoseLinesMovedKeepTheirNodes) {
  const std::string code = codeBlock(2, 4, "int x;");
  loadWithRenderers(paragraph(1, "a") + "\n" + code + "\n" + blocksFrom(5, 600));
  // Repeats the loaded article, so that the wrapped functions below see an update that follows
  // another update.
  update(paragraph(1, "a") + "\n" + code + "\n" + blocksFrom(5, 600));
  js("document.querySelectorAll('.markdown-body ul')[100].__probe = 'kept'; window.__morphed = [];"
     " const morph = window.morphdom; window.morphdom = function (from, to, o) {"
     " window.__morphed.push(from.localName); return morph.call(this, from, to, o); }; true");
  update(paragraph(1, "a") + "\n" + paragraph(2, "new") + "\n" + codeBlock(3, 5, "int x;") + "\n" +
         blocksFrom(6, 600));
  // Empty, because the new paragraph is inserted as it is and the moved blocks only have
  // attributes rewritten.
  EXPECT_EQ(js("window.__morphed"), nlohmann::json::array());
  EXPECT_EQ(js("window.__renders.code"), 1);
  EXPECT_EQ(js("document.querySelector('.md-code-wrap pre').getAttribute('data-source-end')"), "5");
  EXPECT_EQ(js("(u => u.__probe + ' ' + [u, u.querySelector('li'), u.querySelector('p')]"
               ".map(e => e.getAttribute('data-source-line')).join(','))(document.querySelectorAll('.markdown-body ul')[100])"),
            "kept 308,308,308");

  // And back: the positions the last update wrote are the ones compared now.
  update(paragraph(1, "a") + "\n" + code + "\n" + blocksFrom(5, 600));
  // The list of morphs was not reset, so this covers the removal of the paragraph together with
  // the first move.
  EXPECT_EQ(js("window.__morphed"), nlohmann::json::array());
  EXPECT_EQ(js("window.__renders.code"), 1);
  EXPECT_EQ(js("document.querySelector('.md-code-wrap pre').getAttribute('data-source-end')"), "4");
  EXPECT_EQ(js("(u => u.__probe + ' ' + [u, u.querySelector('li'), u.querySelector('p')]"
               ".map(e => e.getAttribute('data-source-line')).join(','))(document.querySelectorAll('.markdown-body ul')[100])"),
            "kept 307,307,307");
}

// Lines moved again and again: the page keeps the elements carrying each
// block's positions from the last update and writes only the moved values;
// after every step the article must be the one a fresh load of its text
// gives, also when a renderer replaced such an element in between.
TEST_F(PageUpdateTest, RepeatedMovesLeaveThePositionsOfAFreshLoad) {
  const std::string code = codeBlock(2, 4, "int x;");
  struct Step {
    std::string article;
    std::string between;  // run in the page after the step's update
  };
  const std::vector<Step> steps = {
      {paragraph(1, "a b") + "\n" + codeBlock(3, 5, "int x;") + "\n" + blocksFrom(6, 600), ""},
      {paragraph(1, "a") + "\n" + code + "\n" + blocksFrom(5, 600),
       "(p => p.replaceWith(p.cloneNode(true)))(document.querySelectorAll('.markdown-body ul')[50].querySelector('p'))"},
      {paragraph(1, "a b c") + "\n" + codeBlock(4, 6, "int x;") + "\n" + blocksFrom(7, 300) + paragraph(307, "new") +
           "\n" + blocksFrom(308, 300),
       ""},
      {paragraph(1, "a") + "\n" + code + "\n" + blocksFrom(5, 299) + blocksFrom(305, 300), ""},
  };
  const std::string article =
      "(() => { const a = document.querySelector('.markdown-body').cloneNode(true);"
      " a.querySelectorAll('[data-md-key]').forEach(n => n.removeAttribute('data-md-key')); return a.innerHTML; })()";
  loadWithRenderers(paragraph(1, "a") + "\n" + code + "\n" + blocksFrom(5, 600));
  update(paragraph(1, "a") + "\n" + code + "\n" + blocksFrom(5, 600));
  js("document.querySelectorAll('.markdown-body ul')[10].__probe = 'kept'; true");
  // Collected first and compared later, because the fresh load needed for a comparison would end
  // the chain of updates.
  std::vector<nlohmann::json> updated;
  for (const Step& step : steps) {
    update(step.article);
    updated.push_back(js(article));
    // List 10 is block 32, whose text is the same in every step, so its node has to last through
    // all of them.
    EXPECT_EQ(js("document.querySelectorAll('.markdown-body ul')[10].__probe"), "kept");
    if (!step.between.empty()) js(step.between + "; true");
  }
  // Must be checked before the loop below, whose loads reset the counter. One rendering covers the
  // load and all five updates.
  EXPECT_EQ(js("window.__renders.code"), 1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Uses the same renderers as the updated page, since otherwise the rendered code would differ
    // in its markup.
    loadWithRenderers(steps[i].article);
    EXPECT_EQ(updated[i], js(article)) << "after step " << i + 1;
  }
}

// Keys count occurrences over the whole article, so kept blocks after an
// inserted copy take the next numbers, and their rendering is kept.
TEST_F(PageUpdateTest, KeptBlocksAfterAnInsertedCopyAreNumberedAgain) {
  // Used for every copy, positions included, so the copies can be told apart only by their order.
  const std::string code = codeBlock(5, 7, "int x;");
  loadWithRenderers(paragraph(1, "a") + code + paragraph(9, "b") + code);
  // The first update writes the keys, numbering the two copies 1 and 2.
  update(paragraph(1, "a, edited") + code + paragraph(9, "b") + code);
  ASSERT_EQ(js("window.__renders.code"), 2);
  js("document.querySelectorAll('.hl').forEach((h, i) => { h.__probe = i; }); true");
  // The extra copy goes between the two existing ones, so the old second block becomes the third
  // occurrence although it has not changed.
  update(paragraph(1, "a, edited") + code + code + paragraph(9, "b") + code);
  const std::string key = "kcode-" + contentHash("int x;");
  EXPECT_EQ(js("[...document.querySelectorAll('.md-code-wrap')].map(w => w.getAttribute('data-md-key'))"),
            nlohmann::json::array({key + ":1", key + ":2", key + ":3"}));
  // A property that was never set is turned into null, so that it stays visible in the result. The
  // old blocks keep marks 0 and 1, and the one in the middle is new.
  EXPECT_EQ(js("[...document.querySelectorAll('.hl')].map(h => h.__probe === undefined ? null : h.__probe)"),
            nlohmann::json::array({0, nullptr, 1}));
  // Two from the load and one for the inserted copy; renumbering the last block must not cause a
  // fourth.
  EXPECT_EQ(js("window.__renders.code"), 3);
}

// Without morphdom an update gives up keeping nodes, but it must still sanitise.
class PageUpdateWithoutMorphdomTest : public PageScriptFixture<> {};

TEST_F(PageUpdateWithoutMorphdomTest, TheArticleIsReplacedInstead) {
  load({.article = paragraph(1, "one"), .withMorphdom = false});
  host().eval("document.querySelector('.markdown-body p').__probe = 1; true");
  update(paragraph(1, "two") + "<img src=x onerror=\"window.__xss=1\">");
  EXPECT_EQ(host().eval("document.querySelector('.markdown-body p').textContent"), "two");
  // The mark is gone because the paragraph is a new node, which tells replacement apart from
  // morphing.
  EXPECT_EQ(host().eval("typeof document.querySelector('.markdown-body p').__probe"), "undefined");
  EXPECT_EQ(host().eval("document.querySelector('.markdown-body img').hasAttribute('onerror')"), false);
}

}  // namespace
}  // namespace sorvane::test
