/*
 * Runs searches in a live web view and checks the counts, the current match and its bounds. Each
 * search answers through a callback, so a helper runs the main loop until the answer is there. The
 * page keeps its highlights between calls, which makes the order of the searches in a test part of
 * what is tested.
 */
#include "InteractionFixture.h"

#include "preview/interaction/PreviewFind.h"

#include <cmath>

namespace sorvane::preview::interaction {
namespace {

using test::pump;
using test::waitUntil;

class FindTest : public test::InteractionFixture {
protected:
    // Makes the search look synchronous. If no answer comes in time, the test is marked as failed
    // and an empty result is returned, so the caller can carry on.
    FindResult find(PreviewFind& finder, const std::string& query, SearchMode mode, bool backwards = false) {
        std::optional<FindResult> result;
        finder.find(query, mode, backwards, [&](const FindResult& r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(FindResult{});
    }
};

TEST_F(FindTest, CountsStepsAndReportsViewPoints) {
    PreviewFind finder(*view);
    show("<p>Cat concat</p><p style=\"margin-top: 300px\">cat</p>");
    // Case is ignored and only word starts count, so "Cat" and "cat" match but the end of "concat"
    // does not. Searching anywhere in a word gives 3.
    EXPECT_EQ(find(finder, "cat", SearchMode::beginsWith).total, 2);
    FindResult first = find(finder, "cat", SearchMode::contains);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(first.total, 3);
    EXPECT_EQ(find(finder, "cat", SearchMode::contains).index, 2);
    EXPECT_EQ(find(finder, "cat", SearchMode::contains, true).index, 1);
    // Going back from match 1 wraps round to the last one, 3.
    EXPECT_EQ(find(finder, "cat", SearchMode::contains, true).index, 3);

    EXPECT_EQ(find(finder, "dog", SearchMode::contains), FindResult{});

    view->setPageZoom(2.0, false, false);
    // The zoom takes effect with a delay. Searching before it has changed could scale the bounds
    // by the old factor.
    ASSERT_TRUE(waitUntil([&] { return std::abs(view->pageZoom() - 2.0) < 0.001; }));
    // The failed search for "dog" has reset the position, so searching backwards starts at the
    // last match.
    FindResult last = find(finder, "cat", SearchMode::contains, true);
    EXPECT_EQ(last.index, 3);
    // The rectangle is relative to the visible area, so the scroll offset is added to get a
    // position in the document.
    const double pageTop =
        page("document.querySelector('mark.md-search-highlight-current').getBoundingClientRect().top + window.scrollY");
    const double pageBottom =
        page("document.querySelector('mark.md-search-highlight-current').getBoundingClientRect().bottom + window.scrollY");
    ASSERT_TRUE(last.top && last.bottom);
    // Bounds are in view points: page pixels × page zoom.
    EXPECT_NEAR(*last.top, pageTop * 2.0, 0.5);
    EXPECT_NEAR(*last.bottom, pageBottom * 2.0, 0.5);
}

TEST_F(FindTest, EmptyQueryClears) {
    PreviewFind finder(*view);
    show("<p>cat</p>");
    // Creates highlights first, so that the count of 0 below shows that the empty query removed
    // them.
    find(finder, "cat", SearchMode::contains);
    EXPECT_EQ(find(finder, "", SearchMode::contains), FindResult{});
    EXPECT_EQ(page("document.querySelectorAll('mark').length"), 0);
}

}  // namespace
}  // namespace sorvane::preview::interaction
