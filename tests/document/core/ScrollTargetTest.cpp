/*
 * Tests two ways of bringing a page to a place. NavigationTargetApplier tries a position or an
 * anchor every 80ms until the page can reach it or the retries run out; PendingScrollAnchor
 * restores a source position once, after the next display. Both ask FakePage, whose answers go
 * through the manual loop or are held back, so the tests decide when time passes and when an
 * answer arrives.
 */
#include "document/core/NavigationTargetApplier.h"
#include "document/core/PendingScrollAnchor.h"

#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace sorvane::document {
namespace {

using namespace std::chrono_literals;

// Holds all the arguments of one call, so a wrong inset or duration fails a comparison just as a
// wrong y does.
struct Scroll {
    double y = 0;
    double topInset = 0;
    double duration = 0;
    bool operator==(const Scroll&) const = default;
};

// A page whose answers come on a later loop turn, as the web view's do.
class FakePage final : public PreviewPagePort {
public:
    explicit FakePage(concurrency::ManualMainLoop& loop) : loop_(loop) {}

    preview::interaction::ScrollMetrics currentScrollMetrics() const override { return metrics; }
    bool isDocumentHeightSettled() const override { return settled; }
    double pageZoom() const override { return zoom; }
    void scrollToDocumentY(double y, double topInset, double duration) override {
        scrolls.push_back({y, topInset, duration});
    }
    void documentYForFragment(const std::string& fragment,
                              std::function<void(std::optional<double>)> completion) override {
        // Counted when asked, not when answered, so the number equals the attempts made.
        ++fragmentQueries;
        std::optional<double> y;
        // The answer is fixed here; a fragment added later is seen only by a later query.
        if (auto found = fragments.find(fragment); found != fragments.end()) y = found->second;
        // Held answers are run by the test itself, after it has changed the target.
        if (holdsAnswers) {
            held.push_back([completion = std::move(completion), y] { completion(y); });
            return;
        }
        loop_.post(concurrency::MainJob([completion = std::move(completion), y] { completion(y); }));
    }
    void documentYForSourcePosition(double position,
                                    std::function<void(std::optional<double>)> completion) override {
        std::optional<double> y;
        if (auto found = sourcePositions.find(position); found != sourcePositions.end()) y = found->second;
        loop_.post(concurrency::MainJob([completion = std::move(completion), y] { completion(y); }));
    }

    // The second value is the visible height and the third the document height, so by default
    // there is nothing to scroll.
    preview::interaction::ScrollMetrics metrics{0, 600, 600};
    bool settled = true;
    double zoom = 1;
    std::map<std::string, double> fragments;
    std::map<double, double> sourcePositions;
    std::vector<Scroll> scrolls;
    int fragmentQueries = 0;
    bool holdsAnswers = false;
    std::deque<std::function<void()>> held;

private:
    concurrency::ManualMainLoop& loop_;
};

class ScrollTargetTest : public testing::Test {
protected:
    // The order counts: page keeps a reference to loop, and targets is built from both, so they
    // are constructed in this order and released in reverse.
    concurrency::ManualMainLoop loop;
    FakePage page{loop};
    std::shared_ptr<NavigationTargetApplier> targets =
        std::make_shared<NavigationTargetApplier>(loop, loop.clock(), page);
};

TEST_F(ScrollTargetTest, APositionWithinReachIsScrolledToOnceThePageHasLaidOut) {
    page.metrics = {0, 600, 3000};
    targets->setPendingTarget(NavigationScrollTarget::position(1200));
    loop.advance(1s);
    EXPECT_TRUE(page.scrolls.empty()) << "nothing before the document is displayed";

    // The 80ms run from here; the second that passed before the display does not count.
    targets->documentDisplayed();
    loop.advance(79ms);
    EXPECT_TRUE(page.scrolls.empty());
    loop.advance(1ms);
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{1200, 0, 0}}));
    EXPECT_FALSE(targets->pendingTarget());
}

TEST_F(ScrollTargetTest, AnUnreachablePositionIsRetried25TimesThenScrolledAsFarAsItGoes) {
    page.metrics = {0, 600, 1000};
    targets->setPendingTarget(NavigationScrollTarget::position(2500));
    targets->documentDisplayed();
    // Only 1000 - 600 = 400 can be scrolled, so the attempts at 80ms, 160ms and on to 2000ms fall
    // short and use up the 25 retries. The one at 2080ms waits no longer and passes 2500 on
    // unclamped.
    loop.advance(80ms * 25);
    EXPECT_TRUE(page.scrolls.empty());
    EXPECT_EQ(targets->retriesLeft(), 0);
    loop.advance(80ms);
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{2500, 0, 0}}));
    EXPECT_FALSE(targets->pendingTarget());
    loop.advance(1s);
    EXPECT_EQ(page.scrolls.size(), 1u);
}

TEST_F(ScrollTargetTest, AHeightChangeAttemptsAnArmedTargetAtOnce) {
    page.metrics = {0, 600, 1000};
    targets->setPendingTarget(NavigationScrollTarget::position(2500));
    targets->documentDisplayed();
    loop.advance(80ms);  // one failed attempt arms the height change
    EXPECT_TRUE(targets->isArmed());
    page.metrics = {0, 600, 4000};
    // No loop turn follows, so the scroll has to happen inside this call: 4000 - 600 = 3400 now
    // covers 2500.
    targets->heightDidChange();
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{2500, 0, 0}}));
}

