/*
 * Drives the find controller without a real window, page or clock. Typed text waits 100 ms on a
 * main loop that the tests advance by hand, then reaches the perform callback, which records the
 * request and keeps its completion. A test plays the page by calling that completion, and the
 * result comes back to the fake window as a shown or hidden bar and a count. Explicit steps and
 * the empty query skip the delay. The last test checks the bar's own texts apart from the
 * controller.
 */
#include "panels/core/FindController.h"

#include "panels/core/FindBarTexts.h"
#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sorvane::panels;
using namespace std::chrono_literals;
using sorvane::concurrency::ManualMainLoop;

// The defaulted comparison lets whole request lists be compared, and the default mode lets {"foo",
// false} stand for a "contains" search.
struct Request {
    std::string query;
    bool backwards = false;
    SearchMode mode = SearchMode::contains;
    bool operator==(const Request&) const = default;
};

// The window: a search field (or none), and a bar that records what it shows.
struct FakeWindow : FindWindowPort {
    // An empty string is a field with no text in it, while nullopt means the window has no search
    // field at all.
    std::optional<std::string> field = std::string();
    bool canHoldBar = true;
    bool barExists = false;
    bool barShown = false;
    int focusCount = 0;
    // Counts each call, also one that repeats the current state, so a needless show or hide is
    // noticed.
    int showChanges = 0;
    // Stays unset until the first update. The order is total, then current, the reverse of
    // answer(index, total).
    std::optional<std::pair<int, int>> count;

    std::optional<std::string> searchFieldText() override { return field; }
    void focusSearchField() override {
        // Without a field the request to focus has no effect and is not counted.
        if (field) ++focusCount;
    }
    void clearSearchField() override {
        if (field) field = std::string();
    }
    bool installFindBarIfNeeded() override {
        // Once installed, the bar stays in existence even if canHoldBar is turned off later.
        if (canHoldBar) barExists = true;
        return barExists;
    }
    bool isFindBarShown() override { return barExists && barShown; }
    void setFindBarShown(bool shown) override {
        barShown = shown;
        ++showChanges;
    }
    void updateFindBarCount(int total, int current) override { count = {total, current}; }
};

class FindControllerTest : public testing::Test {
protected:
    FindControllerTest() { make(); }

    // May be called again inside a test to replace the controller. With withRouting false the
    // callback stays an empty std::function.
    void make(bool withRouting = true) {
        PerformFind perform;
        if (withRouting) {
            perform = [this](const std::string& query, bool backwards, SearchMode mode,
                             std::function<void(const FindResult&)> completion) {
                requests.push_back({query, backwards, mode});
                completions.push_back(std::move(completion));
            };
        }
        // The last service reads storedQuery when it is called, so a test can change the text
        // after the controller is built.
        controller = std::make_unique<FindController>(
            FindController::Services{main, window, std::move(perform), [this] { return storedQuery; }});
    }

    // The field changes before the controller is told, so the text passed and the text read back
    // through the window agree.
    void type(const std::string& text) {
        window.field = text;
        controller->searchFieldDidChange(text);
    }

    // Answers the newest request as the page would.
    void answer(int index, int total) { completions.back()(FindResult{std::nullopt, std::nullopt, index, total}); }

    ManualMainLoop main;
    FakeWindow window;
    std::string storedQuery;
    std::vector<Request> requests;
    // Runs parallel to requests. A completion stays here after it is called, so a test can answer
    // twice or answer after the controller is gone.
    std::vector<std::function<void(const FindResult&)>> completions;
    // Declared last and therefore destroyed first, while the loop, the window and the recorded
    // lists still exist.
    std::unique_ptr<FindController> controller;
};

