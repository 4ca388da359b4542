#include "WebKitTestHost.h"
#include "preview/scripts/PreviewScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {
namespace {

namespace scripts = preview::PreviewScripts;

// Blocks at fixed page positions (body margin 0):
//   spacer 0-50 (no source), p lines 1-1 at 50-150, p lines 3-5 at 250-550,
//   ul lines 7-9 at 650-950 holding li 7-7 at 650-750 and li 8-9 at 750-950.
const char* kLayoutPage = R"(<!DOCTYPE html><html><head><style>
body { margin: 0 } p, ul, li, h1, h2 { margin: 0; padding: 0 } ul { list-style: none }
.gap { height: 100px }
</style></head><body><article class="markdown-body">
<div style="height: 50px"></div>
<p data-source-start="1" data-source-end="1" style="height: 100px">one</p>
<div class="gap"></div>
<p data-source-start="3" data-source-end="5" style="height: 300px">three to five</p>
<div class="gap"></div>
<ul data-source-start="7" data-source-end="9">
<li data-source-start="7" data-source-end="7" style="height: 100px">seven</li>
<li data-source-start="8" data-source-end="9" style="height: 200px">eight, nine</li>
</ul>
<div style="height: 3000px"></div>
</article></body></html>)";

// Kept apart from the googletest classes so that plain and parameterised suites can both use it.
// They share the one static host_, which each suite fills at its start and releases at its end.
class ScrollScriptsFixture {
protected:
  static void start() { host_ = std::make_unique<WebKitTestHost>(); }
  static void stop() { host_.reset(); }
  static WebKitTestHost& host() { return *host_; }
  static inline std::unique_ptr<WebKitTestHost> host_;
};

