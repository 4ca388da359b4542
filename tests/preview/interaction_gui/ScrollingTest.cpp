/*
 * Drives the preview's scrolling in a window, mostly by key presses, and compares where the page
 * comes to rest with positions worked out from an article of fixed block heights. A press goes as
 * a signal into the key handling, which is built on the same view and scrolling object the tests
 * use. The page reports its position back to the view, and between two presses a test waits for
 * that report, so that the second does not start from an old position.
 */
#include "InteractionFixture.h"

#include "preview/interaction/PreviewKeyHandling.h"
#include "preview/interaction/PreviewScrolling.h"

#include <gtk/gtk.h>

#include <cmath>

namespace sorvane::preview::interaction {
namespace {

using test::pump;
using test::waitUntil;

class ScrollingTest : public test::InteractionFixture {
protected:
    // The base comes first because it provides the view that both objects are built on; the key
    // handling in turn needs the scrolling object.
    void SetUp() override {
        InteractionFixture::SetUp();
        scrolling = std::make_unique<PreviewScrolling>(*view);
        keys = std::make_unique<PreviewKeyHandling>(*view, *scrolling);
    }
    // Takes things down in reverse, so that neither object outlives what it was built from.
    void TearDown() override {
        keys.reset();
        scrolling.reset();
        InteractionFixture::TearDown();
    }

    // Delivers a key press the way GTK does, through the controller's signal.
    bool press(guint keyval, GdkModifierType state = GdkModifierType(0)) {
        // The handler's answer is written here during the emission, which runs the handlers before
        // it returns. TRUE means that the key was claimed and goes no further.
        gboolean handled = FALSE;
        g_signal_emit_by_name(keys->controller(), "key-pressed", keyval, 0u, state, &handled);
        return handled;
    }

    // Scrolls at once and waits until the view heard of it.
    void scrollTo(double y) {
        // The final 0 gives the script a plain number as its result, since scrollTo itself yields
        // undefined.
        page("window.scrollTo(0, " + std::to_string(y) + "); 0");
        ASSERT_TRUE(waitForReportedScrollY(y));
    }