TEST_F(FindControllerTest, KeystrokesInsideTheDelaySendOneRequestForTheLastText) {
    type("f");
    main.advance(60ms);
    type("fo");
    main.advance(60ms);
    type("foo");
    // Each keystroke restarts the delay. "foo" is typed at 120 ms, so nothing may go out at 219 ms
    // and the request is due at 220 ms.
    main.advance(99ms);
    EXPECT_TRUE(requests.empty());
    main.advance(1ms);
    EXPECT_EQ(requests, (std::vector<Request>{{"foo", false, SearchMode::contains}}));
    main.advance(1s);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(FindControllerTest, FirstResultShowsTheBarAndClearingHidesItAtOnce) {
    type("foo");
    main.advance(100ms);
    answer(1, 4);
    EXPECT_TRUE(window.barShown);
    EXPECT_EQ(window.count, (std::pair{4, 1}));

    // "fo" starts a new delay and the empty text cancels it, so "fo" is not among the two requests
    // counted at the end.
    type("fo");
    type("");
    // The empty query goes out without waiting, and the pending search is gone.
    EXPECT_EQ(requests.back(), (Request{"", false, SearchMode::contains}));
    EXPECT_FALSE(controller->hasPendingSearch());
    // Sending the empty query does not hide the bar. Its result does, which is why the bar is
    // still up here.
    EXPECT_TRUE(window.barShown);
    answer(0, 0);
    EXPECT_FALSE(window.barShown);
    main.advance(1s);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(FindControllerTest, AResultWithoutMatchesStillShowsTheBar) {
    type("zzz");
    main.advance(100ms);
    // The same 0 of 0 result hides the bar after an empty query. What decides is the query, not
    // the number of matches.
    answer(0, 0);
    EXPECT_TRUE(window.barShown);
    EXPECT_EQ(window.count, (std::pair{0, 0}));
}

TEST_F(FindControllerTest, LaterResultsOfAShownBarOnlyUpdateTheCount) {
    type("foo");
    main.advance(100ms);
    answer(1, 3);
    // The page may report again for the same request (the editor's own count).
    answer(2, 5);
    EXPECT_EQ(window.count, (std::pair{5, 2}));
    // The second result changes the count from (3, 1) to (5, 2) without showing the bar a second
    // time.
    EXPECT_EQ(window.showChanges, 1);
}

TEST_F(FindControllerTest, ReturnStepsForwardAndShiftReturnBackward) {
    // The field is set without a change notice, so no delayed search is waiting and both requests
    // come from the Return key alone.
    window.field = "foo";
    controller->searchFieldDidActivate(false);
    controller->searchFieldDidActivate(true);
    EXPECT_EQ(requests, (std::vector<Request>{{"foo", false}, {"foo", true}}));
}

TEST_F(FindControllerTest, AnExplicitRequestReplacesThePendingSearch) {
    type("foo");
    // Return sends "foo" at once and drops the delayed search. Otherwise advancing the loop would
    // send the same text twice.
    controller->searchFieldDidActivate(false);
    main.advance(1s);
    EXPECT_EQ(requests, (std::vector<Request>{{"foo", false}}));
}

// The name becomes part of the test's name, where GoogleTest takes letters and digits but no
// spaces.
struct TagCase {
    const char* name;
    std::optional<int> tag;
    std::string field;
    std::vector<Request> requests;
    int focusCount;
};

class FindActionTagTest : public FindControllerTest, public testing::WithParamInterface<TagCase> {};

TEST_P(FindActionTagTest, StepsOrFocuses) {
    const auto& c = GetParam();
    window.field = c.field;
    controller->performFindAction(c.tag);
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(window.focusCount, c.focusCount);
}

// Tags 2 and 3 step forward and back when the field has text. With an empty field, or with the
// other tags listed and no tag, the field gets the focus and no request is sent.
INSTANTIATE_TEST_SUITE_P(Tags, FindActionTagTest,
                         testing::Values(TagCase{"NextSteps", 2, "foo", {{"foo", false}}, 0},
                                         TagCase{"PreviousSteps", 3, "foo", {{"foo", true}}, 0},
                                         TagCase{"NextWithEmptyFieldFocuses", 2, "", {}, 1},
                                         TagCase{"PreviousWithEmptyFieldFocuses", 3, "", {}, 1},
                                         TagCase{"ShowFindInterfaceOnlyFocuses", 1, "foo", {}, 1},
                                         TagCase{"UseSelectionOnlyFocuses", 7, "foo", {}, 1},
                                         TagCase{"NoTagOnlyFocuses", std::nullopt, "foo", {}, 1}),
                         [](const auto& info) { return info.param.name; });

// The first call sends "kept", the second finds the stored query empty and sends nothing, and tag
// 1 has no field to focus.
TEST_F(FindControllerTest, WithoutASearchFieldFindNextUsesTheStoredQuery) {
    window.field.reset();
    storedQuery = "kept";
    controller->performFindAction(2);
    storedQuery.clear();
    controller->performFindAction(2);
    controller->performFindAction(1);
    EXPECT_EQ(requests, (std::vector<Request>{{"kept", false}}));
    EXPECT_EQ(window.focusCount, 0);
}

TEST_F(FindControllerTest, ModeChangeRepeatsTheSearchOnlyWhileTheBarShows) {
    window.field = "foo";
    // No result has arrived yet, so the bar is hidden: the mode is stored but no search runs.
    controller->setSearchMode(SearchMode::beginsWith);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(controller->searchMode(), SearchMode::beginsWith);

    controller->runFind("foo", false);
    answer(1, 2);
    // Setting the mode that is already active must not search again, even with the bar up.
    controller->setSearchMode(SearchMode::beginsWith);
    EXPECT_EQ(requests.size(), 1u);
    controller->setSearchMode(SearchMode::contains);
    EXPECT_EQ(requests.back(), (Request{"foo", false, SearchMode::contains}));
    EXPECT_EQ(requests.size(), 2u);

    // The bar is still shown here, but an empty field leaves nothing to repeat.
    window.field = "";
    controller->setSearchMode(SearchMode::beginsWith);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(FindControllerTest, DoneEmptiesTheFieldAndHidesTheBarWithTheEmptyResult) {
    type("foo");
    main.advance(100ms);
    answer(1, 1);
    // Closing goes the same way as clearing the text: an empty query is sent, and the bar goes
    // away when its result arrives.
    controller->closeFind();
    EXPECT_EQ(window.field, "");
    EXPECT_EQ(requests.back(), (Request{"", false}));
    answer(0, 0);
    EXPECT_FALSE(window.barShown);
}

TEST_F(FindControllerTest, DebouncedSearchOfAClosedWindowSendsNothing) {
    type("foo");
    // The controller dies with its delay still running while the loop lives on, so advancing the
    // loop must not reach the destroyed object.
    controller.reset();
    main.advance(1s);
    EXPECT_TRUE(requests.empty());
}

TEST_F(FindControllerTest, ResultArrivingAfterTheWindowClosedDoesNothing) {
    controller->runFind("foo", false);
    // The completion is held by the fixture and outlives the controller. Calling it must leave the
    // window untouched.
    controller.reset();
    answer(1, 1);
    EXPECT_FALSE(window.barExists);
}

TEST_F(FindControllerTest, WithoutRoutingRequestsAreDropped) {
    // Without a callback the delay must still run out cleanly, leaving no search marked as
    // pending.
    make(false);
    type("foo");
    main.advance(1s);
    controller->performFindAction(2);
    EXPECT_FALSE(window.barExists);
    EXPECT_FALSE(controller->hasPendingSearch());
}

TEST_F(FindControllerTest, AWindowThatCannotHoldABarShowsNothing) {
    // When the bar can't be installed, the result is dropped before either the count or the
    // visibility is set.
    window.canHoldBar = false;
    controller->runFind("foo", false);
    answer(1, 1);
    EXPECT_FALSE(window.count);
    EXPECT_EQ(window.showChanges, 0);
}

struct CountCase {
    int total, current;
    const char* text;
    bool arrowsEnabled;
};

TEST(FindBarTexts, CountAndArrows) {
    const CountCase cases[] = {
        {0, 0, "Not found", false},
        {1, 1, "1 of 1", true},
        {12, 3, "3 of 12", true},
        {12345, 12345, "12345 of 12345", true},
    };
    // The arrows depend on the total alone. The count is written without digit grouping, as 12345
    // shows.
    for (const auto& c : cases) {
        EXPECT_EQ(findCountText(c.total, c.current), c.text);
        EXPECT_EQ(findNavigationEnabled(c.total), c.arrowsEnabled) << c.total;
    }
}

}  // namespace
