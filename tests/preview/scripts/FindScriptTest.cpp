/*
 * Runs the find script in a WebKit page and checks its answer against the marks it leaves in the
 * document. The counting cases load an article for each case and search it once, which shows what
 * counts as a match. The stepping tests call the script repeatedly on one page, because the page
 * remembers the query, the mode and the current match from call to call. A host is started once
 * per suite and shared by that suite's tests.
 */
#include "WebKitTestHost.h"
#include "preview/scripts/PreviewScripts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sorvane::test {
namespace {

using preview::PreviewScripts::findScript;

// Not a googletest class itself, so that a suite can combine it with either Test or TestWithParam.
// The static host belongs to this base and is therefore one variable for both suites; each suite
// stops it before the next one starts its own.
class FindFixture {
protected:
  static void start() { host_ = std::make_unique<WebKitTestHost>(); }
  static void stop() { host_.reset(); }
  static WebKitTestHost& host() { return *host_; }
  // A new document also drops the marks and the remembered query of the search before. The .hidden
  // rule serves the case that looks for text in an undisplayed paragraph.
  static void loadArticle(const std::string& article) {
    ASSERT_TRUE(host().loadHTML("<!DOCTYPE html><html><head><style>.hidden { display: none }</style></head><body>"
                                "<article class=\"markdown-body\">" + article + "</article></body></html>"));
  }
  // The answer is an object with the match's top and bottom, its index and the total.
  static nlohmann::json find(const std::string& query, bool beginsWith = false, bool backwards = false) {
    return host().eval(findScript(query, beginsWith, backwards));
  }
  static inline std::unique_ptr<WebKitTestHost> host_;
};

struct CountCase {
  std::string name;
  std::string article;
  std::string query;
  bool beginsWith;
  int total;
  // Found by googletest through the argument's type; failures then show the case's name instead of
  // the struct's raw bytes.
  friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

// Matches are counted from left to right without overlap: in "aaaa" the query "aaa" is found at 0,
// and only one letter is left after it. An underscore belongs to the word, so "x_cat" has no word
// start before "cat". "GRÜSSE" lower-cases to "grüsse", which is not "grüße", hence two matches
// there and not three.
const std::vector<CountCase> kCountCases = {
    {"ContainsIgnoresCase", "<p>Cat concat</p>", "cat", false, 2},
    {"BeginsWithOnlyAtWordStarts", "<p>Cat concat</p>", "cat", true, 1},
    {"BeginsWithAfterPunctuation", "<p>(cat) x_cat</p>", "cat", true, 1},
    {"NoOverlaps", "<p>aaaa</p>", "aaa", false, 1},
    {"NotAcrossElements", "<p><em>foo</em><strong>bar</strong></p>", "foobar", false, 0},
    {"NotInScriptStyleOrTextarea",
     "<p>needle</p><script>var needle;</script><style>.needle{}</style><textarea>needle</textarea>", "needle", false,
     1},
    {"NotInHiddenElements", "<p>needle</p><p class=\"hidden\">needle</p>", "needle", false, 1},
    {"QuotesAndBackslashesLiterally", "<p>say \"a\\b\" twice: \"a\\b\"</p>", "\"a\\b\"", false, 2},
    {"RegexCharactersLiterally", "<p>a.c abc a.c</p>", "a.c", false, 2},
    {"NonAsciiText", "<p>Grüße, GRÜSSE, grüße</p>", "grüße", false, 2},
    {"NothingFound", "<p>text</p>", "absent", false, 0},
    // Lower-casing "İ" adds a code unit; the marks must still wrap the match.
    {"LengthChangingLowerCase", "<p>İstanbul cat</p>", "cat", false, 1},
    // ... and the rest of that text is still compared without case.
    {"CaseIgnoredBesideLengthChangingLetter", "<p>İstanbul Cat, CAT</p>", "cat", false, 2},
    {"WordStartsBesideLengthChangingLetter", "<p>İlk gün. Bugün, obugün</p>", "bugün", true, 1},
    {"MatchAfterSeveralExpandedLetters", "<p>İİİ x İ Xyz</p>", "xyz", false, 1},
    // Lower-cased in context, a capital sigma becomes "ς" at a word's end
    // and "σ" elsewhere; a query and a text that differ only there match.
    {"CapitalQueryEndingInSigmaInsideAWord", "<p>ΟΔΟΣΗΜΑΝΣΗ</p>", "ΟΔΟΣ", false, 1},
    {"SigmaMatchesFinalSigma", "<p>λόγος και νόμος</p>", "σ", false, 2},
    {"FinalSigmaMatchesSigma", "<p>ΛΟΓΟΣ</p>", "λογοσ", false, 1},
    {"CapitalWordBesideLengthChangingLetter", "<p>İ ΛΟΓΟΣ</p>", "λογος", false, 1},
    // A mark is an HTML element: inside SVG text (diagram labels) it is not
    // drawn and takes the matched word out of the picture, and inside MathML
    // (the hidden twin of each typeset formula) it counts a second, unseen
    // match.
    {"NotInSVGText", "<p>needle</p><svg width=\"200\" height=\"40\"><text x=\"0\" y=\"20\">a needle</text></svg>",
     "needle", false, 1},
    {"NotInSVGTspan", "<svg width=\"200\" height=\"40\"><text x=\"0\" y=\"20\"><tspan>needle</tspan></text></svg>",
     "needle", false, 0},
    {"NotInMathML",
     "<p><span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow><mtext>needle</mtext></mrow>"
     "</semantics></math></span><span class=\"katex-html\">needle</span></span></p>",
     "needle", false, 1},
    {"InHTMLInsideSVGForeignObject",
     "<svg width=\"200\" height=\"40\"><foreignObject width=\"200\" height=\"40\"><div>needle</div></foreignObject>"
     "</svg>",
     "needle", false, 1},
};

class FindCountTest : public FindFixture, public ::testing::TestWithParam<CountCase> {
protected:
  static void SetUpTestSuite() { start(); }
  static void TearDownTestSuite() { stop(); }
};

TEST_P(FindCountTest, CountsTheMatches) {
  loadArticle(GetParam().article);
  const auto result = find(GetParam().query, GetParam().beginsWith);
  EXPECT_EQ(result["total"], GetParam().total);
  // Holds because a match never spans elements, so each has exactly one mark.
  EXPECT_EQ(host().eval("document.querySelectorAll('mark.md-search-highlight').length"), GetParam().total);
  // The index counts from 1; 0 stands for no match.
  EXPECT_EQ(result["index"], GetParam().total > 0 ? 1 : 0);
  // Counting alone would miss marks in the wrong place. "İ" grows by one code unit in lower case,
  // so an offset taken from the lowered text of "İstanbul cat" would mark "at" rather than "cat".
  // The fold ignores case and the two forms of small sigma, as the search does, and dump() writes
  // the query as a quoted script string. With no marks, every() is true.
  EXPECT_EQ(host().eval("(() => { const fold = (t) => t.toLocaleLowerCase().replaceAll('ς', 'σ');"
                        " return [...document.querySelectorAll('mark')].every(m => fold(m.textContent) === fold(" +
                        nlohmann::json(GetParam().query).dump() + ")); })()"),
            true);
  if (GetParam().total == 0) {
    EXPECT_TRUE(result["top"].is_null());
  }
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, FindCountTest, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return info.param.name; });

class FindStepTest : public FindFixture, public ::testing::Test {
protected:
  static void SetUpTestSuite() { start(); }
  static void TearDownTestSuite() { stop(); }
  // One match in each of three paragraphs, loaded anew for each test so that no stored index
  // carries over.
  void SetUp() override { loadArticle("<p>one cat</p><p>two cats</p><p>three catalogues</p>"); }
  // The text of the paragraph around the current mark, which tells the three matches apart.
  static nlohmann::json currentText() {
    return host().eval("document.querySelector('.md-search-highlight-current').parentNode.textContent");
  }
};

TEST_F(FindStepTest, RepeatingTheQueryStepsAndWraps) {
  std::vector<int> indexes;
  for (int i = 0; i < 4; ++i) indexes.push_back(find("cat")["index"].get<int>());
  EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(host().eval("document.querySelectorAll('.md-search-highlight-current').length"), 1);
  EXPECT_EQ(currentText(), "one cat");
}

// Only a new query chooses its starting end by direction. Turning round afterwards goes on from
// the current match: 3, back to 2, forward to 3.
TEST_F(FindStepTest, BackwardsOnANewQueryStartsAtTheLastMatch) {
  EXPECT_EQ(find("cat", false, true)["index"], 3);
  EXPECT_EQ(find("cat", false, true)["index"], 2);
  EXPECT_EQ(find("cat", false, false)["index"], 3);
}

// Two searches reach the second match. All three matches begin a word, so the total stays the same
// and only the change of mode can bring the index back to 1.
TEST_F(FindStepTest, ChangingTheModeRestartsAtTheFirstMatch) {
  find("cat");
  find("cat");
  EXPECT_EQ(find("cat", true)["index"], 1);
}

TEST_F(FindStepTest, TheEmptyQueryClearsAllMarks) {
  find("cat");
  const auto result = find("");
  EXPECT_EQ(result, nlohmann::json({{"top", nullptr}, {"bottom", nullptr}, {"index", 0}, {"total", 0}}));
  EXPECT_EQ(host().eval("document.querySelectorAll('mark').length"), 0);
  // Removing the marks merged the text again.
  EXPECT_EQ(host().eval("document.querySelector('p').childNodes.length"), 1);
}

TEST_F(FindStepTest, AnswersTheCurrentMatchInPageCoordinates) {
  loadArticle("<div style=\"height: 3000px\"></div><p>cat</p>");
  // Makes page and viewport coordinates differ, so that an answer without the scroll offset would
  // fall well short of 2900.
  host().eval("window.scrollTo(0, 1000); true");
  const auto result = find("cat");
  const auto expectedTop = host().eval("document.querySelector('mark').getBoundingClientRect().top + window.scrollY");
  EXPECT_EQ(result["top"], expectedTop);
  EXPECT_GT(result["top"].get<double>(), 2900.0);
  EXPECT_GT(result["bottom"].get<double>(), result["top"].get<double>());
}

// The stored index (the third match) lies outside the two matches left; the
// step brings it back into range.
TEST_F(FindStepTest, AnUpdatedArticleContinuesFromTheStoredIndex) {
  // Counted from zero, the third match is 2. One step on is 3, and 3 mod 2 = 1 is the second of
  // the two matches left; the next step gives 2 mod 2 = 0, the first.
  for (int i = 0; i < 3; ++i) find("cat");
  // Replaces the marked content but not the document, so the remembered query and index remain.
  host().eval("document.querySelector('.markdown-body').innerHTML = '<p>cat</p><p>cat</p>'; true");
  EXPECT_EQ(find("cat")["index"], 2);
  EXPECT_EQ(find("cat")["index"], 1);
  EXPECT_EQ(find("cat")["total"], 2);
}

TEST_F(FindStepTest, TheFlashCoversTheCurrentMatch) {
  find("cat");
  find("cat");
  // Flashing twice must still leave a single burst element.
  host().eval(preview::PreviewScripts::flashCurrentMatchScript());
  host().eval(preview::PreviewScripts::flashCurrentMatchScript());
  EXPECT_EQ(host().eval("document.querySelectorAll('.md-search-burst').length"), 1);
  // Two searches made the second mark current, hence [1]. The burst is 12 pixels wider than the
  // mark and starts 4 above it, in page coordinates: a mark 20 wide needs a burst of 32px.
  EXPECT_EQ(host().eval("(() => { const r = document.querySelectorAll('mark')[1].getBoundingClientRect();"
                        " const b = document.querySelector('.md-search-burst');"
                        " return b.style.width === (r.width + 12) + 'px' && b.style.top === (r.top + window.scrollY - 4) + 'px'; })()"),
            true);
  find("");
  host().eval(preview::PreviewScripts::flashCurrentMatchScript());
  EXPECT_EQ(host().eval("document.querySelectorAll('.md-search-burst').length"), 1);  // index -1: nothing new
}

}  // namespace
}  // namespace sorvane::test