    std::unique_ptr<PreviewScrolling> scrolling;
    std::unique_ptr<PreviewKeyHandling> keys;
};

// Section i's heading starts at i × 1100 page pixels (1 heading + 10
// paragraphs of 100 pixels each).
constexpr int kSections = 8;
constexpr int kParagraphs = 10;
double headingTop(int i) { return i * 1100.0; }

TEST_F(ScrollingTest, PageDownScrollsByNineTenthsOfTheView) {
    show(test::tallArticle(kSections, kParagraphs));
    scrollTo(500);
    EXPECT_TRUE(press(GDK_KEY_Page_Down));
    const double step = 0.9 * gtk_widget_get_height(view->widget());
    EXPECT_NEAR(settledScrollY(500 + step, 1.0), 500 + step, 1.0);
    // The second press must start from the new position, or Page Up would not lead back to exactly
    // 500.
    ASSERT_TRUE(waitForReportedScrollY(500 + step));
    EXPECT_TRUE(press(GDK_KEY_Page_Up));
    EXPECT_NEAR(settledScrollY(500, 1.0), 500, 1.0);
}

TEST_F(ScrollingTest, HomeAndEndReachTheDocumentEdges) {
    show(test::tallArticle(kSections, kParagraphs));
    EXPECT_TRUE(press(GDK_KEY_End));
    // The last reachable position is the article's height less one view: 8 × 1100 = 8800, so a
    // view 600 pixels high stops at 8200.
    const double end = kSections * 1100.0 - gtk_widget_get_height(view->widget());
    EXPECT_NEAR(settledScrollY(end, 1.0), end, 1.0);
    ASSERT_TRUE(waitForReportedScrollY(end));
    EXPECT_TRUE(press(GDK_KEY_Up, GDK_CONTROL_MASK));
    EXPECT_NEAR(settledScrollY(0, 1.0), 0, 1.0);
}

TEST_F(ScrollingTest, AltDownAndUpStepBetweenHeadings) {
    show(test::tallArticle(kSections, kParagraphs));
    // At y 0 the view already stands at heading 0, so the step goes to heading 1, whose top is
    // 1100: 1100 − 12 = 1088.
    EXPECT_TRUE(press(GDK_KEY_Down, GDK_ALT_MASK));
    // The heading lands 12 points below the top.
    EXPECT_NEAR(settledScrollY(headingTop(1) - 12, 1.0), headingTop(1) - 12, 1.0);
    ASSERT_TRUE(waitForReportedScrollY(headingTop(1) - 12));
    // Heading 1 now lies 12 below the view's top. It must count as the current one, or this step
    // would find it again instead of going on to 2200 − 12 = 2188.
    EXPECT_TRUE(press(GDK_KEY_Down, GDK_ALT_MASK));
    EXPECT_NEAR(settledScrollY(headingTop(2) - 12, 1.0), headingTop(2) - 12, 1.0);
    ASSERT_TRUE(waitForReportedScrollY(headingTop(2) - 12));
    EXPECT_TRUE(press(GDK_KEY_Up, GDK_ALT_MASK));
    EXPECT_NEAR(settledScrollY(headingTop(1) - 12, 1.0), headingTop(1) - 12, 1.0);
}

TEST_F(ScrollingTest, HeadingStepsAtZoomWorkInPagePixels) {
    show(test::tallArticle(kSections, kParagraphs));
    view->setPageZoom(1.5, false, false);
    ASSERT_TRUE(waitUntil([&] { return std::abs(view->pageZoom() - 1.5) < 0.001; }));
    // 3310 is just past heading 3, so the next one down is heading 4 at 4400, and the page comes
    // to rest at 4392.
    scrollTo(headingTop(3) + 10);
    EXPECT_TRUE(press(GDK_KEY_Down, GDK_ALT_MASK));
    // y = 1.5 × top, inset 12 points: the page top is top − 12 / 1.5.
    EXPECT_NEAR(settledScrollY(headingTop(4) - 8, 1.0), headingTop(4) - 8, 1.0);
}

TEST_F(ScrollingTest, NoHeadingsMeansNoHeadingStep) {
    std::string paragraphs;
    for (int i = 0; i < 30; ++i) paragraphs += "<p>No headings</p>";
    show(paragraphs);
    scrollTo(100);
    // The key counts as handled even though there is nowhere to go, and the page stays where it
    // is.
    EXPECT_TRUE(press(GDK_KEY_Down, GDK_ALT_MASK));
    EXPECT_NEAR(settledScrollY(100, 0.5), 100, 0.5);
}

TEST_F(ScrollingTest, PageScrollMessagesArePerformed) {
    show(test::tallArticle(kSections, kParagraphs));
    // Hands the view a message as the page's script would send it, without a key press; one line
    // down from 0 is 40 pixels.
    view->handleScriptMessage({{"kind", "scroll"}, {"value", "lineDown"}});
    EXPECT_NEAR(settledScrollY(40, 1.0), 40, 1.0);
}

TEST_F(ScrollingTest, LocatesFragmentsHeadingsAndSourcePositions) {
    show("<h2 id=\"md-heading-0\">Intro</h2><p data-source-start=\"3\" data-source-end=\"4\">a</p>"
         "<h2 id=\"md-heading-1\">Part Two</h2><p id=\"x\">b</p>");
    std::optional<double> fragment, heading, missing;
    bool done = false;
    scrolling->documentYForFragment("part-two", [&](std::optional<double> y) { fragment = y; });
    scrolling->documentYForHeadingIndex(1, [&](std::optional<double> y) { heading = y; });
    // Only the last request sets done, so the checks below rely on the answers coming in the order
    // of the requests. The flag is also what tells a missing target from an answer that has not
    // come yet.
    scrolling->documentYForFragment("nothing", [&](std::optional<double> y) {
        missing = y;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(fragment, 200);
    EXPECT_EQ(heading, 200);
    EXPECT_EQ(missing, std::nullopt);
    std::optional<SourceScrollAnchor> anchor;
    done = false;
    scrolling->sourceScrollAnchor(150, [&](std::optional<SourceScrollAnchor> a) {
        anchor = a;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(anchor);
    EXPECT_NEAR(anchor->sourcePosition, 4, 0.01);
}

// READMEs mark places with <a name="..."> and link to them as "#name".
TEST_F(ScrollingTest, LocatesAnAnchorWrittenWithAName) {
    std::string article = "<h2 id=\"md-heading-0\">Intro</h2><p><a href=\"#install\">Install</a></p>";
    for (int i = 0; i < 20; ++i) article += "<p>Filler paragraph.</p>";
    article += "<p>Then <a name=\"install\"></a>install it.</p>";
    show(article);
    // Measures the anchor in the page itself, as the reference for the answer below. The script
    // yields null if the name did not survive rendering.
    const auto top = page("(() => { const a = document.querySelector('article a[name=\"install\"]');"
                          " return a ? a.getBoundingClientRect().top + window.scrollY : null; })()");
    ASSERT_TRUE(top.is_number()) << "the page lost the anchor's name";
    // The filler pushes the anchor far down, so an answer near the page's top cannot pass by
    // chance.
    ASSERT_GT(top.get<double>(), 500);
    std::optional<double> found;
    bool done = false;
    scrolling->documentYForFragment("install", [&](std::optional<double> y) {
        found = y;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(found);
    EXPECT_NEAR(*found, top.get<double>(), 0.5);
}

}  // namespace
}  // namespace sorvane::preview::interaction