TEST_F(ScrollTargetTest, APositionOnAPageThatCannotScrollIsReachableOnlyAtTheTop) {
    // The document is shorter than the view; position 0 must still succeed at the first attempt
    // instead of waiting for a height that never comes.
    page.metrics = {0, 600, 400};
    targets->setPendingTarget(NavigationScrollTarget::position(0));
    targets->documentDisplayed();
    loop.advance(80ms);
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{0, 0, 0}}));
}

TEST_F(ScrollTargetTest, AnAnchorFoundLateIsScrolledTo12PointsBelowTheTop) {
    // An anchor needs no documentDisplayed call: the queries start 80ms after this one.
    targets->scrollToAnchor("Section Two");
    loop.advance(80ms * 3);
    EXPECT_TRUE(page.scrolls.empty());
    page.fragments["Section Two"] = 1500;
    // The fourth query, at 320ms, is the first to see the fragment, and its posted answer still
    // runs within this advance.
    loop.advance(80ms);
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{1500, 12, 0.25}}));
    loop.advance(2s);
    EXPECT_EQ(page.scrolls.size(), 1u);
}

TEST_F(ScrollTargetTest, AnAnchorNeverFoundIsDropped) {
    targets->scrollToAnchor("missing");
    // One first attempt and 25 retries make 26 queries. Unlike a position, an anchor has no last
    // scroll to fall back on.
    loop.advance(80ms * 26);
    EXPECT_FALSE(targets->pendingTarget());
    const int asked = page.fragmentQueries;
    EXPECT_EQ(asked, 26);
    loop.advance(2s);
    EXPECT_EQ(page.fragmentQueries, asked);
    EXPECT_TRUE(page.scrolls.empty());
}

TEST_F(ScrollTargetTest, AnUnsettledHeightDropsTheTarget) {
    page.settled = false;
    // Position 0 would be reachable at once, so only the unsettled height holds it back, and the
    // last attempt drops it without scrolling.
    targets->setPendingTarget(NavigationScrollTarget::position(0));
    targets->documentDisplayed();
    loop.advance(80ms * 26);
    EXPECT_FALSE(targets->pendingTarget());
    EXPECT_TRUE(page.scrolls.empty());
}

TEST_F(ScrollTargetTest, ANewTargetReplacesThePendingOneAndStaleAnswersAreDropped) {
    page.fragments["old"] = 300;
    page.holdsAnswers = true;
    targets->scrollToAnchor("old");
    loop.advance(80ms);
    ASSERT_EQ(page.held.size(), 1u);
    targets->setPendingTarget(NavigationScrollTarget::anchor("new"));
    // This answers the query for the old anchor after the target was replaced; it must neither
    // scroll to 300 nor clear the new target.
    page.held.front()();
    EXPECT_TRUE(page.scrolls.empty());
    EXPECT_EQ(targets->pendingTarget(), NavigationScrollTarget::anchor("new"));
}

TEST_F(ScrollTargetTest, NothingRunsOnceTheApplierIsGone) {
    targets->scrollToAnchor("x");
    page.fragments["x"] = 10;
    // Drops the test's only reference while an attempt is still due, so scheduled work must not
    // keep the applier alive.
    targets.reset();
    loop.advance(1s);
    EXPECT_EQ(page.fragmentQueries, 0);
}

class PendingScrollAnchorTest : public ScrollTargetTest {
protected:
    std::shared_ptr<PendingScrollAnchor> anchor = std::make_shared<PendingScrollAnchor>(page);
    int restored = 0;
};

TEST_F(PendingScrollAnchorTest, IsAppliedOnceAfterTheNextDisplay) {
    page.zoom = 1.5;
    page.sourcePositions[12.5] = 400;
    anchor->setPendingAnchor(preview::interaction::SourceScrollAnchor{12.5, 30});
    anchor->pendingAnchorRestored = [this] { ++restored; };

    anchor->apply();  // not displayed yet
    loop.runUntilIdle();
    EXPECT_EQ(restored, 0);

    anchor->documentDisplayed();
    anchor->apply();
    // The answer to the first lookup is still in the loop here, so a repeated call must not bring
    // a second scroll or a second report.
    anchor->apply();
    loop.runUntilIdle();
    // The gap of 30 is taken off before the zoom is applied: 370 * 1.5 = 555.
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{(400 - 30) * 1.5, 0, 0}}));
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(anchor->pendingAnchor());
    // The callback is used once and then cleared, which also releases what it captured.
    EXPECT_FALSE(anchor->pendingAnchorRestored);
}

TEST_F(PendingScrollAnchorTest, APositionNotFoundStillReportsTheRestore) {
    // No position 3 is set on the page, so the lookup answers nullopt; the callback runs all the
    // same, and whoever waits for it is not left waiting.
    anchor->setPendingAnchor(preview::interaction::SourceScrollAnchor{3, 500});
    anchor->pendingAnchorRestored = [this] { ++restored; };
    anchor->documentDisplayed();
    anchor->apply();
    loop.runUntilIdle();
    EXPECT_TRUE(page.scrolls.empty());
    EXPECT_EQ(restored, 1);
}

TEST_F(PendingScrollAnchorTest, AGapAboveTheFirstBlockIsFlooredAtTheTop) {
    // 10 - 40 = -30 would lie above the document, so the scroll goes to 0.
    page.sourcePositions[1] = 10;
    anchor->setPendingAnchor(preview::interaction::SourceScrollAnchor{1, 40});
    anchor->documentDisplayed();
    anchor->apply();
    loop.runUntilIdle();
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{0, 0, 0}}));
}

}  // namespace
}  // namespace sorvane::document