struct AnchorCase {
  std::string name;
  double y;
  double position;
  // The distance from the given y down to the first block: at y 10 with the block at 50 it is 40.
  // Inside a block it is 0.
  std::optional<double> gap;  // none: the answer has no gap
  friend void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<AnchorCase> kAnchorCases = {
    {"AboveTheFirstBlock", 10, 1, 40},
    {"InsideAParagraph", 100, 1.5, 0},
    {"InsideATallerParagraph", 400, 4.5, 0},
    {"TheListItemWinsOverItsList", 700, 7.5, 0},
    {"BetweenBlocks", 200, 2.5, std::nullopt},
    {"BelowTheLastBlock", 2000, 10, std::nullopt},
};

class SourceAnchorTest : public ScrollScriptsFixture, public ::testing::TestWithParam<AnchorCase> {
protected:
  static void SetUpTestSuite() {
    start();
    // Loaded once for the suite, since the cases only scroll and measure.
    ASSERT_TRUE(host().loadHTML(kLayoutPage));
  }
  static void TearDownTestSuite() { stop(); }
};

TEST_P(SourceAnchorTest, MapsAPageYToASourcePosition) {
  // Scrolled, to show that the answer is in page coordinates.
  host().eval("window.scrollTo(0, 120); true");
  const auto anchor = host().eval(scripts::sourceScrollAnchorScript(GetParam().y));
  ASSERT_TRUE(anchor.is_object()) << anchor;
  EXPECT_NEAR(anchor["position"].get<double>(), GetParam().position, 1e-9);
  if (GetParam().gap) {
    EXPECT_NEAR(anchor["gap"].get<double>(), *GetParam().gap, 1e-9);
  } else {
    // Past the first block, a y outside every block gets an answer without a gap, which is not the
    // same as a gap of 0.
    EXPECT_FALSE(anchor.contains("gap"));
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, SourceAnchorTest, ::testing::ValuesIn(kAnchorCases),
                         [](const auto& info) { return info.param.name; });

struct PositionCase {
  std::string name;
  double position;
  double y;
  friend void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<PositionCase> kPositionCases = {
    {"InsideAParagraph", 1.5, 100},
    {"InsideATallerParagraph", 4.5, 400},
    {"TheInnermostBlockWins", 7.5, 700},
    {"OnALineBetweenBlocks", 2.5, 200},
    {"AfterEveryBlock", 20, 950},
};

class SourcePositionTest : public ScrollScriptsFixture, public ::testing::TestWithParam<PositionCase> {
protected:
  static void SetUpTestSuite() {
    start();
    ASSERT_TRUE(host().loadHTML(kLayoutPage));
  }
  static void TearDownTestSuite() { stop(); }
};

TEST_P(SourcePositionTest, MapsASourcePositionToAPageY) {
  host().eval("window.scrollTo(0, 120); true");
  const auto y = host().eval(scripts::documentYForSourcePositionScript(GetParam().position));
  ASSERT_TRUE(y.is_number()) << y;
  EXPECT_NEAR(y.get<double>(), GetParam().y, 1e-9);
}

// The script both answers and moves. The answer is the position's page y in either mode, even when
// the page goes to its top instead.
TEST_P(SourcePositionTest, ScrollsToASourcePositionInTheSameCall) {
  for (const bool toPageTop : {false, true}) {
    SCOPED_TRACE(toPageTop ? "to the page's top" : "to the position");
    // Puts the page back, because the round before has moved it.
    host().eval("window.scrollTo(0, 120); true");
    const auto y = host().eval(scripts::scrollToSourcePositionScript(GetParam().position, toPageTop));
    ASSERT_TRUE(y.is_number()) << y;
    EXPECT_NEAR(y.get<double>(), GetParam().y, 1e-9) << "measured before the move";
    // The wider tolerance allows for the browser rounding the scroll offset; the 3000 pixel block
    // at the page's end makes even 950 reachable.
    EXPECT_NEAR(host().eval("window.scrollY").get<double>(), toPageTop ? 0 : GetParam().y, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, SourcePositionTest, ::testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return info.param.name; });

// Blocks measured by their content boxes: a quote 50-200 whose padding
// leaves 70-170, holding a line that takes no room; a paragraph of line 4 at
// 300-400.
const char* kPaddedPage = R"(<!DOCTYPE html><html><head><style>
body { margin: 0 } p, blockquote { margin: 0; padding: 0 }
</style></head><body><article class="markdown-body">
<div style="height: 50px"></div>
<blockquote data-source-start="1" data-source-end="2" style="padding: 20px 0 30px; height: 100px">
<p data-source-start="1" data-source-end="1" style="display: none">hidden</p>
</blockquote>
<div style="height: 100px"></div>
<p data-source-start="4" data-source-end="4" style="height: 100px">four</p>
<div style="height: 3000px"></div>
</article></body></html>)";

struct PaddedCase {
  std::string name;
  bool anchor;  // a page y to a source anchor, else a source position to a page y
  double given;
  double expected;  // the position, or the page y
  // For anchor cases only: −1 means that the answer must have no gap. The other direction ignores
  // it.
  double gap;
  friend void PrintTo(const PaddedCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<PaddedCase> kPaddedCases = {
    {"AboveTheFirstContentBox", true, 60, 1, 10},
    {"InsideTheQuoteNotTheLineWithoutRoom", true, 120, 2, 0},
    {"InTheQuotesBottomPadding", true, 185, 2.5, -1},
    {"ALineWithoutRoomGivesWayToItsQuote", false, 1.5, 95, 0},
    {"InsideTheParagraph", false, 4.5, 350, 0},
    {"BetweenTheQuoteAndTheParagraph", false, 3.5, 70 + 230 * 2.5 / 3, 0},
};

class PaddedLayoutTest : public ScrollScriptsFixture, public ::testing::TestWithParam<PaddedCase> {
protected:
  static void SetUpTestSuite() {
    start();
    ASSERT_TRUE(host().loadHTML(kPaddedPage));
  }
  static void TearDownTestSuite() { stop(); }
};

TEST_P(PaddedLayoutTest, CountsContentBoxesOfBlocksThatTakeRoom) {
  host().eval("window.scrollTo(0, 40); true");
  const auto& c = GetParam();
  // These cases yield a plain number, so they end here, before the anchor checks.
  if (!c.anchor) {
    const auto y = host().eval(scripts::documentYForSourcePositionScript(c.given));
    ASSERT_TRUE(y.is_number()) << y;
    EXPECT_NEAR(y.get<double>(), c.expected, 1e-9);
    return;
  }
  const auto anchor = host().eval(scripts::sourceScrollAnchorScript(c.given));
  ASSERT_TRUE(anchor.is_object()) << anchor;
  EXPECT_NEAR(anchor["position"].get<double>(), c.expected, 1e-9);
  if (c.gap >= 0) {
    EXPECT_NEAR(anchor["gap"].get<double>(), c.gap, 1e-9);
  } else {
    EXPECT_FALSE(anchor.contains("gap"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PaddedLayoutTest, ::testing::ValuesIn(kPaddedCases),
                         [](const auto& info) { return info.param.name; });

class ScrollScriptsTest : public ScrollScriptsFixture, public ::testing::Test {
protected:
  // Starts only the host; the tests of this suite load their own pages.
  static void SetUpTestSuite() { start(); }
  static void TearDownTestSuite() { stop(); }
};

// The paragraph has no source lines, so there is nothing to measure by. The lookups answer null,
// while the list of headings is an empty array.
TEST_F(ScrollScriptsTest, APageWithoutBlocksHasNoAnchor) {
  ASSERT_TRUE(host().loadHTML("<!DOCTYPE html><body><article class=\"markdown-body\"><p>x</p></article></body>"));
  EXPECT_TRUE(host().eval(scripts::sourceScrollAnchorScript(0)).is_null());
  EXPECT_TRUE(host().eval(scripts::documentYForSourcePositionScript(1)).is_null());
  EXPECT_TRUE(host().eval(scripts::scrollToSourcePositionScript(1, true)).is_null());
  EXPECT_EQ(host().eval(scripts::headingOffsetsScript()), nlohmann::json::array());
}

// Each heading takes 100 pixels and the gap after it 500, so the headings start 600 apart and the
// last is at 2400. The named elements follow from 3000 on in steps of 10.
const char* kHeadingsPage = R"(<!DOCTYPE html><html><head><style>
body { margin: 0 } h1, h2 { margin: 0; height: 100px } .gap { height: 500px }
</style></head><body><article class="markdown-body">
<h1 id="md-heading-0">Foo</h1><div class="gap"></div>
<h2 id="md-heading-1">Foo</h2><div class="gap"></div>
<h2 id="md-heading-2">Foo-1</h2><div class="gap"></div>
<h2 id="md-heading-3">Ünïcode  Straße!</h2><div class="gap"></div>
<h2 id="md-heading-4">Bar</h2><div class="gap"></div>
<div id="bar" style="height: 10px"></div>
<p style="margin: 0; height: 10px"><a name="install"></a></p><a name="Bar" style="display: block; height: 10px"></a>
<a name="bar" style="display: block; height: 10px"></a><div name="plain" style="height: 10px"></div>
<div style="height: 3000px"></div>
</article></body></html>)";

TEST_F(ScrollScriptsTest, HeadingTopsAreInPageCoordinates) {
  ASSERT_TRUE(host().loadHTML(kHeadingsPage));
  host().eval("window.scrollTo(0, 250); true");
  EXPECT_EQ(host().eval(scripts::headingOffsetsScript()), nlohmann::json::array({0, 600, 1200, 1800, 2400}));
  EXPECT_EQ(host().eval(scripts::documentYForHeadingIndexScript(2)), 1200);
  // The indexes run from 0 to 4, so 5 is the first one without a heading.
  EXPECT_TRUE(host().eval(scripts::documentYForHeadingIndexScript(5)).is_null());
}

struct FragmentCase {
  std::string name;
  std::string fragment;
  // JSON, so that nullptr can stand for a fragment that leads nowhere.
  nlohmann::json top;
  friend void PrintTo(const FragmentCase& c, std::ostream* os) { *os << c.name; }
};

// The second "Foo" becomes foo-1, so the heading titled "Foo-1" finds that slug taken and becomes
// foo-1-1. Ids are tried first, which sends "bar" to 3000. Anchor names come next and are matched
// with their case: "Bar" finds the anchor at 3020 before the heading at 2400. A name on a div does
// not count. Quotes and backslashes must reach the page as text; otherwise they would break the
// script instead of giving null.
const std::vector<FragmentCase> kFragmentCases = {
    {"FirstOfEqualHeadings", "foo", 0},
    {"SecondOfEqualHeadingsIsNumbered", "foo-1", 600},
    {"ANumberedSlugIsNumberedAgain", "foo-1-1", 1200},
    {"UnicodeLettersStayAndEachSpaceBecomesADash", "ünïcode--straße", 1800},
    {"CaseIsIgnored", "FOO-1", 600},
    {"AHeadingTitleWithSpacesFindsItsHeading", "Ünïcode  Straße", 1800},
    {"AnElementIdWinsOverAHeadingSlugAndAnAnchorName", "bar", 3000},
    {"TheHeadingIdItself", "md-heading-4", 2400},
    {"AnAnchorByItsName", "install", 3010},
    {"AnAnchorNameWinsOverAHeadingSlug", "Bar", 3020},
    {"ANameOnlyAnAnchorCarries", "plain", nullptr},
    {"Top", "top", 0},
    {"Empty", "", 0},
    {"Unknown", "missing", nullptr},
    {"QuotesAreText", "a\"b'c\\", nullptr},
};

class FragmentTest : public ScrollScriptsFixture, public ::testing::TestWithParam<FragmentCase> {
protected:
  static void SetUpTestSuite() {
    start();
    ASSERT_TRUE(host().loadHTML(kHeadingsPage));
  }
  static void TearDownTestSuite() { stop(); }
};

TEST_P(FragmentTest, FindsTheTarget) {
  // With the page scrolled, a top taken from the viewport would be 250 too small.
  host().eval("window.scrollTo(0, 250); true");
  EXPECT_EQ(host().eval(scripts::documentYForFragmentScript(GetParam().fragment)), GetParam().top);
}

INSTANTIATE_TEST_SUITE_P(Fragments, FragmentTest, ::testing::ValuesIn(kFragmentCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(ScrollScriptsTest, ScrollToMovesThePageAtOnce) {
  ASSERT_TRUE(host().loadHTML(kHeadingsPage));
  host().eval(scripts::scrollToDocumentYScript(612.5, false));
  EXPECT_NEAR(host().eval("window.scrollY").get<double>(), 612.5, 0.5);
  // Compared as text only, because a smooth scroll takes time and would not have arrived by the
  // next call.
  EXPECT_EQ(scripts::scrollToDocumentYScript(40, true), "window.scrollTo({ top: 40, behavior: 'smooth' });");
}

// NaN and the infinities have no digits to write, so they become 0 and the script they are placed
// in stays valid.
TEST(JavaScriptNumberTest, WritesNumbersAsScriptSource) {
  EXPECT_EQ(scripts::javaScriptNumber(1.25), "1.25");
  EXPECT_EQ(scripts::javaScriptNumber(-3), "-3");
  EXPECT_EQ(scripts::javaScriptNumber(NAN), "0");
  EXPECT_EQ(scripts::javaScriptNumber(INFINITY), "0");
}

}  // namespace
}  // namespace sorvane::test
